#pragma once

// The user's text scale, which the program applies itself: 1 at the
// standard 96 dpi, 1.25 for a "large text" setting, and so on, times the
// desktop's font scale. Windows has none apart from the display's DPI,
// which the toolkit applies: 1.
double TextScale();

// How much larger than the toolkit's default the desktop's interface font
// is (the font the desktop sets for GTK programs, gtk-font-name: 1.4 for
// 14 points against GTK's 10); 1 for one no larger than GNOME's stock 11
// points, and on Windows. The program's own point sizes grow by it.
double DesktopFontScale();
