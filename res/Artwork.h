#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The program's icon in every size it comes in.
wxIconBundle AppIcons();

// The logo shown at the top of the window. Its light-grey pixels
// (192, 192, 192) are masked, so the panel shows through them.
wxBitmap LogoBitmap();
