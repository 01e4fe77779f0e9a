#include "app/PrimaryDisplay.h"

#include <windows.h>

wxSize PrimaryDisplaySize()
{
    return wxSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}
