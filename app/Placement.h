#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// Top-left corner that centres a window on a display. Each offset is
// halved with truncation toward zero, so a window taller than the display
// sticks out a pixel more at the bottom than at the top.
wxPoint CentredPosition(const wxSize& display, const wxSize& window);

// How much larger than standard the window is: the user's text scale on
// Linux, the DPI scale of the monitor it is on on Windows (1 = 96 dpi).
double WindowScale(const wxWindow& window);

// The window's fixed size for its scale (1 = 96 dpi): the
// standard size grown in proportion, as a high-DPI desktop enlarges a
// program, but no larger than the work area, where the window's content
// scrolls instead: a work area shorter than the standard window (a small
// screen, a tall panel) makes even the standard window shorter. The window
// stopped short is wider by the scroll bar its content then shows
// (`scrollBar` pixels; none where scroll bars lie over the content), as
// far as the work area allows.
wxSize ScaledWindowSize(const wxSize& standard, double textScale, const wxSize& workArea,
                        int scrollBar = 0);

// Top-left corner that centres a window on a display that stands
// somewhere among others: CentredPosition offset by the display's corner.
wxPoint CentredOn(const wxRect& display, const wxSize& window);

// Where the window goes: centred on the display as usual, moved into the
// work area when that would leave part of it outside (its size already
// fits the work area).
wxPoint FittedWindowPosition(const wxRect& display, const wxRect& workArea, const wxSize& window);

// Centres the window on the primary display at its standard size grown
// for its scale and fitted to the work area, holds it at that size and
// shows it. On a move to a monitor of another DPI, and when the screens or
// the work area change, it takes the size that fits again.
void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& standard);
