#include "ui/UiText.h"

#include <wx/strconv.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

wxString UiPath(const std::string& path) { return wxString::FromUTF8(path.data(), path.size()); }

// The user's language: FormatMessage picks it for language 0.
wxString SystemErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    wxString reason;
    if (length > 0 && text)
        reason.assign(text, length);
    if (text)
        LocalFree(text);
    reason.Trim();
    if (reason.EndsWith("."))
        reason.RemoveLast();
    if (reason.empty())
        reason.Printf("error %lu", code);
    return reason;
}
