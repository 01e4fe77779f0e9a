#pragma once

#include <wx/bmpbndl.h>
#include <wx/gdicmn.h>

// The logo's size at a scale of its standard 151 x 174 px, rounded.
wxSize LogoSize(double scale);

// The logo for a window whose content is drawn this much larger than
// standard by the program itself (the text scale; 1 where the toolkit
// enlarges everything for the display). The toolkit asks the bundle for
// the bitmap at the display's scale on top, when it shows the logo and
// again when the window moves to a display of another scale: it gets the
// drawing made for that size where there is one, else the nearest larger
// drawing scaled down (the largest scaled up, beyond 200 %).
wxBitmapBundle LogoBitmaps(double scale);
