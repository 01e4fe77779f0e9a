#include "app/WindowFrame.h"

#include <wx/toplevel.h>

// Windows enlarges a program for a high-DPI setting itself, and its window
// frame has no invisible parts: the size given is the frame's.
double TextScale() { return 1.0; }

void HoldVisibleFrameSize(wxTopLevelWindow&, const wxSize&) {}

wxSize VisibleFrameSize(const wxTopLevelWindow& window) { return window.GetSize(); }
