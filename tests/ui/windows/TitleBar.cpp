#include "tests/ui/TitleBar.h"

// Windows draws the title bar, and maximizing a window whose maximum size
// is its size leaves it as it is.
bool TitleBarIsDrawnByTheProgram(const wxTopLevelWindow&) { return false; }

bool TitleBarOffersMaximize(const wxTopLevelWindow&) { return false; }

bool FramedByTheDesktop(const wxTopLevelWindow&) { return true; }
