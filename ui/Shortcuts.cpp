#include "ui/MyFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>

// What users of a small settings window expect beyond its controls:
// Escape cancels, and a click on a check box's text toggles it.
void MyFrame::ConnectShortcuts()
{
    Connect(wxEVT_CHAR_HOOK, wxKeyEventHandler(MyFrame::OnCharHook));
    for (wxCheckBox* check : {m_fullScreenCheck, m_vsyncCheck}) {
        check->Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(MyFrame::OnCheckPressed), nullptr,
                       this);
        check->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(MyFrame::OnCheckReleased), nullptr,
                       this);
    }
}

void MyFrame::DisconnectShortcuts()
{
    Disconnect(wxEVT_CHAR_HOOK, wxKeyEventHandler(MyFrame::OnCharHook));
    for (wxCheckBox* check : {m_fullScreenCheck, m_vsyncCheck}) {
        check->Disconnect(wxEVT_LEFT_DOWN, wxMouseEventHandler(MyFrame::OnCheckPressed),
                          nullptr, this);
        check->Disconnect(wxEVT_LEFT_UP, wxMouseEventHandler(MyFrame::OnCheckReleased),
                          nullptr, this);
    }
}

// Escape is the Cancel button; every other key goes on as before.
void MyFrame::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, m_cancelButton->GetId());
    click.SetEventObject(m_cancelButton);
    m_cancelButton->HandleWindowEvent(click);
}

void MyFrame::OnCheckPressed(wxMouseEvent& event)
{
    m_pressedCheck = static_cast<wxCheckBox*>(event.GetEventObject());
    m_pressedCheckValue = m_pressedCheck->GetValue();
    event.Skip();
}

// A check box whose text is on the left is, on GTK, a box and a separate
// text, and a click on the text toggles nothing by itself. Where the
// control toggles on its own (Windows), it has done so by the time this
// looks again, and nothing more happens.
void MyFrame::OnCheckReleased(wxMouseEvent& event)
{
    auto* check = static_cast<wxCheckBox*>(event.GetEventObject());
    const bool clicked = check == m_pressedCheck &&
                         wxRect(check->GetClientSize()).Contains(event.GetPosition());
    const bool before = m_pressedCheckValue;
    m_pressedCheck = nullptr;
    event.Skip();
    if (!clicked)
        return;
    CallAfter([this, check, before] {
        if (check->GetValue() != before)
            return;
        check->SetFocus();
        check->SetValue(!before);
        wxCommandEvent click(wxEVT_COMMAND_CHECKBOX_CLICKED, check->GetId());
        click.SetEventObject(check);
        click.SetInt(check->GetValue() ? 1 : 0);
        check->HandleWindowEvent(click);
    });
}
