#pragma once

#include <string>

// The program's narrow paths are in the ANSI code page, as for the
// streams that read the settings file; the system's calls take wide ones.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The file a path leads to, symbolic links and junctions followed, as a
// full path without the "\\?\" prefix; the full path itself when it names
// no existing file.
std::wstring FinalPath(const std::wstring& path);
