// Starts the real program and looks at it from outside, as a user's
// desktop would: its window on the X display, its exit, its files. The
// command is the launcher, which becomes the window program; the window
// program also works when started directly, and must look the same.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The command the user runs, and the window program behind it.
struct Program {
    const char* what;
    const char* path;
};
const Program Command{"the command", SKARVANE_PROGRAM};
const Program WindowProgram{"the window program started directly", SKARVANE_WINDOW_PROGRAM};
void PrintTo(const Program& program, std::ostream* out) { *out << program.what; }

// Both are started with the command's name as argv[0], as from a menu.
Started Start(const Program& program, const std::vector<std::string>& arguments,
              const std::string& folder)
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
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("SkarvaneConfigurator"));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.path, argv.data());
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

class ProgramOpens : public ProgramTest, public testing::WithParamInterface<Program> {};

// Through the command, the window is the command's own process's: the
// launcher became the window program.
TEST_P(ProgramOpens, CentredFixedAndClosesWithoutWriting)
{
    Started program = Start(GetParam(), {}, folder);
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

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOpens, testing::Values(Command, WindowProgram),
                         [](const testing::TestParamInfo<Program>& info) {
                             return info.index == 0 ? "Command" : "WindowProgramDirectly";
                         });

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
        Started program = Start(Command, c.arguments, folder);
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
        const int status = Finish(program, output, std::chrono::seconds(20));
        EXPECT_NE(status, 0);
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        EXPECT_EQ(shown, 0u);

        // The launcher adds nothing of its own: the window program alone
        // says and returns the same.
        std::string direct;
        EXPECT_EQ(Finish(Start(WindowProgram, c.arguments, folder), direct,
                         std::chrono::seconds(20)),
                  status);
        EXPECT_EQ(direct, output);
    }
}
