#include "ui/UiText.h"

#include <wx/strconv.h>

// The Windows program keeps its texts in Windows-1251 and converts them
// explicitly, whatever the system's ANSI code page.
namespace {
wxCSConv& Cp1251()
{
    static wxCSConv conversion(wxFONTENCODING_CP1251);
    return conversion;
}
} // namespace

wxString UiText(const std::string& text) { return wxString(text.data(), Cp1251(), text.size()); }
