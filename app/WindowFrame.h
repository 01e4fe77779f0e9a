#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// How much larger than standard the display shows the window where the
// program gives sizes in the display's own pixels: on Windows the DPI
// scale of the monitor the window is on (1 at 96 dpi, 1.5 at 144 dpi);
// 1 on Linux, where GTK's pixels already follow the display's scale.
double DisplayScale(const wxWindow& window);

// Makes the visible window (frame and title bar, without any invisible
// shadow around them) hold this size, and keeps maximize from changing
// it. Called before the window is first shown.
void HoldVisibleFrameSize(wxTopLevelWindow& window, const wxSize& size);

// Gives the visible window held by HoldVisibleFrameSize another size and
// puts its corner at the rectangle's.
void ResizeVisibleFrame(wxTopLevelWindow& window, const wxRect& frame);

// The window's size as the user sees it: frame and title bar, without the
// invisible shadow some desktops draw around them.
wxSize VisibleFrameSize(const wxTopLevelWindow& window);

// The width a vertical scroll bar shown beside the panel's content takes
// from it, in the panel's pixels: none where the desktop draws scroll bars
// over the content (GTK's overlay scrolling).
int ScrollBarRoom(wxWindow& panel);
