// The Windows program when the screen changes while it is open: Wine
// follows the X screen's mode (changed here with xrandr, on a display of
// the test's own) and tells the program's windows of it, as Windows does
// when a monitor is unplugged or the resolution lowered.
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::wstring Title = L"Skarvane Configurator";

// The X screen offers a mode of 1024 x 600 beside its own 1920 x 1080
// (xrandr on the host adds it to its one output).
bool OfferShortMode()
{
    return RunOnTheHost(L"/usr/bin/xrandr --newmode skarvane-1024x600 48.96 1024 1064 1168 1312 "
                        L"600 601 604 622 -hsync +vsync") &&
           RunOnTheHost(L"/usr/bin/xrandr --addmode screen skarvane-1024x600");
}

// The screen's resolution changed, as a game or the display settings do.
LONG ScreenMode(DWORD width, DWORD height)
{
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
}

// A key pressed on a control that has the keyboard's attention.
void Press(HWND control, WPARAM key)
{
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

// Waits, with a bound generous for a busy machine, until the window's
// frame holds; false when it never did.
bool FrameBecomes(HWND window, const std::function<bool(const RECT&)>& holds)
{
    for (int i = 0; i < 600; ++i) {
        if (holds(ScreenRect(window)))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string Described(const RECT& r)
{
    std::ostringstream out;
    out << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
    return out.str();
}

} // namespace

// 1920 x 1080 lowered to 1024 x 600 while the window is open: it takes the
// screen's height, wholly on screen, its panel scrolling beside the scroll
// bar; back at 1920 x 1080 it is 300 x 625 again. The player's choices stay
// through both and are what Save writes.
TEST(WindowsDisplayChange, ScreenLoweredWhileOpenFitsAndRaisedAgainGoesBack)
{
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "the screen's width";
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080) << "the screen's height";
    SeeDisplayPixels();
    const fs::path folder = NewFolder("skarvane-display-change");
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();
    const HWND panel = GetParent(ChildrenOfClass(window, L"ComboBox").at(0));
    ASSERT_TRUE(FrameBecomes(window, [](const RECT& r) {
        return r.right - r.left == 300 && r.bottom - r.top == 625;
    })) << Described(ScreenRect(window));

    // The player moves anisotropic filtering to its end, the view
    // distance to its start.
    const std::vector<HWND> trackbars = ChildrenOfClass(window, L"msctls_trackbar32");
    ASSERT_EQ(trackbars.size(), 4u);
    Press(trackbars[0], VK_END);
    Press(trackbars[1], VK_HOME);
    const std::vector<int> chosen{16, 1000, 150, 150};
    for (int i = 0; i < 100 && Positions(trackbars) != chosen; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(Positions(trackbars), chosen);

    ASSERT_TRUE(OfferShortMode()) << "xrandr could not be started";
    ASSERT_EQ(ScreenMode(1024, 600), DISP_CHANGE_SUCCESSFUL);
    long bar = 0;
    EXPECT_TRUE(FrameBecomes(window, [&](const RECT& r) {
        bar = ScrollBarWidth(panel);
        return bar > 0 && r.right - r.left == 300 + bar && r.bottom - r.top == 600 &&
               Inside(r, RECT{0, 0, 1024, 600});
    })) << Described(ScreenRect(window)) << ", scroll bar " << bar;
    EXPECT_EQ(Positions(trackbars), chosen);

    ASSERT_EQ(ScreenMode(1920, 1080), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(FrameBecomes(window, [&](const RECT& r) {
        return ScrollBarWidth(panel) == 0 && r.right - r.left == 300 && r.bottom - r.top == 625;
    })) << Described(ScreenRect(window)) << ", scroll bar " << ScrollBarWidth(panel);
    EXPECT_EQ(Positions(trackbars), chosen);

    Click(ChildWithText(window, L"Button", Wide("Сохранить")));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
    const std::string written = ReadBytes(folder / "SkarvaneEngine.info");
    EXPECT_NE(written.find("AnisoFiltration 16\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Far 1000\r\n"), std::string::npos) << written;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
