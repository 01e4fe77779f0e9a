// Where the real program puts its window when the desktop has several
// monitors: centred on the primary one, wherever that stands. Run on an
// X display of its own (tests/desktops/with-display, 3840 x 2160), whose
// monitors it sets through RandR as `xrandr --setmonitor` does. Xvfb has
// a single output, "screen": the monitor that holds it is the one the
// toolkit sees (and the primary one when that output is primary); the
// other stands beside it on the X server.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace program_test;

namespace {

bool Xrandr(const std::string& arguments)
{
    return std::system(("xrandr " + arguments + " >/dev/null").c_str()) == 0;
}

TEST(PrimaryMonitor, TheWindowIsCentredOnThePrimaryMonitorWhereverItStands)
{
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    const Screen* screen = DefaultScreenOfDisplay(display);
    if (WidthOfScreen(screen) < 3840 || HeightOfScreen(screen) < 2160) {
        XCloseDisplay(display);
        GTEST_SKIP() << "changes the display's monitors: run it on one of its own, "
                        "SKARVANE_SCREEN=3840x2160 tests/desktops/with-display";
    }
    char pattern[] = "/tmp/skarvane-monitors-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);

    struct Monitor {
        const char* name;
        const char* geometry;
    };
    struct Case {
        const char* what;
        Monitor other;
        Monitor shown; // holds the output
        bool primary;
        int x, y; // the window's corner: the monitor's corner + ((w, h) - (300, 625)) / 2
    };
    const Case cases[] = {
        {"primary on the right", {"left", "1920/508x1080/286+0+0"},
         {"right", "1920/508x1080/286+1920+0"}, true, 1920 + 810, 227},
        {"primary on the left", {"right", "1920/508x1080/286+1920+0"},
         {"left", "1920/508x1080/286+0+0"}, true, 810, 227},
        {"primary below another", {"top", "1920/508x1080/286+0+0"},
         {"bottom", "1280/338x1024/270+0+1080"}, true, 490, 1080 + 199},
        {"no primary: the first monitor", {"second", "1920/508x1080/286+0+0"},
         {"first", "1366/361x768/203+1000+500"}, false, 1000 + 533, 500 + 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Xrandr(std::string("--setmonitor ") + c.other.name + " " + c.other.geometry +
                           " none"));
        ASSERT_TRUE(Xrandr(std::string("--setmonitor ") + c.shown.name + " " + c.shown.geometry +
                           " screen"));
        ASSERT_TRUE(Xrandr(c.primary ? "--output screen --primary" : "--output screen --noprimary"));

        Started program = Start({}, folder);
        const Window window =
            WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
        EXPECT_NE(window, 0u) << "no window appeared";
        if (window) {
            const XRectangle frame = SettledFrame(display, window, std::chrono::seconds(60));
            EXPECT_EQ(frame.x, c.x);
            EXPECT_EQ(frame.y, c.y);
            RequestClose(display, window);
        }
        std::string output;
        EXPECT_EQ(Finish(program, output, std::chrono::seconds(window ? 60 : 1)), 0) << output;
        Xrandr(std::string("--delmonitor ") + c.other.name);
        Xrandr(std::string("--delmonitor ") + c.shown.name);
    }
    XCloseDisplay(display);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace
