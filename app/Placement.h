#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Top-left corner that centres a window on a display. Each offset is
// halved with truncation toward zero, so a window taller than the display
// sticks out a pixel more at the bottom than at the top.
wxPoint CentredPosition(const wxSize& display, const wxSize& window);

// Centres the window on the primary display at this size, holds it at
// that size and shows it.
void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& size);
