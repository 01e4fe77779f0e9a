/*
 * Gives the primary monitor's whole area and work area from Windows' own calls, and any display's
 * work area from the toolkit.
 */
#include "app/PrimaryDisplay.h"

#include <wx/display.h>

#include <windows.h>

// Windows puts the primary monitor's corner at 0,0.
wxRect PrimaryDisplayArea()
{
    return wxRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

wxRect PrimaryWorkArea()
{
    RECT area;
    // The whole monitor stands in when Windows does not tell the work area.
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        return PrimaryDisplayArea();
    // RECT holds edges, wxRect a size: top 40 and bottom 1080 give a height of 1040.
    return wxRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

wxRect WorkAreaOf(const wxDisplay& display) { return display.GetClientArea(); }
