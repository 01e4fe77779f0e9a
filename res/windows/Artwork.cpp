#include "res/Artwork.h"

#include <wx/icon.h>

// Both come from the executable's resource section (resources.rc); the
// names are matched without regard to case.
wxIconBundle AppIcons()
{
    return wxIconBundle(wxIcon("settings", wxBITMAP_TYPE_ICO_RESOURCE, -1, -1));
}

wxBitmap LogoBitmap()
{
    wxBitmap logo("logo", wxBITMAP_TYPE_BMP_RESOURCE);
    if (logo.IsOk() && !logo.GetMask())
        logo.SetMask(new wxMask(logo, wxColour(192, 192, 192)));
    return logo;
}
