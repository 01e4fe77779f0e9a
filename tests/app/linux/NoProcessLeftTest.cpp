// The real program leaves no process of its own behind, however it is
// started and however it ends: started with its standard streams closed,
// as some launchers and service managers do, and killed at any moment of
// its start. The test takes in the orphans of what it starts
// (PR_SET_CHILD_SUBREAPER), so whatever the program leaves running stays
// a descendant of the test, where it can be seen and then cleaned up.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace program_test;

namespace {

struct Process {
    pid_t parent;
    char state;
};

std::map<pid_t, Process> AllProcesses()
{
    std::map<pid_t, Process> processes;
    DIR* const folder = ::opendir("/proc");
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        Process process{};
        rest >> process.state >> process.parent;
        processes[pid] = process;
    }
    if (folder)
        ::closedir(folder);
    return processes;
}

// Living descendants of `root` (zombies have ended, whoever reaps them).
std::vector<pid_t> LivingDescendants(pid_t root)
{
    const auto processes = AllProcesses();
    std::vector<pid_t> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, process] : processes) {
            if (process.parent != parent)
                continue;
            parents.push_back(pid);
            if (process.state != 'Z' && process.state != 'X')
                found.push_back(pid);
        }
    }
    return found;
}

std::string Executable(pid_t pid)
{
    char target[4096] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& [pid, process] : AllProcesses()) {
        if (process.parent == parent)
            children.push_back(pid);
    }
    return children;
}

// Reaps whatever has ended among the test's children (the orphans it
// took in included).
void ReapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Waits, generously, until nothing the test started lives on; what still
// does is killed, so that the next case starts clean, and reported.
std::vector<pid_t> LeftAfterWaiting()
{
    std::vector<pid_t> left;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    do {
        ReapEnded();
        left = LivingDescendants(::getpid());
        if (left.empty())
            return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ReapEnded();
    return left;
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (!ready()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class NoProcessLeft : public testing::Test {
protected:
    void SetUp() override
    {
        XSetErrorHandler(IgnoreXError);
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "no X display: run the suite through scripts/test";
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        char pattern[] = "/tmp/skarvane-left-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    void TearDown() override
    {
        if (!display)
            return;
        XCloseDisplay(display);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }

    Display* display = nullptr;
    std::string folder;
};

// Closed streams would otherwise be taken by the X connection and the
// probe's pipe: GLib's debug messages then went into the X protocol
// stream and the window never came, and a probe child was left behind.
TEST_F(NoProcessLeft, StartedWithStandardStreamsClosed)
{
    struct Case {
        const char* what;
        std::vector<int> closed;
    };
    for (const Case& c : {Case{"all three closed", {0, 1, 2}}, Case{"standard input closed", {0}}}) {
        SCOPED_TRACE(c.what);
        StartOptions options;
        options.closed = c.closed;
        options.environment = {{"G_MESSAGES_DEBUG", "all"}};
        Started program = Start({}, folder, options);
        const Window window = WaitForWindow(display, program.pid, "Skarvane Configurator",
                                            std::chrono::seconds(60));
        EXPECT_NE(window, 0u) << "no window appeared";
        if (window) {
            // Cancel: the last of the three buttons along the bottom edge.
            XWindowAttributes content{};
            XGetWindowAttributes(display, window, &content);
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y,
                                  &child);
            EXPECT_TRUE(ClickUntilExit(display, program.pid, x + content.width * 5 / 6,
                                       y + content.height - 20, std::chrono::seconds(60)));
        }
        std::string output;
        EXPECT_EQ(Finish(program, output, std::chrono::seconds(window ? 60 : 1)), 0) << output;
        EXPECT_EQ(LeftAfterWaiting(), std::vector<pid_t>{});
    }
}

// SIGKILL (a crash, "end task") while the launcher still holds the probe
// child, while the window program is on its way to its window, and with
// the window on screen: the probe child goes with the program.
TEST_F(NoProcessLeft, KilledAtAnyMomentOfItsStart)
{
    enum class Moment { BeforeExec, BeforeWindow, WithWindow };
    struct Case {
        const char* what;
        Moment moment;
        // strace holds the launcher at its exec of the window program, or
        // the window program at its first connection (to the X server,
        // say), for far longer than the test takes. (Its own exec of the
        // program is not counted.)
        std::vector<std::string> wrapper;
    };
    const Case cases[] = {
        {"before the exec of the window program", Moment::BeforeExec,
         {"strace", "-o", "/dev/null", "-e", "trace=execve", "-e",
          "inject=execve:delay_enter=60s:when=1"}},
        {"before the window is shown", Moment::BeforeWindow,
         {"strace", "-o", "/dev/null", "-e", "trace=connect", "-e",
          "inject=connect:delay_enter=60s:when=1"}},
        {"with the window shown, the probe hanging in the driver", Moment::WithWindow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartOptions options;
        options.wrapper = c.wrapper;
        // Once let go, the probe hangs in the driver, so it is still there
        // (for the window's 3 s bound) when the window is killed.
        if (c.moment == Moment::WithWindow) {
            // In the sanitizer build, AddressSanitizer's runtime then does
            // not come first, which it would refuse.
            const char* asan = std::getenv("ASAN_OPTIONS");
            options.environment = {
                {"LD_PRELOAD", SKARVANE_HANGING_EGL},
                {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
        }
        Started started = Start({}, folder, options);
        // Under strace the program is strace's child (strace forks others
        // of its own as it starts).
        pid_t program = started.pid;
        if (!c.wrapper.empty()) {
            ASSERT_TRUE(WaitFor(
                [&] {
                    program = 0;
                    for (pid_t child : ChildrenOf(started.pid)) {
                        const std::string file = Executable(child);
                        if (file == SKARVANE_PROGRAM || file == SKARVANE_WINDOW_PROGRAM)
                            program = child;
                    }
                    return program > 0;
                },
                std::chrono::seconds(60)))
                << "strace started nothing";
        }
        ASSERT_GT(program, 0);
        switch (c.moment) {
        case Moment::BeforeExec:
            EXPECT_TRUE(WaitFor([&] { return !ChildrenOf(program).empty(); },
                                std::chrono::seconds(60)))
                << "no probe child";
            EXPECT_EQ(Executable(program), SKARVANE_PROGRAM);
            break;
        case Moment::BeforeWindow:
            EXPECT_TRUE(WaitFor([&] { return Executable(program) == SKARVANE_WINDOW_PROGRAM; },
                                std::chrono::seconds(60)))
                << "the window program did not start";
            EXPECT_EQ(FindWindowOf(display, program, "Skarvane Configurator"), 0u);
            break;
        case Moment::WithWindow:
            EXPECT_NE(WaitForWindow(display, program, "Skarvane Configurator",
                                    std::chrono::seconds(60)),
                      0u);
            break;
        }
        // With the window shown, a machine under heavy load may have taken
        // longer than the window's 3 s bound, which ends the hanging child.
        if (c.moment != Moment::WithWindow) {
            EXPECT_FALSE(ChildrenOf(program).empty()) << "no probe child to outlive the program";
        }
        ::kill(program, SIGKILL);
        // strace would sleep out its delay before it noticed.
        if (program != started.pid)
            ::kill(started.pid, SIGKILL);
        std::string output;
        Finish(started, output, std::chrono::seconds(60));
        EXPECT_EQ(LeftAfterWaiting(), std::vector<pid_t>{});
    }
}

} // namespace
