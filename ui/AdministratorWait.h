#pragma once

#include "settings/AdministratorSave.h"

#include <wx/timer.h>

#include <functional>
#include <memory>

class wxBusyInfo;
class wxFrame;

// Waits from the event loop, without holding it up, for the elevated copy
// that saves with administrator rights, however long it runs: meanwhile
// the window takes no input and says that it waits, with the busy cursor.
// `ended` is called once, from the event loop, when the copy has ended;
// the window is as before then. It must not destroy the wait itself.
class AdministratorWait : private wxTimer {
public:
    AdministratorWait(wxFrame& window, std::unique_ptr<AdministratorSaveRun> run,
                      std::function<void()> ended);
    ~AdministratorWait() override;

    AdministratorSaveRun& Run() { return *m_run; }

private:
    void Notify() override;
    void StopWaiting();

    wxFrame& m_window;
    std::unique_ptr<AdministratorSaveRun> m_run;
    std::function<void()> m_ended;
    std::unique_ptr<wxBusyInfo> m_note;
};
