#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// The user's text scale: 1 at the standard 96 dpi, 1.25 for a "large
// text" setting, and so on.
double TextScale();

// Makes the visible window (frame and title bar, without any invisible
// shadow around them) hold this size, and keeps maximize from changing
// it. Called before the window is first shown.
void HoldVisibleFrameSize(wxTopLevelWindow& window, const wxSize& size);

// The window's size as the user sees it: frame and title bar, without the
// invisible shadow some desktops draw around them.
wxSize VisibleFrameSize(const wxTopLevelWindow& window);
