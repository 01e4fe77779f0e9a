#pragma once

// Files named by wide paths, as the Windows tests of names outside the
// ANSI code page need them: the settings code's own paths are UTF-8.
#include <string>

std::wstring WideOf(const std::string& utf8);
std::string Utf8Of(const std::wstring& wide);

// The file's bytes; empty when it cannot be read.
std::string ReadWide(const std::wstring& path);
bool WriteWide(const std::wstring& path, const std::string& bytes);

// The settings file written in place as Save writes a file with a second
// name, cut off as a killed Save is: the copy of the old bytes is on
// disk, the first half of the new text is in the file, and the undo did
// not happen. name is as Save gets it (relative to the current folder or
// full, UTF-8). With written, that many of the new text's bytes reach
// the file (whole pieces, as a killed write leaves them) rather than half
// of it at any byte. The copy's place, or empty when the write went
// otherwise.
std::string CutOffSave(const std::string& name, const std::string& text,
                       std::size_t written = std::string::npos);
