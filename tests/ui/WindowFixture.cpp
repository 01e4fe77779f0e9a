/*
 * Gives each window test its own surroundings and drives the window without a user. The
 * constructor installs the scripted platform and moves the process into a new temporary folder;
 * Open then builds the frame there, and the helpers send events straight to its controls. Two
 * members track the frame: m_frame keeps its address, and m_alive turns null when the toolkit
 * deletes it, which is how a closed window is told from one never opened. Deletion waits for idle
 * processing, so the closing helpers run that themselves.
 */
#include "tests/ui/WindowFixture.h"

#include "tests/ui/TitleBar.h"

#include "app/Placement.h"
#include "app/PrimaryDisplay.h"

#include <wx/app.h>
#include <wx/platinfo.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// An unset variable means 1, the standard size. Text that does not start with a number comes out
// of atof as 0.
double ScaleFromEnvironment(const char* name)
{
    const char* scale = std::getenv(name);
    return scale ? std::atof(scale) : 1.0;
}
} // namespace

double ExpectedWindowScale() { return ScaleFromEnvironment("SKARVANE_TEST_TEXT_SCALE"); }
double ExpectedDeviceScale() { return ScaleFromEnvironment("SKARVANE_TEST_DEVICE_SCALE"); }

namespace {
// A rectangle at 10,20 that is 300 wide and 40 high reads "10,20 300x40".
std::string Describe(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}
} // namespace

// Compares the layout's minimum size with the room the panel really has. Width must fit in every
// case; only height may be made up for by scrolling. Call it once the window has settled, or it
// measures a passing size.
void ExpectEveryControlWhole(FrameInspector& w, double scale)
{
    const wxSize standard(MyFrame::Width, MyFrame::Height);
    const wxSize needed = w.panel().GetSizer()->GetMinSize();
    const wxSize client = w.panel().GetClientSize();
    EXPECT_LE(needed.GetWidth(), client.GetWidth());
    const bool scrolls = needed.GetHeight() > client.GetHeight();
    if (scrolls) {
        // Only a window stopped by the work area may scroll, and then all
        // of its content can be scrolled to.
        EXPECT_LT(ScaledWindowSize(standard, scale, PrimaryWorkArea().GetSize()).GetHeight(),
                  std::lround(standard.GetHeight() * scale));
        EXPECT_GE(w.panel().GetVirtualSize().GetHeight(), needed.GetHeight());
    }
    // This rectangle starts at 0,0, the same origin the children's positions are counted from.
    const wxRect area(w.panel().GetClientSize());
    // wxMSW draws a labelled slider's numbers as separate windows around
    // the track and reports a rectangle that is not what it draws.
    const bool labelsApart = wxPlatformInfo::Get().GetOperatingSystemId() & wxOS_WINDOWS;
    for (wxWindow* child : w.panel().GetChildren()) {
        if (labelsApart && child == &w.aniso())
            continue;
        const wxString what =
            wxString(child->GetClassInfo()->GetClassName()) + " \"" + child->GetLabel() + "\"";
        // In a scrolling panel a control may rightly lie below the visible area, so only its size
        // is checked.
        if (!scrolls) {
            EXPECT_TRUE(area.Contains(child->GetRect()))
                << what << " at " << Describe(child->GetRect()) << " outside "
                << Describe(area);
        }
        // A control may be up to a tenth narrower than its best width, so 180 is enough for 200,
        // but it may not lose any height.
        EXPECT_GE(child->GetSize().GetWidth(), child->GetBestSize().GetWidth() * 9 / 10) << what;
        EXPECT_GE(child->GetSize().GetHeight(), child->GetBestSize().GetHeight()) << what;
    }
    // And the panel fills the frame's content area.
    EXPECT_EQ(w.panel().GetSize(), w.f.GetClientSize());
}

namespace {
fs::path FreshFolder()
{
    std::random_device random;
    for (;;) {
        const fs::path folder =
            fs::temp_directory_path() / ("skarvane-window-" + std::to_string(random()));
        // A false result means the name is already taken, and another number is tried. Other
        // failures throw, so the loop cannot spin on a folder that cannot be written.
        if (fs::create_directory(folder))
            return folder;
    }
}
} // namespace

WindowTest::WindowTest()
{
    // Tests refer to these modes and levels by their index in the window's lists; changing them
    // here shifts the expected selections. In the levels, the first number is the sample count and
    // the second how many quality levels it has.
    platform.modes = std::vector<caps::DisplayMode>{{800, 600}, {1024, 768}, {1920, 1080}};
    platform.levels = {{2, 1}, {4, 3}, {8, 2}};
    m_scope = std::make_unique<testing_support::PlatformScope>(platform);

    folder = FreshFolder().string();
    // The current folder belongs to the whole process, so the old one is noted before the switch
    // and restored by the destructor.
    m_previousFolder = fs::current_path().string();
    fs::current_path(folder);
}

WindowTest::~WindowTest()
{
    // The window goes first, while the scripted platform is still installed. The process then
    // leaves the folder before deleting it, because Windows refuses to remove a current folder.
    // The error code keeps a failed removal from throwing out of a destructor.
    DestroyWindow();
    fs::current_path(m_previousFolder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void WindowTest::WriteSettings(const std::string& text)
{
    // Binary mode writes the bytes exactly as given. The stream is a temporary, so the file is
    // closed and complete when this statement ends.
    std::ofstream(fs::path(folder) / "SkarvaneEngine.info", std::ios::binary) << text;
}

void WindowTest::RemoveSettings() { fs::remove(fs::path(folder) / "SkarvaneEngine.info"); }

// A missing file reads as an empty string; SettingsExist tells the two apart.
std::string WindowTest::ReadSettings() const
{
    std::ifstream file(fs::path(folder) / "SkarvaneEngine.info", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Line ends as the platform writes them (CR LF on Windows) read as LF.
    std::string text = bytes.str();
    // Erasing the CR moves the LF to the same position, so the search goes on from there: "a\r\nb"
    // becomes "a\nb". A CR without an LF stays.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

bool WindowTest::SettingsExist() const
{
    return fs::exists(fs::path(folder) / "SkarvaneEngine.info");
}

FrameInspector WindowTest::Open()
{
    // A second Open overwrites this pointer, so an earlier frame must have been destroyed by then.
    m_frame = new MyFrame("Skarvane Configurator");
    m_alive = m_frame;
    ShowCentredFixed(*m_frame, wxSize(MyFrame::Width, MyFrame::Height));
    wxTheApp->ProcessIdle();
    return FrameInspector(*m_frame);
}

// Returns after 15 unchanged rounds in a row, at least 300 ms of pauses, or at the deadline.
// Running out of time is not reported as a failure; the checks that follow must notice it.
void WindowTest::Settle()
{
    using Clock = std::chrono::steady_clock;
    // Generous: a desktop on a busy machine may take seconds to answer.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    wxSize last;
    int same = 0;
    while (m_alive && same < 15 && Clock::now() < deadline) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The outer and client sizes are added so that a change of the borders alone also restarts
        // the count.
        const wxSize now = m_frame->GetSize() + m_frame->GetClientSize();
        // Under a window manager, only once it has framed the window.
        same = now == last && (!m_frame->IsShown() || FramedByTheDesktop(*m_frame)) ? same + 1 : 0;
        last = now;
    }
}

bool WindowTest::Closed() const
{
    // A frame already deleted and one still waiting for deletion both count as closed. The address
    // is only compared here, never followed.
    return m_frame && (!m_alive || wxTheApp->IsScheduledForDestruction(m_frame));
}

void WindowTest::DestroyClosed()
{
    if (Closed()) {
        wxTheApp->ProcessIdle();
        // With the pointer cleared, Closed answers false again, so a test has to ask before
        // calling this.
        m_frame = nullptr;
    }
}

void WindowTest::DestroyWindow()
{
    // A frame that is gone or already scheduled must not be destroyed a second time. Before any
    // Open the weak reference is null and nothing is destroyed.
    if (m_alive && !wxTheApp->IsScheduledForDestruction(m_frame))
        m_frame->Destroy();
    wxTheApp->ProcessIdle();
    m_frame = nullptr;
}

// The handlers run inside this call, so their effects can be checked as soon as it returns.
bool WindowTest::Click(wxButton& button)
{
    wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, button.GetId());
    event.SetEventObject(&button);
    button.HandleWindowEvent(event);
    return event.GetSkipped();
}

bool WindowTest::Select(wxChoice& choice, int index)
{
    // Setting the selection from code sends no event, so the handler would not run without the one
    // built below. The same holds for the tick and the slider value in the next helpers.
    choice.SetSelection(index);
    wxCommandEvent event(wxEVT_COMMAND_CHOICE_SELECTED, choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(index);
    choice.HandleWindowEvent(event);
    return event.GetSkipped();
}

bool WindowTest::Tick(wxCheckBox& check, bool value)
{
    check.SetValue(value);
    wxCommandEvent event(wxEVT_COMMAND_CHECKBOX_CLICKED, check.GetId());
    event.SetEventObject(&check);
    event.SetInt(value ? 1 : 0);
    check.HandleWindowEvent(event);
    return event.GetSkipped();
}

bool WindowTest::ScrollEnd(wxSlider& slider, int value)
{
    slider.SetValue(value);
    // This event type reports the finished move and not the steps of a drag. It carries the
    // requested value even where the slider has limited its own.
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider.GetId(), value, wxHORIZONTAL);
    event.SetEventObject(&slider);
    slider.HandleWindowEvent(event);
    return event.GetSkipped();
}
