#pragma once

#include "settings/windows/Win32.h"

#include <string>

// The program's narrow paths are UTF-8, which holds every name a folder
// can have; the ANSI code page holds only some (a Western one no Cyrillic
// or Chinese). The system's calls take wide ones. Both give an empty
// string for text that does not convert whole.
std::wstring Widen(const std::string& text);
std::string NarrowUtf8(const std::wstring& text);

// The file a path leads to, symbolic links and junctions followed, as a
// full path without the "\\?\" prefix; the full path itself when it names
// no existing file.
std::wstring FinalPath(const std::wstring& path);

// The path an open file or folder has on its disk, as FinalPath gives it;
// empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE opened);

// True when the path names what was opened by no other way than itself:
// no symbolic link or junction, of it or of a folder on the way, leads
// there. Letters' case and short names aside.
bool ReachedDirectly(HANDLE opened, const std::wstring& path);
