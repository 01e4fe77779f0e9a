#include "app/PrimaryDisplay.h"

#include <wx/display.h>

// wxDisplay() is the monitor the toolkit marks primary, else the first.
wxRect PrimaryDisplayArea() { return wxDisplay().GetGeometry(); }

wxRect PrimaryWorkArea() { return wxDisplay().GetClientArea(); }
