#pragma once

class wxWindow;

// Gives the window's controls the program's compact look where the
// platform's default theme would not fit them into the fixed window size.
void ApplyCompactStyle(wxWindow& frame);

// Gives a control's text the compact look's size as the toolkit's own font,
// so that the control is measured at the size it is drawn at, whatever
// the desktop's font (one smaller than the compact size would leave a
// label measured too narrow for its text).
void ApplyCompactFont(wxWindow& control);
