// Starts the real program and looks at it from outside, as a user's
// desktop would: its window on the X display, its exit, its files.
#include <gtest/gtest.h>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Started {
    pid_t pid = -1;
    int output = -1; // the program's stdout and stderr together
};

// `display` null: the program gets the test's own DISPLAY.
Started Start(const std::vector<std::string>& arguments, const std::string& folder,
              const char* display = nullptr)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(folder.c_str()) != 0 || (display && setenv("DISPLAY", display, 1) != 0))
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SKARVANE_PROGRAM));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(SKARVANE_PROGRAM, argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Waits for the program's exit and collects what it printed.
int Finish(const Started& started, std::string& output, std::chrono::seconds bound)
{
    fcntl(started.output, F_SETFL, O_NONBLOCK);
    const auto deadline = Clock::now() + bound;
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(started.output, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        if (waitpid(started.pid, &status, WNOHANG) == started.pid)
            break;
        if (Clock::now() > deadline) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, &status, 0);
            ADD_FAILURE() << "the program did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(started.output, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(started.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string WindowName(Display* display, Window window)
{
    XTextProperty property;
    std::string name;
    if (XGetWMName(display, window, &property) && property.value) {
        name.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return name;
}

// The process that owns a window, as the toolkit records it.
long WindowPid(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// A mapped window of this process with this title. Other tests may show
// windows of the same title on the same display at the same time.
Window FindWindowOf(Display* display, pid_t pid, const std::string& title)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && WindowName(display, children[i]) == title &&
                WindowPid(display, children[i]) == pid)
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

Window WaitForWindow(Display* display, pid_t pid, const std::string& title,
                     std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        if (Window window = FindWindowOf(display, pid, title))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// What the window manager sends when the user clicks the close box.
void RequestClose(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

// Windows of other programs may vanish between listing and looking at
// them; the look then simply fails.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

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

    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(60)), 0) << output;
    EXPECT_FALSE(FileExists("SkarvaneEngine.info"));
}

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
        EXPECT_NE(Finish(program, output, std::chrono::seconds(60)), 0);
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        EXPECT_EQ(shown, 0u);
    }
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
        Started program = Start({}, folder, xorg.c_str());
        const Window window =
            WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(30));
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
        // A click that comes before the window is ready to take it is
        // lost; another one after the window is gone hits the root.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        do {
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
        } while (!Exited(program.pid, std::chrono::seconds(3)) && Clock::now() < deadline);
        EXPECT_EQ(Finish(program, output, std::chrono::seconds(10)), 0) << output;

        boost::property_tree::ptree saved;
        try {
            boost::property_tree::read_info(folder + "/SkarvaneEngine.info", saved);
        } catch (const boost::property_tree::info_parser_error& error) {
            ADD_FAILURE() << "no settings file after Save: " << error.what();
            return {0, 0};
        }
        return {saved.get("Video.Mode.Width", 0), saved.get("Video.Mode.Height", 0)};
    }

    // Whether the process has ended within the bound; it is not collected.
    static bool Exited(pid_t pid, std::chrono::seconds bound)
    {
        const auto deadline = Clock::now() + bound;
        do {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return false;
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
