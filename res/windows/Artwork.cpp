#include "res/Artwork.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

// Both come from the executable's resource section (resources.rc); the
// names are matched without regard to case.
wxIconBundle AppIcons()
{
    return wxIconBundle(wxIcon("settings", wxBITMAP_TYPE_ICO_RESOURCE, -1, -1));
}

wxIconBundle FirstAppIcons() { return AppIcons(); }

wxImage LogoDrawing(int percent)
{
    const wxString name = percent == 100 ? wxString("logo") : wxString::Format("logo%d", percent);
    const wxBitmap logo(name, wxBITMAP_TYPE_BMP_RESOURCE);
    if (!logo.IsOk())
        return wxImage();
    // The toolkit's loader masks the light grey itself where it can.
    wxImage drawing = logo.ConvertToImage();
    if (!drawing.HasMask())
        drawing.SetMaskColour(192, 192, 192);
    return drawing;
}
