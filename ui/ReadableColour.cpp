/*
 * Text is first blended onto its background, then both colours are reduced to a luminance, and the
 * ratio of the two decides whether the text colour stays.
 */
#include "ui/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(unsigned char channel)
{
    const double c = channel / 255.0;
    // Channels up to 10 (10/255 is about 0.039) take the straight part of the curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& colour)
{
    return 0.2126 * Linear(colour.Red()) + 0.7152 * Linear(colour.Green()) +
           0.0722 * Linear(colour.Blue());
}

// A translucent text colour as it shows on its background.
wxColour Over(const wxColour& text, const wxColour& background)
{
    const double a = text.Alpha() / 255.0;
    const auto mix = [a](unsigned char t, unsigned char b) {
        // Black at alpha 128 on white gives 127.
        return static_cast<unsigned char>(std::lround(t * a + b * (1 - a)));
    };
    return wxColour(mix(text.Red(), background.Red()), mix(text.Green(), background.Green()),
                    mix(text.Blue(), background.Blue()));
}

} // namespace

double ContrastRatio(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Larger over smaller, so argument order does not matter; 0.05 keeps the divisor above zero
    // for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour ReadableOn(const wxColour& background, const wxColour& text)
{
    // An invalid colour is never measured; a passing one is returned with its alpha, not blended.
    if (text.IsOk() && ContrastRatio(Over(text, background), background) >= ReadableContrast)
        return text;
    const wxColour black(0, 0, 0);
    const wxColour white(255, 255, 255);
    // Grey 128 gets black: about 5.3 against 3.9 for white.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
