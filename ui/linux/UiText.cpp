#include "ui/UiText.h"

// The Linux program's texts are UTF-8.
wxString UiText(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
