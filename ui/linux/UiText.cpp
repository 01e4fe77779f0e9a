#include "ui/UiText.h"

#include <wx/strconv.h>

#include <cstring>
#include <langinfo.h>
#include <locale.h>

// The Linux program's texts are UTF-8.
wxString UiText(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

wxString UiPath(const std::string& path) { return UiText(path); }

// The program keeps the classic locale for its numbers, so the user's
// locale (LANG, LC_ALL, LC_MESSAGES) is made for this one lookup only.
wxString SystemErrorText(unsigned long code)
{
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!user)
        user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!user)
        return wxString::FromUTF8(std::strerror(static_cast<int>(code)));
    const char* text = strerror_l(static_cast<int>(code), user);
    // In the locale's own character set.
    wxCSConv conversion(nl_langinfo_l(CODESET, user));
    wxString reason(text, conversion);
    if (reason.empty())
        reason = wxString::FromUTF8(text);
    if (reason.empty())
        reason = wxString::FromAscii(text);
    freelocale(user);
    return reason;
}
