#include "ui/MyFrame.h"

#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "res/Logo.h"
#include "res/Texts.h"
#include "ui/ReadableColour.h"
#include "ui/SpokenNames.h"
#include "ui/TextScale.h"
#include "ui/UiText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

const wxColour Panel(255, 255, 255);

// Around every item, in pixels at 96 dpi: more on a display of higher DPI
// on Windows, which counts in the display's own pixels.
const int Border = 5;

// The system's text colours, unless a theme made for dark backgrounds
// (a dark or high-contrast one) would make them vanish on the white panel.
wxColour ButtonText() { return ReadableOn(Panel, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)); }
wxColour CaptionText()
{
    return ReadableOn(Panel, wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
}

wxStaticText* NewLabel(wxWindow* parent, const char* text, const wxColour& colour)
{
    auto* label = new wxStaticText(parent, wxID_ANY, UiText(text));
    label->Wrap(-1);
    label->SetForegroundColour(colour);
    return label;
}

wxCheckBox* NewCheck(wxWindow* parent, const char* text, const wxColour& colour)
{
    // Label on the left, box on the right.
    auto* check = new wxCheckBox(parent, wxID_ANY, UiText(text), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_RIGHT);
    check->SetForegroundColour(colour);
    return check;
}

wxSlider* NewSlider(wxWindow* parent, int value, int minimum, int maximum, long style)
{
    auto* slider = new wxSlider(parent, wxID_ANY, value, minimum, maximum, wxDefaultPosition,
                                wxDefaultSize, style);
    slider->SetForegroundColour(ButtonText());
    return slider;
}

// A mouse axis: its label, and its slider taking the rest of the width.
wxBoxSizer* NewAxisRow(wxWindow* parent, const char* text, int border, wxStaticText*& label,
                       wxSlider*& slider)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    label = NewLabel(parent, text, CaptionText());
    row->Add(label, 0, wxALL, border);
    slider = NewSlider(parent, 150, 50, 300, wxSL_HORIZONTAL);
    row->Add(slider, 1, wxALL, border);
    return row;
}

} // namespace

// A narrow column: the logo, then each option under its label, then the
// three buttons, which take the free height and sit at its bottom edge.
void MyFrame::CreateControls()
{
    const int border = FromDIP(Border);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    // The panel can scroll, for a window grown for a large text scale that
    // had to stop at the work area's edge; the window's placement turns the
    // scrolling on then (it is off otherwise).
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxBORDER_STATIC | wxVSCROLL);
    scrolled->SetScrollRate(0, 0);
    m_panel = scrolled;
    m_panel->SetForegroundColour(Panel);
    m_panel->SetBackgroundColour(Panel);

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    auto* headerSizer = new wxBoxSizer(wxVERTICAL);

    // Drawn for the text scale, and for the display's scale on top.
    m_logo = new wxStaticBitmap(m_panel, wxID_ANY, LogoBitmaps(TextScale()), wxDefaultPosition,
                                wxDefaultSize, 0);
    headerSizer->Add(m_logo, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    m_screenModeLabel = NewLabel(m_panel, texts::ScreenModeLabel, ButtonText());
    headerSizer->Add(m_screenModeLabel, 0, wxALL, border);
    mainColumn->Add(headerSizer, 0, wxEXPAND, border);

    auto* screenModeRow = new wxBoxSizer(wxHORIZONTAL);

    // Both catalogues are filled here, before either choice exists; the
    // anti-aliasing modes only if the platform need not be waited for.
    EnumerateScreenModes();
    m_msaaPending = !ProbeMultisampleModesIfAnswered();

    m_screenModeChoice = new wxChoice(m_panel, wxID_ANY);
    FillScreenModeChoice();
    screenModeRow->Add(m_screenModeChoice, 1, wxALL, border);
    m_fullScreenCheck = NewCheck(m_panel, texts::FullScreenCheck, ButtonText());
    screenModeRow->Add(m_fullScreenCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    mainColumn->Add(screenModeRow, 0, wxEXPAND, border);

    m_vsyncCheck = NewCheck(m_panel, texts::VSyncCheck, CaptionText());
    mainColumn->Add(m_vsyncCheck, 0, wxALL, border);

    m_msaaLabel = NewLabel(m_panel, texts::MsaaLabel, ButtonText());
    mainColumn->Add(m_msaaLabel, 0, wxALL, border);
    m_msaaChoice = new wxChoice(m_panel, wxID_ANY);
    FillMsaaChoice();
    mainColumn->Add(m_msaaChoice, 0, wxALL | wxEXPAND, border);

    m_anisoLabel = NewLabel(m_panel, texts::AnisoLabel, ButtonText());
    mainColumn->Add(m_anisoLabel, 0, wxALL, border);
    m_anisoSlider = NewSlider(m_panel, 0, 0, 16, wxSL_HORIZONTAL | wxSL_LABELS);
    mainColumn->Add(m_anisoSlider, 0, wxALL | wxEXPAND, border);

    m_viewDistanceLabel = NewLabel(m_panel, texts::ViewDistanceLabel, ButtonText());
    mainColumn->Add(m_viewDistanceLabel, 0, wxALL, border);
    m_viewDistanceSlider = NewSlider(m_panel, 5000, 1000, 10000, wxSL_HORIZONTAL);
    m_viewDistanceSlider->SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                         wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    mainColumn->Add(m_viewDistanceSlider, 0, wxALL | wxEXPAND, border);

    m_mouseLabel = NewLabel(m_panel, texts::MouseLabel, ButtonText());
    mainColumn->Add(m_mouseLabel, 0, wxALL, border);

    mainColumn->Add(
        NewAxisRow(m_panel, texts::MouseXLabel, border, m_mouseXLabel, m_mouseXSlider), 0,
        wxEXPAND, border);
    mainColumn->Add(
        NewAxisRow(m_panel, texts::MouseYLabel, border, m_mouseYLabel, m_mouseYSlider), 0,
        wxEXPAND, border);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_saveButton = new wxButton(m_panel, wxID_ANY, UiText(texts::SaveButton));
    buttonRow->Add(m_saveButton, 1, wxALL | wxALIGN_BOTTOM, border);
    m_resetButton = new wxButton(m_panel, wxID_ANY, UiText(texts::ResetButton));
    buttonRow->Add(m_resetButton, 1, wxALL | wxALIGN_BOTTOM, border);
    m_cancelButton = new wxButton(m_panel, wxID_ANY, UiText(texts::CancelButton));
    buttonRow->Add(m_cancelButton, 1, wxALL | wxALIGN_BOTTOM, border);

    mainColumn->Add(buttonRow, 1, wxEXPAND, border);
    panelSizer->Add(mainColumn, 1, wxEXPAND, border);

    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, border);

    SetSizer(frameSizer);
    Layout();
    Centre(wxBOTH);
    NameControlsForScreenReaders();
}

// The buttons carry their own texts. Nothing here creates a window: on
// Windows a list or slider is named after the window right before it,
// which the order of creation above makes its label, except where a
// slider's own number texts come between the two.
void MyFrame::NameControlsForScreenReaders()
{
    NameByItsText(*m_fullScreenCheck);
    NameByItsText(*m_vsyncCheck);
    NameByLabel(*m_screenModeLabel, *m_screenModeChoice);
    NameByLabel(*m_msaaLabel, *m_msaaChoice);
    NameByLabel(*m_anisoLabel, *m_anisoSlider);
    NameByLabel(*m_viewDistanceLabel, *m_viewDistanceSlider);
    NameByLabel(*m_mouseXLabel, *m_mouseXSlider);
    NameByLabel(*m_mouseYLabel, *m_mouseYSlider);
}

// The choices list their catalogue's names in its order, so a selected
// index is also an index into the catalogue.
void MyFrame::FillScreenModeChoice()
{
    for (const std::string& name : ScreenModeNames)
        m_screenModeChoice->Append(UiText(name));
    if (!ScreenModeNames.empty())
        m_screenModeChoice->SetSelection(DefaultScreenModeIndex());
}

void MyFrame::FillMsaaChoice()
{
    for (const std::string& name : MsaaModeNames)
        m_msaaChoice->Append(UiText(name));
    if (!MsaaModeNames.empty())
        m_msaaChoice->SetSelection(0);
}
