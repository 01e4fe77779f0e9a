#include "ui/WindowLayout.h"

#include "res/Texts.h"
#include "ui/UiText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// Around every item, in pixels at 96 dpi: more on a display of higher DPI
// on Windows, which counts in the display's own pixels.
const int Border = 5;

wxStaticText* NewLabel(wxWindow* parent, const char* text, LayoutContent& content,
                       TextRole role)
{
    // Never wrapped: each text fits the column on one line.
    auto* label = new wxStaticText(parent, wxID_ANY, UiText(text));
    content.StyleText(*label, role);
    return label;
}

wxCheckBox* NewCheck(wxWindow* parent, const char* text, LayoutContent& content, TextRole role)
{
    // Label on the left, box on the right.
    auto* check = new wxCheckBox(parent, wxID_ANY, UiText(text), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_RIGHT);
    content.StyleText(*check, role);
    return check;
}

wxSlider* NewSlider(wxWindow* parent, int value, int minimum, int maximum, long style,
                    LayoutContent& content)
{
    auto* slider = new wxSlider(parent, wxID_ANY, value, minimum, maximum, wxDefaultPosition,
                                wxDefaultSize, style);
    content.StyleText(*slider, TextRole::Button);
    return slider;
}

// A mouse axis: its label, and its slider taking the rest of the width.
wxBoxSizer* NewAxisRow(wxWindow* parent, const char* text, int border, LayoutContent& content,
                       wxStaticText*& label, wxSlider*& slider)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    label = NewLabel(parent, text, content, TextRole::Caption);
    row->Add(label, 0, wxALL, border);
    slider = NewSlider(parent, 150, 50, 300, wxSL_HORIZONTAL, content);
    row->Add(slider, 1, wxALL, border);
    return row;
}

} // namespace

// A narrow column: the logo, then each option under its label, then the
// three buttons, which take the free height and sit at its bottom edge.
void BuildWindowLayout(wxWindow& frame, WindowControls& c, LayoutContent& content)
{
    const int border = frame.FromDIP(Border);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    // The panel can scroll, for a window grown for a large text scale that
    // had to stop at the work area's edge; the window's placement turns the
    // scrolling on then (it is off otherwise).
    auto* scrolled = new wxScrolledWindow(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxBORDER_STATIC | wxVSCROLL);
    scrolled->SetScrollRate(0, 0);
    c.m_panel = scrolled;
    content.StylePanel(*c.m_panel);

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    auto* headerSizer = new wxBoxSizer(wxVERTICAL);

    c.m_logo = new wxStaticBitmap(c.m_panel, wxID_ANY, content.Logo(), wxDefaultPosition,
                                  wxDefaultSize, 0);
    headerSizer->Add(c.m_logo, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    c.m_screenModeLabel = NewLabel(c.m_panel, texts::ScreenModeLabel, content, TextRole::Button);
    headerSizer->Add(c.m_screenModeLabel, 0, wxALL, border);
    mainColumn->Add(headerSizer, 0, wxEXPAND, border);

    auto* screenModeRow = new wxBoxSizer(wxHORIZONTAL);
    content.BeforeLists();
    c.m_screenModeChoice = new wxChoice(c.m_panel, wxID_ANY);
    content.FillScreenModes(*c.m_screenModeChoice);
    screenModeRow->Add(c.m_screenModeChoice, 1, wxALL, border);
    c.m_fullScreenCheck = NewCheck(c.m_panel, texts::FullScreenCheck, content, TextRole::Button);
    screenModeRow->Add(c.m_fullScreenCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    mainColumn->Add(screenModeRow, 0, wxEXPAND, border);

    c.m_vsyncCheck = NewCheck(c.m_panel, texts::VSyncCheck, content, TextRole::Caption);
    mainColumn->Add(c.m_vsyncCheck, 0, wxALL, border);

    c.m_msaaLabel = NewLabel(c.m_panel, texts::MsaaLabel, content, TextRole::Button);
    mainColumn->Add(c.m_msaaLabel, 0, wxALL, border);
    c.m_msaaChoice = new wxChoice(c.m_panel, wxID_ANY);
    content.FillMsaaModes(*c.m_msaaChoice);
    mainColumn->Add(c.m_msaaChoice, 0, wxALL | wxEXPAND, border);

    c.m_anisoLabel = NewLabel(c.m_panel, texts::AnisoLabel, content, TextRole::Button);
    mainColumn->Add(c.m_anisoLabel, 0, wxALL, border);
    c.m_anisoSlider = NewSlider(c.m_panel, 0, 0, 16, wxSL_HORIZONTAL | wxSL_LABELS, content);
    mainColumn->Add(c.m_anisoSlider, 0, wxALL | wxEXPAND, border);

    c.m_viewDistanceLabel = NewLabel(c.m_panel, texts::ViewDistanceLabel, content,
                                     TextRole::Button);
    mainColumn->Add(c.m_viewDistanceLabel, 0, wxALL, border);
    c.m_viewDistanceSlider = NewSlider(c.m_panel, 5000, 1000, 10000, wxSL_HORIZONTAL, content);
    content.StyleSmallText(*c.m_viewDistanceSlider);
    mainColumn->Add(c.m_viewDistanceSlider, 0, wxALL | wxEXPAND, border);

    c.m_mouseLabel = NewLabel(c.m_panel, texts::MouseLabel, content, TextRole::Button);
    mainColumn->Add(c.m_mouseLabel, 0, wxALL, border);
    mainColumn->Add(NewAxisRow(c.m_panel, texts::MouseXLabel, border, content, c.m_mouseXLabel,
                               c.m_mouseXSlider),
                    0, wxEXPAND, border);
    mainColumn->Add(NewAxisRow(c.m_panel, texts::MouseYLabel, border, content, c.m_mouseYLabel,
                               c.m_mouseYSlider),
                    0, wxEXPAND, border);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    c.m_saveButton = new wxButton(c.m_panel, wxID_ANY, UiText(texts::SaveButton));
    buttonRow->Add(c.m_saveButton, 1, wxALL | wxALIGN_BOTTOM, border);
    c.m_resetButton = new wxButton(c.m_panel, wxID_ANY, UiText(texts::ResetButton));
    buttonRow->Add(c.m_resetButton, 1, wxALL | wxALIGN_BOTTOM, border);
    c.m_cancelButton = new wxButton(c.m_panel, wxID_ANY, UiText(texts::CancelButton));
    buttonRow->Add(c.m_cancelButton, 1, wxALL | wxALIGN_BOTTOM, border);

    mainColumn->Add(buttonRow, 1, wxEXPAND, border);
    panelSizer->Add(mainColumn, 1, wxEXPAND, border);

    c.m_panel->SetSizer(panelSizer);
    c.m_panel->Layout();
    panelSizer->Fit(c.m_panel);
    frameSizer->Add(c.m_panel, 1, wxEXPAND, border);

    frame.SetSizer(frameSizer);
    frame.Layout();
    frame.Centre(wxBOTH);
}
