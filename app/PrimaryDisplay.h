#pragma once

#include <wx/gdicmn.h>

class wxDisplay;

// The primary display in pixels: its size, and where it stands among the
// desktop's monitors (on Windows always at 0,0; on X11 anywhere; without
// a primary one, the first monitor).
wxRect PrimaryDisplayArea();

// The part of the primary display that windows may use: the display less
// the desktop's panels and task bar.
wxRect PrimaryWorkArea();

// The same for any of the desktop's monitors.
wxRect WorkAreaOf(const wxDisplay& display);
