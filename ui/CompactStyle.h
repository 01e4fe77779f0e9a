#pragma once

class wxWindow;

// Gives the window's controls the program's compact look where the
// platform's default theme would not fit them into the fixed window size.
void ApplyCompactStyle(wxWindow& frame);
