// The window as a desktop shows it: its visible frame, the content area
// inside, the user's text scale. The test command runs these on a bare X
// display, at text scales 1.25, 1.5 and 2, under a window manager that
// draws title bars, and on a Wayland compositor.
#include "tests/ui/TitleBar.h"
#include "tests/ui/WindowFixture.h"

#include "app/Placement.h"
#include "app/PrimaryDisplay.h"
#include "app/WindowFrame.h"
#include "settings/SettingsFile.h"

#include <wx/app.h>
#include <wx/platinfo.h>
#include <wx/sizer.h>

#include <cstdio>
#include <cstdlib>

namespace {

const wxSize Standard(MyFrame::Width, MyFrame::Height);

// The text scale the test command set for this run.
double ExpectedTextScale()
{
    const char* scale = std::getenv("SKARVANE_TEST_TEXT_SCALE");
    return scale ? std::atof(scale) : 1.0;
}

wxSize ExpectedSize()
{
    return ScaledWindowSize(Standard, ExpectedTextScale(), PrimaryWorkArea().GetSize());
}

std::string Describe(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

} // namespace

TEST_F(WindowTest, VisibleFrameHasTheStandardSizeGrownWithTheTextScale)
{
    FrameInspector w = Open();
    Settle();
    const double scale = ExpectedTextScale();
    EXPECT_NEAR(TextScale(), scale, 0.01);
    const wxSize expected = ExpectedSize();
    EXPECT_EQ(VisibleFrameSize(w.f), expected);
    // In proportion, unless the work area stopped it.
    const wxSize room = PrimaryWorkArea().GetSize();
    if (Standard.GetWidth() * scale <= room.GetWidth()) {
        EXPECT_NEAR(expected.GetWidth(), Standard.GetWidth() * scale, 0.5);
    }
    if (Standard.GetHeight() * scale <= room.GetHeight()) {
        EXPECT_NEAR(expected.GetHeight(), Standard.GetHeight() * scale, 0.5);
    } else {
        EXPECT_EQ(expected.GetHeight(), std::max(room.GetHeight(), Standard.GetHeight()));
    }
}

// Whatever a title bar and borders leave of the window holds every
// control at its natural size, or scrolls when the window had to stop at
// the work area's edge.
TEST_F(WindowTest, ContentAreaHoldsEveryControlAtItsNaturalSize)
{
    FrameInspector w = Open();
    Settle();
    const wxSize needed = w.panel().GetSizer()->GetMinSize();
    const wxSize client = w.panel().GetClientSize();
    EXPECT_LE(needed.GetWidth(), client.GetWidth());
    const bool scrolls = needed.GetHeight() > client.GetHeight();
    if (scrolls) {
        // Only a window stopped by the work area may scroll, and then all
        // of its content can be scrolled to.
        EXPECT_LT(ExpectedSize().GetHeight(), std::lround(Standard.GetHeight() * ExpectedTextScale()));
        EXPECT_GE(w.panel().GetVirtualSize().GetHeight(), needed.GetHeight());
    }
    const wxRect area(w.panel().GetClientSize());
    // wxMSW draws a labelled slider's numbers as separate windows around
    // the track and reports a rectangle that is not what it draws.
    const bool labelsApart = wxPlatformInfo::Get().GetOperatingSystemId() & wxOS_WINDOWS;
    for (wxWindow* child : w.panel().GetChildren()) {
        if (labelsApart && child == &w.aniso())
            continue;
        const wxString what =
            wxString(child->GetClassInfo()->GetClassName()) + " \"" + child->GetLabel() + "\"";
        if (!scrolls) {
            EXPECT_TRUE(area.Contains(child->GetRect()))
                << what << " at " << Describe(child->GetRect()) << " outside "
                << Describe(area);
        }
        EXPECT_GE(child->GetSize().GetWidth(), child->GetBestSize().GetWidth() * 9 / 10) << what;
        EXPECT_GE(child->GetSize().GetHeight(), child->GetBestSize().GetHeight()) << what;
    }
    // And the panel fills the frame's content area.
    EXPECT_EQ(w.panel().GetSize(), w.f.GetClientSize());
}

// A fixed-size window has nothing to maximize: a title bar drawn by the
// program's toolkit offers no maximize, and where a window manager is
// asked anyway, the window keeps its size.
TEST_F(WindowTest, MaximizeIsNotOfferedAndChangesNothing)
{
    FrameInspector w = Open();
    Settle();
    EXPECT_FALSE(TitleBarOffersMaximize(w.f));
    if (TitleBarIsDrawnByTheProgram(w.f))
        GTEST_SKIP() << "a maximize the program asks for itself reaches the compositor "
                        "unchecked; nothing in the program asks for one";
    const wxSize before = VisibleFrameSize(w.f);
    w.f.Maximize(true);
    Settle();
    EXPECT_EQ(VisibleFrameSize(w.f), before);
    w.f.Maximize(false);
    Settle();
    EXPECT_EQ(VisibleFrameSize(w.f), before);
    EXPECT_TRUE(w.f.IsShown());
}

TEST_F(WindowTest, WindowKeepsItsSizeWhenAResizeIsAsked)
{
    FrameInspector w = Open();
    Settle();
    const wxSize expected = ExpectedSize();
    for (const wxSize& asked : {wxSize(400, 700), wxSize(200, 300), wxSize(300, 800)}) {
        w.f.SetSize(asked);
        Settle();
        EXPECT_EQ(VisibleFrameSize(w.f), expected);
    }
    EXPECT_EQ(w.f.GetMinSize(), w.f.GetMaxSize());
}

// On a Wayland desktop with no X display at all, the display modes cannot
// be listed; the window still opens, and Save stores the display's size.
TEST_F(WindowTest, PureWaylandOpensAndSaveWritesTheDisplaySize)
{
    const char* display = std::getenv("SKARVANE_TEST_DISPLAY_SIZE");
    if (std::getenv("DISPLAY") || !std::getenv("WAYLAND_DISPLAY") || !display)
        GTEST_SKIP() << "needs a Wayland compositor and no X display (the test command runs "
                        "this under tests/desktops/with-weston)";
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(display, "%dx%d", &width, &height), 2);
    UseSystemGraphics();
    FrameInspector w = Open();
    Settle();
    EXPECT_TRUE(w.f.IsShown());
    EXPECT_EQ(w.screenMode().GetCount(), 0u);
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Video.Mode.Width"), width);
    EXPECT_EQ(saved.get<int>("Video.Mode.Height"), height);
}
