/*
 * The constructor disables the frame and starts a timer whose ticks poll the run; once it has
 * ended, the frame is restored before the callback runs.
 */
#include "ui/AdministratorWait.h"

#include "res/Texts.h"
#include "ui/UiText.h"

#include <wx/busyinfo.h>
#include <wx/frame.h>
#include <wx/utils.h>

AdministratorWait::AdministratorWait(wxFrame& window, std::unique_ptr<AdministratorSaveRun> run,
                                     std::function<void()> ended)
    : m_window(window)
    , m_run(std::move(run))
    , m_ended(std::move(ended))
{
    m_window.Disable();
    wxBeginBusyCursor();
    m_note = std::make_unique<wxBusyInfo>(
        wxBusyInfoFlags().Parent(&m_window).Label(UiText(texts::WaitingForAdministratorSave)));
    // A look five times a second: the copy's end is told at once, and the
    // window stays responsive meanwhile.
    Start(200);
}

AdministratorWait::~AdministratorWait() { StopWaiting(); }

void AdministratorWait::StopWaiting()
{
    // The note doubles as the waiting flag, so the destructor, coming after Notify, does not end
    // the busy cursor twice.
    if (!m_note)
        return;
    Stop();
    m_note.reset();
    wxEndBusyCursor();
    m_window.Enable();
}

void AdministratorWait::Notify()
{
    if (!m_note || !m_run->Ended())
        return;
    StopWaiting();
    const auto ended = std::move(m_ended);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    m_ended = nullptr;
    if (ended)
        ended();
}
