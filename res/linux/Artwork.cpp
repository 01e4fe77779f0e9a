/*
 * Turns entries of the embedded file table into the program's icons and logo. The icons are
 * decoded from PNG by the toolkit, so its PNG handler has to be registered before they are asked
 * for. The logo is looked up by a name built from the scale and unpacked by hand where its layout
 * allows. A name the table lacks gives an empty bundle or an invalid image, not an error.
 */
#include "res/Artwork.h"

#include "res/EmbeddedFiles.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdint>
#include <cstring>

namespace {

const EmbeddedFile* Embedded(const wxString& name)
{
    for (std::size_t i = 0; i < EmbeddedFileCount; ++i)
        if (name == EmbeddedFiles[i].name)
            return &EmbeddedFiles[i];
    return nullptr;
}

wxImage EmbeddedImage(const EmbeddedFile& file, wxBitmapType type)
{
    wxMemoryInputStream stream(file.data, file.size);
    return wxImage(stream, type);
}

// Goes from the last byte to the first, so the bytes 18 01 (hex) give 0x118; the result has room
// for four bytes at most.
std::uint32_t Little(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// The logo is an uncompressed 24-bit bitmap, whose pixels only need their
// rows turned upside down and their bytes from BGR to RGB: done here at a
// fraction of what the toolkit's general reader costs, which stays for
// any other kind of bitmap.
wxImage PlainBitmap(const EmbeddedFile& file)
{
    const unsigned char* const bytes = file.data;
    // The size is tested first, since the fields read after it lie within the first 54 bytes.
    if (file.size < 54 || bytes[0] != 'B' || bytes[1] != 'M' || Little(bytes + 14, 4) < 40 ||
        Little(bytes + 26, 2) != 1 || Little(bytes + 28, 2) != 24 || Little(bytes + 30, 4) != 0)
        return EmbeddedImage(file, wxBITMAP_TYPE_BMP);
    const auto width = static_cast<std::int32_t>(Little(bytes + 18, 4));
    const auto height = static_cast<std::int32_t>(Little(bytes + 22, 4));
    const std::size_t offset = Little(bytes + 10, 4);
    // A negative height, which marks rows stored top first, also goes to the general reader.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return EmbeddedImage(file, wxBITMAP_TYPE_BMP);
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and a
    // stride of 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > file.size || (file.size - offset) / stride < static_cast<std::size_t>(height))
        return EmbeddedImage(file, wxBITMAP_TYPE_BMP);
    wxImage image(width, height, false);
    unsigned char* out = image.GetData();
    for (std::int32_t row = height - 1; row >= 0; --row) { // stored bottom row first
        const unsigned char* in = bytes + offset + stride * row;
        for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return image;
}

wxIcon IconFrom(const EmbeddedFile& file)
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(EmbeddedImage(file, wxBITMAP_TYPE_PNG)));
    return icon;
}

} // namespace

wxIconBundle AppIcons()
{
    wxIconBundle icons;
    for (std::size_t i = 0; i < EmbeddedFileCount; ++i)
        if (std::strncmp(EmbeddedFiles[i].name, "settings-", 9) == 0)
            icons.AddIcon(IconFrom(EmbeddedFiles[i]));
    return icons;
}

wxIconBundle FirstAppIcons()
{
    wxIconBundle icons;
    if (const EmbeddedFile* file = Embedded("settings-48.png"))
        icons.AddIcon(IconFrom(*file));
    return icons;
}

wxImage LogoDrawing(int percent)
{
    const wxString name = percent == 100 ? wxString("logo.bmp")
                                         : wxString::Format("logo-%d.bmp", percent);
    const EmbeddedFile* file = Embedded(name);
    if (!file)
        return wxImage();
    wxImage logo = PlainBitmap(*file);
    // Only a valid image can be given a mask colour.
    if (logo.IsOk())
        logo.SetMaskColour(192, 192, 192);
    return logo;
}
