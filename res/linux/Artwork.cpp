#include "res/Artwork.h"

#include "res/EmbeddedFiles.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

namespace {
wxImage EmbeddedImage(const EmbeddedFile& file, wxBitmapType type)
{
    wxMemoryInputStream stream(file.data, file.size);
    return wxImage(stream, type);
}
} // namespace

wxIconBundle AppIcons()
{
    wxIconBundle icons;
    for (std::size_t i = 0; i < EmbeddedFileCount; ++i) {
        if (std::strncmp(EmbeddedFiles[i].name, "settings-", 9) != 0)
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(EmbeddedImage(EmbeddedFiles[i], wxBITMAP_TYPE_PNG)));
        icons.AddIcon(icon);
    }
    return icons;
}

wxImage LogoDrawing(int percent)
{
    const wxString name = percent == 100 ? wxString("logo.bmp")
                                         : wxString::Format("logo-%d.bmp", percent);
    for (std::size_t i = 0; i < EmbeddedFileCount; ++i) {
        if (name != EmbeddedFiles[i].name)
            continue;
        wxImage logo = EmbeddedImage(EmbeddedFiles[i], wxBITMAP_TYPE_BMP);
        if (logo.IsOk())
            logo.SetMaskColour(192, 192, 192);
        return logo;
    }
    return wxImage();
}
