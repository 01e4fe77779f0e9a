#pragma once

// The user's text scale, which the program applies itself: 1 at the
// standard 96 dpi, 1.25 for a "large text" setting, and so on. Windows
// has none apart from the display's DPI, which the toolkit applies: 1.
double TextScale();
