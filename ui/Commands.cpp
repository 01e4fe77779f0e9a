#include "ui/MyFrame.h"

#include "ui/Raised.h"

#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "res/Texts.h"
#include "ui/UiText.h"

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/info_parser.hpp>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

namespace {

// The catalogue's pair for a choice's selection; none when the choice has
// no selection, which happens only when its catalogue is empty.
std::optional<NamePair> SelectedPair(const wxChoice& choice, const CatalogueNames& names,
                                     const CatalogueTable& table)
{
    const int index = choice.GetCurrentSelection();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return std::nullopt;
    return LookupName(table, names[static_cast<std::size_t>(index)]);
}

void SelectIndex(wxChoice& choice, int index)
{
    if (index >= 0 && static_cast<unsigned>(index) < choice.GetCount())
        choice.SetSelection(index);
}

} // namespace

// One table connects and disconnects, so the two can never drift apart.
std::vector<MyFrame::Connection> MyFrame::Connections() const
{
    return {
        {m_screenModeChoice, wxEVT_COMMAND_CHOICE_SELECTED,
         wxCommandEventHandler(MyFrame::OnScreenModeChanged)},
        {m_fullScreenCheck, wxEVT_COMMAND_CHECKBOX_CLICKED,
         wxCommandEventHandler(MyFrame::OnFullScreenClicked)},
        {m_vsyncCheck, wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(MyFrame::OnVSyncClicked)},
        {m_msaaChoice, wxEVT_COMMAND_CHOICE_SELECTED, wxCommandEventHandler(MyFrame::OnMsaaChanged)},
        {m_viewDistanceSlider, wxEVT_SCROLL_CHANGED,
         wxScrollEventHandler(MyFrame::OnViewDistanceScroll)},
        {m_mouseXSlider, wxEVT_SCROLL_CHANGED, wxScrollEventHandler(MyFrame::OnMouseXScroll)},
        {m_mouseYSlider, wxEVT_SCROLL_CHANGED, wxScrollEventHandler(MyFrame::OnMouseYScroll)},
        {m_saveButton, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(MyFrame::OnSave)},
        {m_resetButton, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(MyFrame::OnReset)},
        {m_cancelButton, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(MyFrame::OnCancel)},
    };
}

// The handlers are bound to the control objects themselves, with the
// frame as the sink.
void MyFrame::ConnectHandlers()
{
    for (const Connection& connection : Connections())
        connection.control->Connect(wxID_ANY, wxID_ANY, connection.type, connection.handler,
                                    nullptr, this);
}

void MyFrame::DisconnectHandlers()
{
    for (const Connection& connection : Connections())
        connection.control->Disconnect(wxID_ANY, wxID_ANY, connection.type, connection.handler,
                                       nullptr, this);
}

// A change stays in its control until Save.
void MyFrame::OnScreenModeChanged(wxCommandEvent& event) { event.Skip(); }
void MyFrame::OnFullScreenClicked(wxCommandEvent& event) { event.Skip(); }
void MyFrame::OnVSyncClicked(wxCommandEvent& event) { event.Skip(); }
void MyFrame::OnMsaaChanged(wxCommandEvent& event) { event.Skip(); }
void MyFrame::OnViewDistanceScroll(wxScrollEvent& event) { event.Skip(); }
void MyFrame::OnMouseXScroll(wxScrollEvent& event) { event.Skip(); }
void MyFrame::OnMouseYScroll(wxScrollEvent& event) { event.Skip(); }

EngineSettings MyFrame::SettingsFromControls() const
{
    EngineSettings values;
    values.anisotropy = m_anisoSlider->GetValue();
    values.screenMode = SelectedPair(*m_screenModeChoice, ScreenModeNames, ScreenModeSizes);
    values.fullScreen = m_fullScreenCheck->GetValue();
    values.vsync = m_vsyncCheck->GetValue();
    values.multisample = SelectedPair(*m_msaaChoice, MsaaModeNames, MsaaModeSettings);
    values.viewDistance = m_viewDistanceSlider->GetValue();
    values.mouseSensitivityX = m_mouseXSlider->GetValue();
    values.mouseSensitivityY = m_mouseYSlider->GetValue();
    return values;
}

// Where each control stands, as the toolkit holds it: a list by its
// index, which names no pair while the list is empty.
MyFrame::ControlPositions MyFrame::PositionsOfControls() const
{
    return {m_anisoSlider->GetValue(),        m_screenModeChoice->GetSelection(),
            m_msaaChoice->GetSelection(),     m_viewDistanceSlider->GetValue(),
            m_mouseXSlider->GetValue(),       m_mouseYSlider->GetValue(),
            m_fullScreenCheck->GetValue(),    m_vsyncCheck->GetValue()};
}

void MyFrame::PutControlsAt(const ControlPositions& positions)
{
    m_anisoSlider->SetValue(positions.anisotropy);
    if (positions.screenMode >= 0)
        m_screenModeChoice->SetSelection(positions.screenMode);
    if (positions.msaa >= 0)
        m_msaaChoice->SetSelection(positions.msaa);
    m_viewDistanceSlider->SetValue(positions.viewDistance);
    m_mouseXSlider->SetValue(positions.mouseX);
    m_mouseYSlider->SetValue(positions.mouseY);
    m_fullScreenCheck->SetValue(positions.fullScreen);
    m_vsyncCheck->SetValue(positions.vsync);
}

// Writes every option and closes the window. When the file cannot be
// written the user is told why and the window stays open with the
// choices made, so nothing is lost and Save can be tried again.
void MyFrame::OnSave(wxCommandEvent&)
{
    // One save at a time: an elevated copy may still be writing the file.
    if (m_administratorWait || m_saving || m_telling)
        return;
    bool written = false;
    {
        const Raised saving(m_saving);
        written = SaveFromControls();
    }
    if (written || m_closeWhenDone)
        Close(true);
}

// The values the controls show, into the file; true once it holds them.
bool MyFrame::SaveFromControls()
{
    AwaitMsaaModes();
    SettingsFallbacks fallbacks;
    // With no display mode to offer, the display's current size is the
    // one mode known to work.
    const wxSize display = wxDisplay().GetGeometry().GetSize();
    fallbacks.screenMode = {static_cast<std::uint32_t>(std::max(display.GetWidth(), 0)),
                            static_cast<std::uint32_t>(std::max(display.GetHeight(), 0))};
    if (!ReadSettingsLeftUnread())
        return false;
    PutEngineSettings(m_settings, ValuesToSave(), fallbacks);
    return WriteSettings();
}

// Back to the values the window was built with; the file is untouched.
void MyFrame::OnReset(wxCommandEvent&)
{
    // Not under a save that is reading the controls, nor under a message.
    if (m_saving || m_telling)
        return;
    // Modes still on their way come with their first entry selected.
    m_storedMsaaApplies = false;
    SelectIndex(*m_screenModeChoice, DefaultScreenModeIndex());
    SelectIndex(*m_msaaChoice, 0);
    m_fullScreenCheck->SetValue(false);
    m_vsyncCheck->SetValue(false);
    m_viewDistanceSlider->SetValue(m_viewDistanceSlider->GetMax() / 2);
    m_mouseXSlider->SetValue(150);
    m_mouseYSlider->SetValue(150);
    m_anisoSlider->SetValue(0);
}

void MyFrame::OnCancel(wxCommandEvent&) { Close(true); }
