#pragma once

#include <wx/string.h>

#include <string>

// The one conversion from the program's narrow texts (res/Texts.h and
// catalogue names) to the toolkit's strings, in the platform's encoding.
wxString UiText(const std::string& text);

// A path the settings code gives (a copy of the settings file): UTF-8 on
// both systems.
wxString UiPath(const std::string& path);

// The system's own words for an error code (errno on Linux, GetLastError()
// on Windows), in the user's language where the system has them, without
// a closing full stop. The program's C and C++ locales are not touched.
wxString SystemErrorText(unsigned long code);
