#include "res/Logo.h"

#include "res/Artwork.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace {

const wxSize Standard(151, 174);
const int DrawnPercents[] = {100, 150, 200};

// A drawing made for another size, scaled to this one. The masked grey
// becomes transparent white first, so that the smoothing blends the
// picture's edges with the panel's white rather than with the grey.
wxBitmap Resampled(wxImage drawing, const wxSize& size)
{
    if (drawing.HasMask()) {
        const unsigned char r = drawing.GetMaskRed(), g = drawing.GetMaskGreen(),
                            b = drawing.GetMaskBlue();
        drawing.InitAlpha(); // the masked pixels become fully transparent
        drawing.Replace(r, g, b, 255, 255, 255);
    }
    drawing.Rescale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH);
    return wxBitmap(drawing);
}

wxBitmap LogoOfSize(const wxSize& size)
{
    wxImage larger;
    for (int percent : DrawnPercents) {
        wxImage drawing = LogoDrawing(percent);
        if (!drawing.IsOk())
            continue;
        if (drawing.GetSize() == size)
            return wxBitmap(drawing);
        larger = drawing;
        if (drawing.GetHeight() > size.GetHeight())
            break;
    }
    return larger.IsOk() ? Resampled(larger, size) : wxBitmap();
}

class LogoBundle : public wxBitmapBundleImpl {
public:
    explicit LogoBundle(double scale) : m_scale(scale) {}

    wxSize GetDefaultSize() const override { return LogoSize(m_scale); }
    wxSize GetPreferredBitmapSizeAtScale(double displayScale) const override
    {
        return LogoSize(m_scale * displayScale);
    }
    wxBitmap GetBitmap(const wxSize& size) override
    {
        if (!m_last.IsOk() || m_last.GetSize() != size)
            m_last = LogoOfSize(size);
        return m_last;
    }

private:
    double m_scale;
    wxBitmap m_last; // the toolkit asks again on every paint
};

} // namespace

wxSize LogoSize(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    scale = std::min(scale, 16.0);
    return wxSize(static_cast<int>(std::lround(Standard.GetWidth() * scale)),
                  static_cast<int>(std::lround(Standard.GetHeight() * scale)));
}

wxBitmapBundle LogoBitmaps(double scale) { return wxBitmapBundle::FromImpl(new LogoBundle(scale)); }
