#pragma once

#include <wx/colour.h>

// Contrast ratio of two colours, 1 (equal) to 21 (black on white), by the
// relative luminance of sRGB colours as the WCAG defines it.
double ContrastRatio(const wxColour& a, const wxColour& b);

// Text on less than this ratio to its background is hard to read (WCAG AA
// for normal-size text).
constexpr double ReadableContrast = 4.5;

// The text colour itself when it reads well on the background; otherwise
// black or white, whichever reads better. A system text colour meant for a
// dark theme's background would vanish on the window's white panel.
wxColour ReadableOn(const wxColour& background, const wxColour& text);
