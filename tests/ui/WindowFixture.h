#pragma once

#include "tests/support/ScriptedPlatform.h"
#include "tests/ui/FrameInspector.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/weakref.h>

#include <memory>
#include <string>

// How much larger than standard the test command expects the window: the
// text scale on Linux, the display's DPI scale on Windows (1 = 96 dpi).
double ExpectedWindowScale();
// The display's own scale that the toolkit applies on top (GDK_SCALE).
double ExpectedDeviceScale();

// Whatever a title bar and borders leave of a window at this scale holds
// every control at its natural size, or scrolls to all of them when the
// window had to stop at the work area's edge.
void ExpectEveryControlWhole(FrameInspector& w, double scale);

// Each test gets a fresh working folder (the settings file is looked for
// there), a scripted graphics platform, and helpers to open the window
// and act on it through the toolkit's events.
class WindowTest : public testing::Test {
protected:
    // 800x600, 1024x768, 1920x1080; anti-aliasing: off, 2x, 4x, 4x
    // (Quality), 8x, 8x (Quality), from levels 1, 3 and 2.
    WindowTest();
    ~WindowTest() override;

    void WriteSettings(const std::string& text);
    void RemoveSettings();
    std::string ReadSettings() const; // with LF line ends
    bool SettingsExist() const;

    // The machine's own graphics platform instead of the scripted one.
    void UseSystemGraphics() { m_scope.reset(); }

    // Builds, places and shows the window as the program does.
    FrameInspector Open();
    // Lets the desktop place and size the window: handles its events until
    // the window's size has stayed the same for a while.
    void Settle();
    // Whether the window has been closed (it is destroyed when idle).
    bool Closed() const;
    // Lets the toolkit destroy a closed window now rather than at the end.
    void DestroyClosed();
    // Destroys the window now, whether closed or not.
    void DestroyWindow();

    // Each sends the control's event as the toolkit does and tells whether
    // a handler let it go on (called Skip on it).
    static bool Click(wxButton& button);
    static bool Select(wxChoice& choice, int index);
    static bool Tick(wxCheckBox& check, bool value);
    static bool ScrollEnd(wxSlider& slider, int value);

    testing_support::ScriptedPlatform platform;
    std::string folder;

private:
    std::unique_ptr<testing_support::PlatformScope> m_scope;
    std::string m_previousFolder;
    MyFrame* m_frame = nullptr;
    wxWeakRef<MyFrame> m_alive; // null once the toolkit has destroyed the frame
};

// Answers the error box that a failed save shows, keeping its message.
class ExpectErrorBox : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit ExpectErrorBox(wxString& message) : m_message(message) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_message = dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString& m_message;
};
