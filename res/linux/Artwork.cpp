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

wxBitmap LogoBitmap()
{
    for (std::size_t i = 0; i < EmbeddedFileCount; ++i) {
        if (std::strcmp(EmbeddedFiles[i].name, "logo.bmp") != 0)
            continue;
        wxImage logo = EmbeddedImage(EmbeddedFiles[i], wxBITMAP_TYPE_BMP);
        logo.SetMaskColour(192, 192, 192);
        return wxBitmap(logo);
    }
    return wxBitmap();
}
