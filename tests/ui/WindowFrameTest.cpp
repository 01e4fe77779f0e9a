// The window as a desktop shows it: its visible frame, the content area
// inside, the user's text scale. The test command runs these on a bare X
// display, at text scales 1.25, 1.5 and 2 and at display scale 2, under a
// window manager that draws title bars, on a Wayland compositor, and under
// Wine at 96, 120, 144 and 192 dpi.
#include "tests/ui/TitleBar.h"
#include "tests/ui/WindowFixture.h"

#include "app/Placement.h"
#include "app/PrimaryDisplay.h"
#include "app/WindowFrame.h"
#include "res/Artwork.h"
#include "res/Logo.h"
#include "settings/SettingsFile.h"

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const wxSize Standard(MyFrame::Width, MyFrame::Height);

// Wider by the panel's scroll bar where the work area stopped it.
wxSize ExpectedSize(FrameInspector& w)
{
    return ScaledWindowSize(Standard, ExpectedWindowScale(), PrimaryWorkArea().GetSize(),
                            ScrollBarRoom(w.panel()));
}

// The same picture: the same pixels where either is opaque.
bool SamePicture(const wxImage& shown, const wxImage& drawn)
{
    if (shown.GetSize() != drawn.GetSize())
        return false;
    for (int y = 0; y < drawn.GetHeight(); ++y) {
        for (int x = 0; x < drawn.GetWidth(); ++x) {
            const bool clear = drawn.IsTransparent(x, y);
            if (shown.IsTransparent(x, y) != clear)
                return false;
            if (!clear && (shown.GetRed(x, y) != drawn.GetRed(x, y) ||
                           shown.GetGreen(x, y) != drawn.GetGreen(x, y) ||
                           shown.GetBlue(x, y) != drawn.GetBlue(x, y)))
                return false;
        }
    }
    return true;
}

} // namespace

TEST_F(WindowTest, VisibleFrameHasTheStandardSizeGrownWithTheTextScale)
{
    FrameInspector w = Open();
    Settle();
    const double scale = ExpectedWindowScale();
    EXPECT_NEAR(WindowScale(w.f), scale, 0.01);
    const wxSize expected = ExpectedSize(w);
    EXPECT_EQ(VisibleFrameSize(w.f), expected);
    const wxSize room = PrimaryWorkArea().GetSize();
    // In proportion, unless the work area stopped it; wider by the panel's
    // scroll bar where it stopped its height.
    const bool stopped = Standard.GetHeight() * scale > room.GetHeight();
    const int bar = stopped ? ScrollBarRoom(w.panel()) : 0;
    if (Standard.GetWidth() * scale + bar <= room.GetWidth()) {
        EXPECT_NEAR(expected.GetWidth(), Standard.GetWidth() * scale + bar, 0.5);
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
    ExpectEveryControlWhole(w, ExpectedWindowScale());
}

// The logo grows with the window, and its pixels are those of the drawing
// made for the display's scale where there is one: not a smaller drawing
// blown up.
TEST_F(WindowTest, LogoGrowsWithTheWindowFromItsDrawings)
{
    FrameInspector w = Open();
    Settle();
    EXPECT_EQ(w.logo().GetSize(), LogoSize(ExpectedWindowScale()));
    const wxBitmap shown = w.logo().GetBitmap();
    const double pixels = ExpectedWindowScale() * ExpectedDeviceScale();
    EXPECT_EQ(shown.GetSize(), LogoSize(pixels));
    for (int percent : {100, 150, 200}) {
        if (std::abs(pixels - percent / 100.0) < 0.01) {
            EXPECT_TRUE(SamePicture(shown.ConvertToImage(), LogoDrawing(percent)))
                << "not the drawing for " << percent << " %";
        }
    }
}

// The logo's drawings as the program reads them hold the pixels of its
// bitmap files as the toolkit's own reader takes them.
TEST(LogoDrawing, HoldsItsBitmapFilesPixels)
{
    wxInitAllImageHandlers();
    const std::pair<int, const char*> drawings[] = {
        {100, "logo.bmp"}, {150, "logo-150.bmp"}, {200, "logo-200.bmp"}};
    for (const auto& [percent, file] : drawings) {
        wxImage stored(wxString(SKARVANE_ARTWORK_DIR "/") + file, wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(stored.IsOk()) << file;
        stored.SetMaskColour(192, 192, 192);
        EXPECT_TRUE(SamePicture(LogoDrawing(percent), stored)) << file;
    }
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
    const wxSize expected = ExpectedSize(w);
    for (const wxSize& asked : {wxSize(400, 700), wxSize(200, 300), wxSize(300, 800)}) {
        w.f.SetSize(asked);
        Settle();
        EXPECT_EQ(VisibleFrameSize(w.f), expected);
    }
    EXPECT_EQ(w.f.GetMinSize(), w.f.GetMaxSize());
}

// The window on the machine's own display system.
class DisplaySystemTest : public WindowTest {
protected:
    // The display's size the test command gives the test, or false.
    static bool TestDisplaySize(int& width, int& height)
    {
        const char* size = std::getenv("SKARVANE_TEST_DISPLAY_SIZE");
        return size && std::sscanf(size, "%dx%d", &width, &height) == 2;
    }

    // The window opens with the display's size selected in its list of
    // modes, and Save writes that size.
    void ExpectTheDisplaySizeSelectedAndSaved(FrameInspector& w, int width, int height)
    {
        EXPECT_TRUE(w.f.IsShown());
        EXPECT_EQ(w.screenMode().GetStringSelection(), wxString::Format("%dx%d", width, height));
        Click(w.save());
        ASSERT_TRUE(Closed());
        SettingsTree saved;
        ReadSettingsFile("SkarvaneEngine.info", saved);
        EXPECT_EQ(saved.get<int>("Video.Mode.Width"), width);
        EXPECT_EQ(saved.get<int>("Video.Mode.Height"), height);
    }
};

// On a Wayland desktop with no X display at all, the list holds the modes
// the compositor advertises for its output, the one it shows now selected
// (under weston and KWin the test command runs this with its output's
// size), and Save writes that one.
TEST_F(DisplaySystemTest, PureWaylandListsTheOutputsModesAndSaveWritesTheCurrentOne)
{
    int width = 0, height = 0;
    if (std::getenv("DISPLAY") || !std::getenv("WAYLAND_DISPLAY") || !TestDisplaySize(width, height))
        GTEST_SKIP() << "needs a Wayland compositor and no X display (the test command runs "
                        "this under tests/desktops/with-weston)";
    UseSystemGraphics();
    FrameInspector w = Open();
    Settle();
    EXPECT_GE(w.screenMode().GetCount(), 1u);
    ExpectTheDisplaySizeSelectedAndSaved(w, width, height);
}

// Where nothing lists the display's modes (here an X server without
// RandR), the list holds the display's size alone, which Save writes.
TEST_F(DisplaySystemTest, WithNoModesListedTheDisplaysSizeIsTheOneEntry)
{
    int width = 0, height = 0;
    if (!std::getenv("SKARVANE_TEST_NO_RANDR") || !TestDisplaySize(width, height))
        GTEST_SKIP() << "needs an X server without RandR (the test command runs this as "
                        "window_without_randr)";
    UseSystemGraphics();
    FrameInspector w = Open();
    EXPECT_EQ(w.screenMode().GetCount(), 1u);
    ExpectTheDisplaySizeSelectedAndSaved(w, width, height);
}
