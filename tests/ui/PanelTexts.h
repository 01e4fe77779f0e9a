#pragma once

#include <wx/colour.h>

#include <string>
#include <vector>

class wxWindow;

// A text drawn straight onto the panel (not inside a button or a list,
// which draw their own background), in the colour it is drawn with.
struct PanelText {
    std::string what;
    wxColour colour;
};

// Every such text: labels, check boxes' texts, sliders' numbers.
std::vector<PanelText> TextsOnPanel(wxWindow& panel);
