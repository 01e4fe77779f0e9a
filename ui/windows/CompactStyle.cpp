#include "ui/CompactStyle.h"

// Windows' common controls fit the window as they are.
void ApplyCompactStyle(wxWindow&) {}

void ApplyCompactFont(wxWindow&) {}
