// Starts the real program and looks at it from outside, as a user's
// desktop would: its window on the X display, its exit, its files.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "ProgramDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace program_test;

namespace {

class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        XSetErrorHandler(IgnoreXError);
        display = XOpenDisplay(nullptr);
        if (!display) {
            GTEST_SKIP() << "no X display: run the suite through scripts/test";
        }
        char pattern[] = "/tmp/skarvane-program-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        if (!folder.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
        }
    }
    bool FileExists(const std::string& name) const
    {
        struct stat info;
        return stat((folder + "/" + name).c_str(), &info) == 0;
    }

    Display* display = nullptr;
    std::string folder;
};

} // namespace

TEST_F(ProgramTest, OpensCentredFixedAndClosesWithoutWriting)
{
    Started program = Start({}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(20));
    ASSERT_NE(window, 0u) << "no window appeared";

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 625);
    EXPECT_EQ(attributes.x, (WidthOfScreen(screen) - 300) / 2);
    EXPECT_EQ(attributes.y, (HeightOfScreen(screen) - 625) / 2);

    // The size hints hold it at 300 x 625.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.min_height, 625);
    EXPECT_EQ(hints.max_width, 300);
    EXPECT_EQ(hints.max_height, 625);

    // The icon reaches the desktop.
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", True);
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_NE(iconAtom, None);
    XGetWindowProperty(display, window, iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                       &items, &after, &data);
    EXPECT_GT(items, 16u * 16u);
    if (data)
        XFree(data);

    // The close box: the window manager's delete request.
    RequestClose(display, window);

    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(10)), 0) << output;
    EXPECT_FALSE(FileExists("SkarvaneEngine.info"));
}

TEST_F(ProgramTest, CommandLineKnowsOnlyHelpAndVerbose)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* printed;
    };
    for (const Case& c : {Case{{"--help"}, "Usage"}, Case{{"-h"}, "Usage"},
                          Case{{"--fullscreen"}, "Unknown long option 'fullscreen'"},
                          Case{{"-x"}, "Unknown option 'x'"},
                          Case{{"SkarvaneEngine.info"}, "Unexpected parameter"}}) {
        SCOPED_TRACE(c.arguments[0]);
        Started program = Start(c.arguments, folder);
        // Watched until it ends: no window of its own may appear meanwhile.
        Window shown = 0;
        std::string output;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Looks for its end without collecting it; Finish collects it.
        const auto running = [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == 0;
        };
        while (running() && Clock::now() < deadline) {
            if (!shown)
                shown = FindWindowOf(display, program.pid, "Skarvane Configurator");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(Finish(program, output, std::chrono::seconds(20)), 0);
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        EXPECT_EQ(shown, 0u);
    }
}
