#pragma once

#include <wx/gdicmn.h>

// Size of the primary display in pixels.
wxSize PrimaryDisplaySize();

// The part of the primary display that windows may use: the display less
// the desktop's panels and task bar.
wxRect PrimaryWorkArea();
