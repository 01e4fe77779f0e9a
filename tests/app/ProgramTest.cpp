// Starts the real program and looks at it from outside, as a user's
// desktop would: its window on the X display, its exit, its files. The
// command is the launcher, which becomes the window program; the window
// program also works when started directly, and must look the same.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "ProgramDriver.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace program_test;

namespace {

// The command the user runs, and the window program behind it.
struct Program {
    const char* what;
    const char* path;
};
const Program Command{"the command", SKARVANE_PROGRAM};
const Program WindowProgram{"the window program started directly", SKARVANE_WINDOW_PROGRAM};
void PrintTo(const Program& program, std::ostream* out) { *out << program.what; }

Started Start(const Program& program, const std::vector<std::string>& arguments,
              const std::string& folder)
{
    StartOptions options;
    options.program = program.path;
    return program_test::Start(arguments, folder, options);
}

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

// The widths of the icons in the window's _NET_WM_ICON (each a width, a
// height and that many pixels), in increasing order.
std::vector<int> IconSizes(Display* display, Window window)
{
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<int> sizes;
    if (XGetWindowProperty(display, window, iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &items, &after, &data) != Success || !data)
        return sizes;
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= items;) {
        const unsigned long width = values[at], height = values[at + 1];
        if (width == 0 || width != height || width > 1024)
            break;
        sizes.push_back(static_cast<int>(width));
        at += 2 + width * height;
    }
    XFree(data);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

} // namespace

class ProgramOpens : public ProgramTest, public testing::WithParamInterface<Program> {};

// Through the command, the window is the command's own process's: the
// launcher became the window program.
TEST_P(ProgramOpens, CentredFixedAndClosesWithoutWriting)
{
    Started program = Start(GetParam(), {}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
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

    // The icon reaches the desktop as the window shows, and every size of
    // it right after.
    EXPECT_FALSE(IconSizes(display, window).empty());
    const std::vector<int> everySize{16, 24, 32, 48, 72, 96, 128};
    std::vector<int> sizes;
    for (int look = 0; look < 100 && sizes != everySize; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sizes = IconSizes(display, window);
    }
    EXPECT_EQ(sizes, everySize);

    // The close box: the window manager's delete request.
    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
    EXPECT_FALSE(FileExists("SkarvaneEngine.info"));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOpens, testing::Values(Command, WindowProgram),
                         [](const testing::TestParamInfo<Program>& info) {
                             return info.index == 0 ? "Command" : "WindowProgramDirectly";
                         });

// The toolkit's one other switch is accepted: the window opens as usual.
TEST_F(ProgramTest, VerboseSwitchOpensTheWindow)
{
    Started program = Start({"--verbose"}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
    EXPECT_NE(window, 0u) << "no window appeared";
    if (window)
        RequestClose(display, window);
    else
        kill(program.pid, SIGTERM);
    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
    EXPECT_FALSE(FileExists("SkarvaneEngine.info"));
}

TEST_F(ProgramTest, CommandLineKnowsOnlyHelpAndVerbose)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* printed;
        bool help; // answered by the command itself, with success
    };
    for (const Case& c : {Case{{"--help"}, "Usage", true}, Case{{"-h"}, "Usage", true},
                          Case{{"--verbose", "-h"}, "Usage", true},
                          Case{{"--fullscreen"}, "Unknown long option 'fullscreen'", false},
                          Case{{"-x"}, "Unknown option 'x'", false},
                          // With an option it does not know: the toolkit's.
                          Case{{"--help", "-x"}, "Usage", false},
                          Case{{"SkarvaneEngine.info"}, "Unexpected parameter", false}}) {
        SCOPED_TRACE(c.arguments[0]);
        Started program = Start(c.arguments, folder);
        // Watched until it ends: no window of its own may appear meanwhile.
        Window shown = 0;
        std::string output;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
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
        const int status = Finish(program, output, std::chrono::seconds(60));
        if (c.help)
            EXPECT_EQ(status, 0);
        else
            EXPECT_NE(status, 0);
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        EXPECT_EQ(shown, 0u);

        // The command prints what the toolkit prints, byte for byte: the
        // window program alone, where the toolkit answers, says the same
        // (and, but for help, which the toolkit counts as a failure,
        // returns the same).
        std::string direct;
        const int directStatus =
            Finish(Start(WindowProgram, c.arguments, folder), direct, std::chrono::seconds(60));
        if (c.help)
            EXPECT_NE(directStatus, 0);
        else
            EXPECT_EQ(directStatus, status);
        EXPECT_EQ(direct, output);
    }
}

// Under a window manager (the test command runs this under openbox and
// KWin): the frame, title bar and borders included, is the window's
// 300 x 625, centred on the display, and offers no maximize; Save works.
TEST_F(ProgramTest, FrameWithItsTitleBarIsFixedAndCentred)
{
    if (!HasWindowManager(display))
        GTEST_SKIP() << "no window manager on this display (the test command runs this under "
                        "tests/desktops/with-openbox)";
    Started program = Start({}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
    ASSERT_NE(window, 0u) << "no window appeared";

    const XRectangle frame = SettledFrame(display, window, std::chrono::seconds(60));
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_EQ(frame.width, 300);
    EXPECT_EQ(frame.height, 625);
    EXPECT_EQ(frame.x, (WidthOfScreen(screen) - 300) / 2);
    EXPECT_EQ(frame.y, (HeightOfScreen(screen) - 625) / 2);
    XWindowAttributes content{};
    XGetWindowAttributes(display, window, &content);
    EXPECT_LT(content.height, 625) << "the frame has no title bar";

    const Atom maximizeH = XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_HORZ", False);
    const Atom maximizeV = XInternAtom(display, "_NET_WM_ACTION_MAXIMIZE_VERT", False);
    for (long action : CardinalProperty(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        EXPECT_NE(static_cast<Atom>(action), maximizeH);
        EXPECT_NE(static_cast<Atom>(action), maximizeV);
    }

    // Save, the first of the three buttons along the content's bottom
    // edge, takes a click there and writes the file.
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_TRUE(ClickUntilExit(display, program.pid, x + content.width / 6,
                               y + content.height - 20, std::chrono::seconds(60)));
    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
    EXPECT_TRUE(FileExists("SkarvaneEngine.info"));
}

// A screen made shorter than the window while it is open (xrandr, as a
// lowered resolution or a smaller monitor does): the frame fits it, title
// bar included; grown again, the window takes its usual size again.
TEST_F(ProgramTest, ScreenShrunkWhileOpenFitsAndGrownAgainGoesBack)
{
    if (!HasWindowManager(display))
        GTEST_SKIP() << "no window manager on this display (the test command runs this under "
                        "tests/desktops/with-openbox)";
    const Screen* screen = DefaultScreenOfDisplay(display);
    const std::string usual =
        std::to_string(WidthOfScreen(screen)) + "x" + std::to_string(HeightOfScreen(screen));
    Started program = Start({}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
    ASSERT_NE(window, 0u) << "no window appeared";
    XRectangle frame = SettledFrame(display, window, std::chrono::seconds(60));
    EXPECT_EQ(frame.height, 625);

    const auto settlesAt = [&](const std::function<bool(const XRectangle&)>& holds) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            frame = SettledFrame(display, window, std::chrono::seconds(60));
            if (holds(frame))
                return true;
        }
        return false;
    };
    // The monitor's mode is lowered, as a player lowering the resolution
    // does; the screen follows it. (Changing only the screen's size would
    // switch the monitor off, a different case.)
    const std::string monitor =
        "$(xrandr | awk '/ connected/ { print $1; exit }')";
    std::system(("xrandr --newmode 1024x600 49 1024 1072 1168 1312 600 603 613 624 "
                 ">/dev/null 2>&1; xrandr --addmode " + monitor + " 1024x600 >/dev/null 2>&1; "
                 "xrandr --output " + monitor + " --mode 1024x600")
                    .c_str());
    EXPECT_TRUE(settlesAt([](const XRectangle& f) {
        return f.width == 300 && f.height == 600 && f.x >= 0 && f.y >= 0 && f.x + 300 <= 1024;
    })) << "frame " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;

    std::system(("xrandr --output " + monitor + " --mode " + usual).c_str());
    EXPECT_TRUE(settlesAt([](const XRectangle& f) { return f.width == 300 && f.height == 625; }))
        << "frame " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;

    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
}

// At twice the standard text size the window grows to 600 wide and as tall
// as the display lets it; Save is still there to click, and works.
TEST_F(ProgramTest, LargeTextKeepsSaveReachable)
{
    StartOptions largeText;
    largeText.environment = {{"GDK_DPI_SCALE", "2"}};
    Started program = Start({}, folder, largeText);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
    ASSERT_NE(window, 0u) << "no window appeared";

    const XRectangle frame = SettledFrame(display, window, std::chrono::seconds(60));
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_EQ(frame.width, 600);
    EXPECT_LE(frame.height, HeightOfScreen(screen));
    EXPECT_GE(frame.height, std::min(1250, HeightOfScreen(screen) - 100));
    EXPECT_GE(frame.y, 0);

    // Save: the first of the three buttons along the window's bottom edge.
    XWindowAttributes content{};
    XGetWindowAttributes(display, window, &content);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_TRUE(ClickUntilExit(display, program.pid, x + content.width / 6,
                               y + content.height - 20, std::chrono::seconds(60)));

    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
    EXPECT_TRUE(FileExists("SkarvaneEngine.info"));
}

namespace {

// The program on a real X server with a real monitor's list of modes, Xorg
// with the dummy driver (tests/xorg), which scripts/test starts and names
// in SKARVANE_XORG_DISPLAY. Its monitor's largest mode is 1920x1080; it
// lists 1280x1024 too, but not 1366x768. No window manager runs there, so
// the window sits where the program puts it.
class ProgramOnXorg : public ProgramTest {
protected:
    void SetUp() override
    {
        const char* const name = std::getenv("SKARVANE_XORG_DISPLAY");
        if (!name || !*name)
            GTEST_SKIP() << "SKARVANE_XORG_DISPLAY is not set: scripts/test starts Xorg with "
                            "the dummy driver; alone, run under `source scripts/xorg-dummy.sh`";
        xorg = name;
        XSetErrorHandler(IgnoreXError);
        display = XOpenDisplay(name);
        ASSERT_NE(display, nullptr) << "cannot open display " << name;
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor))
            << "the server lacks XTEST";
        char pattern[] = "/tmp/skarvane-program-XXXXXX";
        folder = mkdtemp(pattern);
    }

    // Starts the program in the folder, presses Save as a user would, and
    // returns the screen mode the settings file holds afterwards.
    std::pair<int, int> SavedScreenMode()
    {
        StartOptions onXorg;
        onXorg.display = xorg;
        Started program = Start({}, folder, onXorg);
        const Window window =
            WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(60));
        std::string output;
        if (!window) {
            Finish(program, output, std::chrono::seconds(1));
            ADD_FAILURE() << "no window appeared; the program printed: " << output;
            return {0, 0};
        }
        // "Сохранить" is the first of the three buttons along the bottom.
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            !XTranslateCoordinates(display, window, DefaultRootWindow(display),
                                   attributes.width / 6, attributes.height - 20, &x, &y, &child)) {
            Finish(program, output, std::chrono::seconds(1));
            ADD_FAILURE() << "the window went away";
            return {0, 0};
        }
        EXPECT_TRUE(ClickUntilExit(display, program.pid, x, y, std::chrono::seconds(60)));
        EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;

        boost::property_tree::ptree saved;
        try {
            boost::property_tree::read_info(folder + "/SkarvaneEngine.info", saved);
        } catch (const boost::property_tree::info_parser_error& error) {
            ADD_FAILURE() << "no settings file after Save: " << error.what();
            return {0, 0};
        }
        return {saved.get("Video.Mode.Width", 0), saved.get("Video.Mode.Height", 0)};
    }

    void Store(const std::string& settings)
    {
        std::ofstream(folder + "/SkarvaneEngine.info") << settings;
    }

    std::string xorg;
};

std::string StoredMode(int width, int height)
{
    return "Video\n{\n    Mode\n    {\n        Width " + std::to_string(width) +
           "\n        Height " + std::to_string(height) + "\n    }\n}\n";
}

} // namespace

TEST_F(ProgramOnXorg, WithoutSettingsSaveWritesTheLargestMode)
{
    EXPECT_EQ(SavedScreenMode(), std::make_pair(1920, 1080));
}

TEST_F(ProgramOnXorg, AStoredModeTheMonitorListsIsKept)
{
    Store(StoredMode(1280, 1024));
    EXPECT_EQ(SavedScreenMode(), std::make_pair(1280, 1024));
}

TEST_F(ProgramOnXorg, AStoredModeTheMonitorDoesNotListFallsBackToTheLargest)
{
    Store(StoredMode(1366, 768));
    EXPECT_EQ(SavedScreenMode(), std::make_pair(1920, 1080));
}
