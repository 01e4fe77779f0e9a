// Starts the real program and looks at it from outside, as a user's
// desktop would: its window on the X display, its exit, its files.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Started {
    pid_t pid = -1;
    int output = -1; // the program's stdout and stderr together
};

Started Start(const std::vector<std::string>& arguments, const std::string& folder,
              const std::vector<std::pair<std::string, std::string>>& environment = {})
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
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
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
// windows of the same title on the same display at the same time. A window
// manager puts each window into a frame window of its own.
Window FindWindowOf(Display* display, pid_t pid, const std::string& title, Window under = 0,
                    int depth = 0)
{
    if (!under)
        under = DefaultRootWindow(display);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (WindowName(display, children[i]) == title &&
                WindowPid(display, children[i]) == pid)
                found = children[i];
            else if (depth < 2)
                found = FindWindowOf(display, pid, title, children[i], depth + 1);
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

std::vector<long> CardinalProperty(Display* display, Window window, const char* name,
                                   Atom type = XA_CARDINAL)
{
    std::vector<long> values;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return values;
    Atom actual;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

// The frame a window manager puts around the window, title bar included,
// in root coordinates; the window alone without one.
XRectangle FrameOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::vector<long> extents = CardinalProperty(display, window, "_NET_FRAME_EXTENTS");
    extents.resize(4, 0); // left, right, top, bottom
    return XRectangle{static_cast<short>(x - extents[0]), static_cast<short>(y - extents[2]),
                      static_cast<unsigned short>(attributes.width + extents[0] + extents[1]),
                      static_cast<unsigned short>(attributes.height + extents[2] + extents[3])};
}

bool HasWindowManager(Display* display)
{
    return !CardinalProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK",
                             XA_WINDOW)
                .empty();
}

// A real click through the X server, as a user's mouse makes it.
void ClickAt(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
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
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);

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

// Under a window manager (the test command runs this under openbox): the
// frame, title bar and borders included, is the window's 300 x 625, centred
// on the display, and offers no maximize.
TEST_F(ProgramTest, FrameWithItsTitleBarIsFixedAndCentred)
{
    if (!HasWindowManager(display))
        GTEST_SKIP() << "no window manager on this display (the test command runs this under "
                        "tests/desktops/with-openbox)";
    Started program = Start({}, folder);
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(20));
    ASSERT_NE(window, 0u) << "no window appeared";
    // Let the window manager frame it.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const XRectangle frame = FrameOf(display, window);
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
    kill(program.pid, SIGTERM);
    std::string output;
    Finish(program, output, std::chrono::seconds(10));
}

// At twice the standard text size the window grows to 600 wide and as tall
// as the display lets it; Save is still there to click, and works.
TEST_F(ProgramTest, LargeTextKeepsSaveReachable)
{
    Started program = Start({}, folder, {{"GDK_DPI_SCALE", "2"}});
    const Window window =
        WaitForWindow(display, program.pid, "Skarvane Configurator", std::chrono::seconds(20));
    ASSERT_NE(window, 0u) << "no window appeared";
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const XRectangle frame = FrameOf(display, window);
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
    ClickAt(display, x + content.width / 6, y + content.height - 20);

    std::string output;
    EXPECT_EQ(Finish(program, output, std::chrono::seconds(10)), 0) << output;
    EXPECT_TRUE(FileExists("SkarvaneEngine.info"));
}
