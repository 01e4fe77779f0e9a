#pragma once

#include <wx/iconbndl.h>
#include <wx/image.h>

// The program's icon in every size it comes in.
wxIconBundle AppIcons();
// The one a window needs as it first shows: 48 px on Linux, where the
// others can follow; every size on Windows, where they come at once.
wxIconBundle FirstAppIcons();

// The logo as drawn for a display at 100, 150 or 200 percent (151 x 174,
// 227 x 261 and 302 x 348 px). Its light-grey pixels (192, 192, 192) are
// masked, so the panel shows through them. Any other percentage, or a
// drawing that cannot be read: an invalid image.
wxImage LogoDrawing(int percent);
