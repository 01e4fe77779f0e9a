#include "tests/ui/PanelTexts.h"

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

// The common controls draw a text in the colour the program gave its
// control (static texts, check boxes and sliders' numbers alike).
std::vector<PanelText> TextsOnPanel(wxWindow& panel)
{
    std::vector<PanelText> texts;
    for (wxWindow* child : panel.GetChildren()) {
        if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox) ||
            wxDynamicCast(child, wxSlider))
            texts.push_back({std::string(wxString(child->GetClassInfo()->GetClassName()).utf8_str()) +
                                 " \"" + std::string(child->GetLabel().utf8_str()) + "\"",
                             child->GetForegroundColour()});
    }
    return texts;
}
