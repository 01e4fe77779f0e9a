#include "ui/MyFrame.h"

#include "ui/Raised.h"

#include "res/Texts.h"
#include "settings/AdministratorSave.h"
#include "settings/InterruptedSave.h"
#include "settings/RetiredCopies.h"
#include "ui/AdministratorWait.h"
#include "ui/UiText.h"

#include <boost/property_tree/exceptions.hpp>

#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

// What the user reads when the settings file cannot be written: which
// file, why in the system's own words, and that Save can be tried again.
// The file's folder is the one the window opened in, even if it has gone
// since (then no folder is current for the toolkit to ask for).
wxString SaveFailureText(const SettingsWriteError& error, const wxString& folder)
{
    wxFileName file(UiText(error.filename()));
    file.MakeAbsolute(folder);
    wxString reason;
    switch (error.kind()) {
    case SettingsWriteError::Kind::NotAFile:
        reason = UiText(texts::SaveNotAFile);
        break;
    case SettingsWriteError::Kind::CannotOpen:
        reason = wxString::Format(UiText(texts::SaveCannotOpen),
                                  SystemErrorText(error.systemError()));
        break;
    case SettingsWriteError::Kind::WriteFailed:
        reason = wxString::Format(UiText(texts::SaveWriteFailed),
                                  SystemErrorText(error.systemError())) +
                 " " + UiText(texts::SaveFileUnchanged);
        break;
    case SettingsWriteError::Kind::Busy:
        reason = UiText(texts::SaveFileBusy);
        break;
    case SettingsWriteError::Kind::WriteFailedCopyKept:
        reason = wxString::Format(UiText(texts::SaveWriteFailed),
                                  SystemErrorText(error.systemError())) +
                 "\n\n" + wxString::Format(UiText(texts::SaveCopyKept), UiPath(error.keptCopy()));
        break;
    }
    return wxString::Format(UiText(texts::SaveFailed), file.GetFullPath()) + "\n\n" + reason +
           "\n\n" + UiText(texts::SaveCanBeRetried);
}

} // namespace

// Writes the settings file. Where the engine's folder lets only an
// administrator write (Windows' "Program Files"), the player is asked
// whether to save with administrator rights. False, the player told why,
// when nothing was saved; the window then keeps the choices made. False
// too while the copy with administrator rights saves: the window waits
// for it, and its end closes the window or tells why it did not save.
bool MyFrame::WriteSettings()
{
    try {
        WriteSettingsFile(SettingsFileName, m_settings);
        return true;
    } catch (const SettingsWriteError& error) {
        if (!AdministratorCouldSave(error)) {
            Tell(SaveFailureText(error, m_workingFolder), wxOK | wxICON_ERROR);
            return false;
        }
    }
    const wxString question =
        wxString::Format(UiText(texts::AdministratorSaveQuestion), m_workingFolder);
    if (Tell(question, wxYES_NO | wxICON_QUESTION) == wxYES) {
        try {
            if (auto run = StartAdministratorSave(m_settings, GetHandle())) {
                m_administratorWait = std::make_unique<AdministratorWait>(
                    *this, std::move(run), [this] { CallAfter(&MyFrame::OnAdministratorSaveEnded); });
                return false;
            }
        } catch (const SettingsWriteError& error) {
            Tell(SaveFailureText(error, m_workingFolder), wxOK | wxICON_ERROR);
            return false;
        }
    }
    Tell(UiText(texts::NothingSaved), wxOK | wxICON_INFORMATION);
    return false;
}

// A file that could not be read whole at start is read again before Save
// puts the window's values into the tree: a save from the empty tree
// would drop every key the file holds. A file that reads whole but does
// not parse is damaged, and Save replaces it as it would have then. A
// cut-off save's copy left at start is settled first. False, the player
// told, when the file still cannot be read whole or the copy still waits.
bool MyFrame::ReadSettingsLeftUnread()
{
    if (!m_settingsUnread)
        return true;
    // The file was held at start, maybe by a save in place then writing
    // it (whose copy the start could not see while that save held it):
    // any copy is settled before the file is read again, so a save cut off
    // since is undone rather than its mix taken for the file's text.
    const InterruptedSave again = RecoverInterruptedSave(SettingsFileName);
    bool unread = !again.copiesWaitingForFile.empty() || !again.copiesNotAppliedYet.empty() ||
                  !again.copiesNeedingRights.empty();
    try {
        if (!unread)
            ReadSettingsFile(SettingsFileName, m_settings);
    } catch (const SettingsReadIncomplete&) {
        unread = true;
    } catch (const boost::property_tree::file_parser_error&) {
        // Still not parsing beside a copy set aside: the copy may hold what
        // a save from the empty tree would drop. A file gone is no loss.
        unread = !m_copiesSetAside.empty() && SettingsFileAvailable(SettingsFileName);
    }
    if (unread) {
        wxFileName file(UiText(SettingsFileName));
        file.MakeAbsolute();
        wxString why = UiText(texts::SaveFileUnread);
        if (!m_copiesSetAside.empty()) {
            wxString places;
            for (const std::string& copy : m_copiesSetAside)
                places += (places.empty() ? "" : "\n") + UiPath(copy);
            why = wxString::Format(UiText(texts::SaveFileDamagedCopySetAside), places);
        }
        Tell(wxString::Format(UiText(texts::SaveFailed), file.GetFullPath()) + "\n\n" + why +
                 "\n\n" + UiText(texts::SaveCanBeRetried),
             wxOK | wxICON_ERROR);
        return false;
    }
    m_copiesSetAside.clear();
    m_readAgain = true;
    m_settingsUnread = false;
    return true;
}

// The window's values, except where the file was read again, not having
// been read whole at start: a control the player left as the window
// showed it then (the built-in value where the file was held or did not
// parse, or a cut-off mix) takes what the file holds now, so Save keeps
// the player's earlier values there. The controls then show what Save
// writes: should it fail, the window still holds the player's choices.
EngineSettings MyFrame::ValuesToSave()
{
    EngineSettings values = SettingsFromControls();
    if (!m_readAgain || !m_shownAtLoad)
        return values;
    m_readAgain = false;
    const EngineSettings shown = *m_shownAtLoad;
    const ControlPositions players = PositionsOfControls();
    try {
        ApplySettingsToControls();
    } catch (const boost::property_tree::ptree_error&) {
    }
    const EngineSettings inFile = SettingsFromControls();
    ControlPositions positions = PositionsOfControls();
    const auto take = [](auto& value, const auto& atLoad, const auto& fromFile, int& position,
                         int playersPosition) {
        if (value == atLoad)
            value = fromFile;
        else
            position = playersPosition;
    };
    const auto takeBox = [](bool& value, bool atLoad, bool fromFile, bool& position) {
        if (value == atLoad)
            value = fromFile;
        else
            position = value;
    };
    take(values.anisotropy, shown.anisotropy, inFile.anisotropy, positions.anisotropy,
         players.anisotropy);
    take(values.screenMode, shown.screenMode, inFile.screenMode, positions.screenMode,
         players.screenMode);
    takeBox(values.fullScreen, shown.fullScreen, inFile.fullScreen, positions.fullScreen);
    takeBox(values.vsync, shown.vsync, inFile.vsync, positions.vsync);
    take(values.multisample, shown.multisample, inFile.multisample, positions.msaa, players.msaa);
    take(values.viewDistance, shown.viewDistance, inFile.viewDistance, positions.viewDistance,
         players.viewDistance);
    take(values.mouseSensitivityX, shown.mouseSensitivityX, inFile.mouseSensitivityX,
         positions.mouseX, players.mouseX);
    take(values.mouseSensitivityY, shown.mouseSensitivityY, inFile.mouseSensitivityY,
         positions.mouseY, players.mouseY);
    PutControlsAt(positions);
    return values;
}

void MyFrame::OnAdministratorSaveEnded()
{
    std::unique_ptr<AdministratorWait> wait = std::move(m_administratorWait);
    if (!wait)
        return;
    try {
        wait->Run().Outcome();
    } catch (const SettingsWriteError& error) {
        wait.reset(); // the hand-over goes
        Tell(SaveFailureText(error, m_workingFolder), wxOK | wxICON_ERROR);
        return;
    }
    wait.reset();
    // The file holds the player's latest choice now: a copy of an earlier
    // cut-off save of the player's own must not bring older values back.
    RetireCopiesOf(SettingsFileName);
    Close(true);
}

// While a save runs (the elevated copy's, or Save waiting for another
// program to let go of the file or telling how it went) or a message of
// the window's shows, a request to close the window is refused: the window
// would vanish under its message, or without telling how the save went.
// (The window still takes its frame's close button in Save's wait, and a
// screen reader's Cancel under a message.) A close that cannot be refused
// (Cancel, the session's end) comes once the save has told how it went
// and the message is answered, or waits for the elevated copy.
void MyFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (m_saving || m_telling) {
        if (event.CanVeto())
            event.Veto();
        else
            m_closeWhenDone = true;
        return;
    }
    if (m_administratorWait && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

// One of the window's messages, answered before the window goes on.
int MyFrame::Tell(const wxString& text, long style)
{
    int answer = 0;
    {
        const Raised telling(m_telling);
        answer = wxMessageBox(text, GetTitle(), style, this);
    }
    if (m_closeWhenDone && !m_saving && !m_telling)
        Close(true);
    return answer;
}
