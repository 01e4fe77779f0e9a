#include "app/Placement.h"

#include "app/PrimaryDisplay.h"

#include <wx/toplevel.h>

wxPoint CentredPosition(const wxSize& display, const wxSize& window)
{
    return wxPoint((display.GetWidth() - window.GetWidth()) / 2,
                   (display.GetHeight() - window.GetHeight()) / 2);
}

void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& size)
{
    const wxPoint position = CentredPosition(PrimaryDisplaySize(), size);
    window.SetSize(position.x, position.y, size.GetWidth(), size.GetHeight());
    window.SetSizeHints(size, size);
    window.Show(true);
}
