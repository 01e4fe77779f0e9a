#include "ui/SpokenNames.h"

#include <wx/stattext.h>
#include <wx/window.h>

#include <windows.h>

// Windows names a check box (and a button) by its own text. A list or
// slider has none: screen readers name it after the static text right
// before it in the window's sibling order, which is the order of creation.
// A slider showing its numbers creates their static texts before its own
// window, so one of those numbers would come right before it; it is moved
// to right after its label. Only that order changes: the toolkit keeps its
// own list of the children for the tab order, and places every window
// itself.
void NameByItsText(wxCheckBox&) {}

void NameByLabel(wxStaticText& label, wxWindow& control)
{
    const HWND labelWindow = static_cast<HWND>(label.GetHandle());
    const HWND controlWindow = static_cast<HWND>(control.GetHandle());
    if (!labelWindow || !controlWindow || GetWindow(labelWindow, GW_HWNDNEXT) == controlWindow)
        return;
    SetWindowPos(controlWindow, labelWindow, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}
