#include "ui/MyFrame.h"

#include "ui/StartStages.h"
#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "res/Logo.h"
#include "ui/CompactStyle.h"
#include "ui/ReadableColour.h"
#include "ui/SpokenNames.h"
#include "ui/TextScale.h"
#include "ui/UiText.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

const wxColour Panel(255, 255, 255);

} // namespace

// The program's look on the layout's controls, the logo, and the two
// catalogues, which are filled right before the first list exists.
struct MyFrame::ProgramContent : LayoutContent {
    explicit ProgramContent(MyFrame& frame) : frame(frame) {}

    // (The start-up bench's ablation build can leave out the look, the
    // logo's artwork and the catalogues: see ui/StartStages.h.)
    void StylePanel(wxWindow& panel) override
    {
        if (LeftOut("style"))
            return;
        // Its own: the controls on it take their text colours below, and
        // would otherwise each take and apply white first.
        panel.SetOwnForegroundColour(Panel);
        panel.SetBackgroundColour(Panel);
    }
    void StyleText(wxWindow& control, TextRole role) override
    {
        if (LeftOut("style"))
            return;
        control.SetForegroundColour(role == TextRole::Button ? buttonText : captionText);
        ApplyCompactFont(control);
    }
    void StyleSmallText(wxWindow& control) override
    {
        if (LeftOut("style"))
            return;
        // Grown with the desktop's larger font, as the rest of the text is.
        control.SetFont(wxFont(wxFontInfo(8 * DesktopFontScale())));
    }
    // Drawn for the text scale, and for the display's scale on top.
    wxBitmapBundle Logo() override
    {
        if (LeftOut("logo"))
            return wxBitmapBundle::FromBitmap(wxBitmap(LogoSize(TextScale())));
        return LogoBitmaps(TextScale());
    }
    // The anti-aliasing modes only if the platform need not be waited for.
    void BeforeLists() override
    {
        if (LeftOut("catalogues"))
            return;
        EnumerateScreenModes();
        frame.m_msaaPending = !ProbeMultisampleModesIfAnswered();
    }
    void FillScreenModes(wxChoice&) override { frame.FillScreenModeChoice(); }
    void FillMsaaModes(wxChoice&) override { frame.FillMsaaChoice(); }

    MyFrame& frame;
    // The system's text colours, unless a theme made for dark backgrounds
    // (a dark or high-contrast one) would make them vanish on the white
    // panel. Asked once: the toolkit asks the theme anew on every call.
    const wxColour buttonText =
        ReadableOn(Panel, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxColour captionText =
        ReadableOn(Panel, wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
};

void MyFrame::CreateControls()
{
    ProgramContent content(*this);
    BuildWindowLayout(*this, *this, content);
    if (!LeftOut("names"))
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
