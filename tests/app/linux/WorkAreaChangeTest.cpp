// The work area changed while the window is open, the screen staying as
// it is: a desktop's task bar appears and goes again.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"
#include "tests/app/linux/TaskBar.h"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdlib.h>

using namespace program_test;
using namespace std::chrono_literals;

namespace {

// The work area the window manager announces; empty without one.
std::vector<long> WorkArea(Display* display)
{
    return CardinalProperty(display, DefaultRootWindow(display), "_NET_WORKAREA");
}

std::string Described(const XRectangle& f)
{
    std::ostringstream out;
    out << f.x << "," << f.y << " " << f.width << "x" << f.height;
    return out.str();
}

} // namespace

// On a screen that just holds the window (the test command gives it
// 1024 x 640), a 40-pixel task bar leaves a 600-pixel work area: the frame,
// title bar included, takes that height inside it (its panel scrolls, at
// least as wide as before); the bar gone, the frame is 300 x 625 again.
TEST(WorkAreaChange, ATaskBarAppearingFitsTheWindowAndItsGoingGivesBackTheUsualSize)
{
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display || !HasWindowManager(display) ||
        HeightOfScreen(DefaultScreenOfDisplay(display)) != 640) {
        if (display)
            XCloseDisplay(display);
        GTEST_SKIP() << "run by the test command under tests/desktops/with-openbox on a "
                        "1024 x 640 screen";
    }
    char pattern[] = "/tmp/skarvane-work-area-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Started program = Start({}, folder);
    const Window window = WaitForWindow(display, program.pid, "Skarvane Configurator", 60s);
    ASSERT_NE(window, 0u) << "no window appeared";
    XRectangle frame = SettledFrame(display, window, 60s);
    EXPECT_EQ(frame.width, 300);
    EXPECT_EQ(frame.height, 625);

    const auto settlesAt = [&](const std::function<bool(const XRectangle&)>& holds) {
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            frame = SettledFrame(display, window, 60s);
            if (holds(frame))
                return true;
        }
        return false;
    };
    {
        TaskBar taskBar(display, 40);
        EXPECT_TRUE(settlesAt([&](const XRectangle& f) {
            const std::vector<long> area = WorkArea(display);
            return area.size() >= 4 && area[3] == 600 && f.height == 600 && f.width >= 300 &&
                   f.x >= area[0] && f.y >= area[1] && f.x + f.width <= area[0] + area[2] &&
                   f.y + f.height <= area[1] + area[3];
        })) << "frame " << Described(frame);
    }
    EXPECT_TRUE(settlesAt([](const XRectangle& f) { return f.width == 300 && f.height == 625; }))
        << "frame " << Described(frame);

    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    XCloseDisplay(display);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}
