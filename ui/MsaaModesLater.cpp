#include "ui/MyFrame.h"

#include "caps/GraphicsPlatform.h"
#include "caps/MsaaModes.h"
#include "ui/DeviceAnswer.h"

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/utils.h>

// The anti-aliasing modes come from the graphics platform, which on Linux
// asks the drivers in a child process started with the program; loading
// them takes about as long as building the window, far longer on a first
// start after boot, and on two cores it would slow the window down. So the
// window comes first: the platform is told once it is on screen (or after
// at most two seconds, see FirstFrame.cpp), and until
// the modes come the list is empty and cannot be used; it is filled from
// the event loop the moment they do. Only Save waits for them, since it
// writes the mode the list shows.

void MyFrame::WaitForMsaaModes()
{
    if (!m_msaaPending)
        return;
    m_msaaChoice->Disable();
    m_msaaWatch = DeviceAnswerWatch::Start([this] { OnMsaaModesAnswered(); });
    // The platform's bound for its answer starts as it is told: watched
    // afresh from then on.
    AfterFirstFrame([this] {
        caps::ActiveGraphicsPlatform().WindowShown();
        if (m_msaaPending)
            m_msaaWatch = DeviceAnswerWatch::Start([this] { OnMsaaModesAnswered(); });
    });
}

// The list the window would have been built with, and in it the stored
// choice by the rule of loading, unless Reset has been pressed since.
void MyFrame::OnMsaaModesAnswered()
{
    if (!m_msaaPending)
        return;
    ProbeMultisampleModes();
    m_msaaPending = false;
    FillMsaaChoice();
    SelectStoredMsaaIfLoaded();
    // The list was empty when the window noted what it showed at start:
    // what it shows now is what the player has not chosen.
    if (m_shownAtLoad)
        m_shownAtLoad->multisample = SettingsFromControls().multisample;
    m_msaaChoice->Enable();
    m_panel->Layout();
}

// Within the platform's bound for the answer: a driver that hangs leaves
// the list empty, as when the window waited for it while being built.
void MyFrame::AwaitMsaaModes()
{
    if (!m_msaaPending)
        return;
    wxBusyCursor busy;
    m_msaaWatch.reset();
    OnMsaaModesAnswered();
}
