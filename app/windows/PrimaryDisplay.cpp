#include "app/PrimaryDisplay.h"

#include <windows.h>

wxSize PrimaryDisplaySize()
{
    return wxSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

wxRect PrimaryWorkArea()
{
    RECT area;
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        return wxRect(wxPoint(0, 0), PrimaryDisplaySize());
    return wxRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
}
