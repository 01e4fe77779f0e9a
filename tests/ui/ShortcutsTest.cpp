// Keyboard and mouse as the user's desktop delivers them (the toolkit's
// input simulator: XTest on X11, SendInput on Windows).
#include "tests/ui/WindowFixture.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

namespace {

void Pump()
{
    for (int i = 0; i < 15; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ClickAt(wxWindow& window, const wxPoint& point)
{
    wxUIActionSimulator input;
    input.MouseMove(window.ClientToScreen(point));
    Pump();
    input.MouseClick();
    Pump();
}

// Keys go to the focused control of the active window; on a display
// without a window manager, that is the window under the pointer.
void FocusOn(wxWindow& control)
{
    wxTopLevelWindow* window = static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&control));
    window->Raise();
    wxUIActionSimulator().MouseMove(window->GetScreenRect().GetTopLeft() + wxPoint(20, 20));
    Pump();
    control.SetFocus();
    Pump();
}

} // namespace

TEST_F(WindowTest, EscapeCancelsWithoutWriting)
{
    const std::string original = "Video { Mode { Width 800\n Height 600 } }\n";
    WriteSettings(original);
    FrameInspector w = Open();
    Settle();
    Tick(w.fullScreen(), true);
    FocusOn(w.vsync());
    wxUIActionSimulator().Char(WXK_ESCAPE);
    Pump();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(ReadSettings(), original);
}

TEST_F(WindowTest, OtherKeysDoNotClose)
{
    FrameInspector w = Open();
    Settle();
    FocusOn(w.vsync());
    wxUIActionSimulator().Char(' '); // toggles the focused check box
    wxUIActionSimulator().Char(WXK_ESCAPE, wxMOD_SHIFT);
    Pump();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(w.vsync().GetValue());
}

// The text is on the left of each check box, the box on the right.
TEST_F(WindowTest, ClickOnACheckBoxTextTogglesItOnce)
{
    FrameInspector w = Open();
    Settle();
    for (wxCheckBox* check : {&w.fullScreen(), &w.vsync()}) {
        SCOPED_TRACE(std::string(check->GetLabel().utf8_str()));
        const wxSize size = check->GetClientSize();
        const wxPoint text(8, size.GetHeight() / 2);
        const wxPoint box(size.GetWidth() - 8, size.GetHeight() / 2);
        ClickAt(*check, text);
        EXPECT_TRUE(check->GetValue());
        ClickAt(*check, text);
        EXPECT_FALSE(check->GetValue());
        ClickAt(*check, box);
        EXPECT_TRUE(check->GetValue());
        ClickAt(*check, box);
        EXPECT_FALSE(check->GetValue());
    }
    EXPECT_FALSE(SettingsExist());
}
