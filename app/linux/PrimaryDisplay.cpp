#include "app/PrimaryDisplay.h"

#include <wx/display.h>

wxSize PrimaryDisplaySize() { return wxDisplay().GetGeometry().GetSize(); }

wxRect PrimaryWorkArea() { return wxDisplay().GetClientArea(); }
