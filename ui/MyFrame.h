#pragma once

#include "settings/SettingsFile.h"
#include "ui/WindowLayout.h"

#include <wx/frame.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdministratorWait;
class DeviceAnswerWatch;
class WheelToPanel;
class wxTimer;
class wxTimerEvent;

// The configurator's one window: the engine's options, each under its
// label, and the Save, Reset and Cancel buttons.
class MyFrame : public wxFrame, private WindowControls {
public:
    static constexpr int Width = 300;
    static constexpr int Height = 625;

    explicit MyFrame(const wxString& title);
    ~MyFrame() override;

    virtual void OnScreenModeChanged(wxCommandEvent& event);
    virtual void OnFullScreenClicked(wxCommandEvent& event);
    virtual void OnVSyncClicked(wxCommandEvent& event);
    virtual void OnMsaaChanged(wxCommandEvent& event);
    virtual void OnViewDistanceScroll(wxScrollEvent& event);
    virtual void OnMouseXScroll(wxScrollEvent& event);
    virtual void OnMouseYScroll(wxScrollEvent& event);
    virtual void OnSave(wxCommandEvent& event);
    virtual void OnReset(wxCommandEvent& event);
    virtual void OnCancel(wxCommandEvent& event);

private:
    friend struct FrameInspector; // tests look at the controls
    struct ProgramContent;

    void CreateControls();
    void NameControlsForScreenReaders();
    void FillScreenModeChoice();
    void FillMsaaChoice();
    void WaitForMsaaModes();
    void OnMsaaModesAnswered();
    void AwaitMsaaModes();
    void LoadSettingsIntoControls();
    void TellOfCopies(const char* message, const std::vector<std::string>& copies);
    void ApplySettingsToControls();
    void SelectStoredMsaa();
    void SelectStoredMsaaIfLoaded();
    struct Connection {
        wxEvtHandler* control;
        wxEventType type;
        wxObjectEventFunction handler;
    };
    std::vector<Connection> Connections() const;
    void ConnectHandlers();
    void DisconnectHandlers();
    void ConnectShortcuts();
    void DisconnectShortcuts();
    void OnCharHook(wxKeyEvent& event);
    void OnCheckPressed(wxMouseEvent& event);
    void OnCheckReleased(wxMouseEvent& event);
    void PassWheelToPanel();
    bool WheelScrollsPanel(bool focusGiven) const;
    EngineSettings SettingsFromControls() const;
    bool SaveFromControls();
    bool WriteSettings();
    bool ReadSettingsLeftUnread();
    EngineSettings ValuesToSave();
    struct ControlPositions {
        int anisotropy, screenMode, msaa, viewDistance, mouseX, mouseY;
        bool fullScreen, vsync;
    };
    ControlPositions PositionsOfControls() const;
    void PutControlsAt(const ControlPositions& positions);
    void OnAdministratorSaveEnded();
    void OnCloseWindow(wxCloseEvent& event);
    int Tell(const wxString& text, long style);
    void AfterFirstFrame(std::function<void()> work);
    void WatchForFirstFrame();
    void StopWatchingForFirstFrame();
    void OnPanelPaint(wxPaintEvent& event);
    void OnFirstFrameLate(wxTimerEvent& event);
    void RunAfterFirstFrame();

    SettingsTree m_settings;
    // The folder the settings file is in, as it was when the window
    // opened: the one named to the player even if it is removed meanwhile.
    const wxString m_workingFolder;
    // The file was there but could not be read whole at start (another
    // program held it, a read error), or a cut-off save's copy was left
    // (the file busy, not writable, an I/O error: it may be a mix of two
    // texts): Save settles any copy and reads the file again first, so
    // that it keeps what the file holds, or writes nothing.
    bool m_settingsUnread = false;
    // Copies a start set aside while the file did not parse: the file may
    // be a mix the start could not tell for one, so Save writes nothing
    // until it parses again (or is gone) and names the copies.
    std::vector<std::string> m_copiesSetAside;
    // Then what the window showed once loaded, and whether Save has since
    // read the file again: the controls the player left as shown take the
    // file's values (see ValuesToSave()).
    std::optional<EngineSettings> m_shownAtLoad;
    bool m_readAgain = false;

    // The anti-aliasing modes, while the platform's answer is on its way
    // (see MsaaModesLater.cpp): whether loading the settings came as far
    // as their step, so that the stored choice is selected once they come.
    bool m_msaaPending = false;
    bool m_storedMsaaApplies = false;
    std::unique_ptr<DeviceAnswerWatch> m_msaaWatch;

    // A save with administrator rights while its elevated copy runs; Save
    // does nothing meanwhile.
    std::unique_ptr<AdministratorWait> m_administratorWait;
    // Save is running: it may wait a few seconds for another program to
    // let go of the file, while the window keeps drawing.
    bool m_saving = false;
    // One of the window's messages shows (see Tell()).
    bool m_telling = false;
    // A close that could not be refused came during a save or a message:
    // done once the save has told how it went, or the message is answered.
    bool m_closeWhenDone = false;
    // Turns of the wheel over a list or slider that the panel takes instead.
    std::unique_ptr<WheelToPanel> m_wheelToPanel;

    // Work waiting for the window's first frame (FirstFrame.cpp).
    bool m_firstFrameDrawn = false;
    std::vector<std::function<void()>> m_afterFirstFrame;
    std::unique_ptr<wxTimer> m_firstFrameLimit;

    // A click on a check box's text: the box and its state when pressed.
    wxCheckBox* m_pressedCheck = nullptr;
    bool m_pressedCheckValue = false;
};
