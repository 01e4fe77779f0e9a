#include "app/WindowFrame.h"

#include <wx/toplevel.h>
#include <wx/settings.h>
#include <wx/window.h>

// The program declares itself aware of each monitor's DPI (its manifest),
// so Windows leaves the enlarging to it rather than stretching its pixels.
double DisplayScale(const wxWindow& window) { return window.GetDPIScaleFactor(); }

// The window frame has no invisible parts: the size given is the frame's.
void HoldVisibleFrameSize(wxTopLevelWindow&, const wxSize&) {}

void ResizeVisibleFrame(wxTopLevelWindow& window, const wxRect& frame)
{
    window.SetSizeHints(frame.GetSize(), frame.GetSize());
    window.SetSize(frame);
}

wxSize VisibleFrameSize(const wxTopLevelWindow& window) { return window.GetSize(); }

// Windows' scroll bars always take their width from the window's client
// area, at the window's DPI.
int ScrollBarRoom(wxWindow& panel) { return wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &panel); }
