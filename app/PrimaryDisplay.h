#pragma once

#include <wx/gdicmn.h>

// Size of the primary display in pixels.
wxSize PrimaryDisplaySize();
