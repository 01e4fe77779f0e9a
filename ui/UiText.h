#pragma once

#include <wx/string.h>

#include <string>

// The one conversion from the program's narrow texts (res/Texts.h and
// catalogue names) to the toolkit's strings, in the platform's encoding.
wxString UiText(const std::string& text);
