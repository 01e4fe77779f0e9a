#include "ui/SpokenNames.h"

// Windows names a check box (and a button) by its own text, and a list or
// slider by the static text created just before it; the layout creates
// each label right before its control.
void NameByItsText(wxCheckBox&) {}
void NameByLabel(wxStaticText&, wxWindow&) {}
