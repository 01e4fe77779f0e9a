// Starts a program, times how long it takes until a window of a given title
// is mapped on the X display, looks at the program's memory once it has
// settled, then closes the window as a window manager would and waits for
// the program to exit. Prints one line of key=value pairs:
//
//   map_ms     from just before the process is spawned to the MapNotify of
//              its window (or of the frame a window manager put it in), as
//              the root window's SubstructureNotify reports it
//   cpu_ms     CPU time the process's threads had run by then (schedstat),
//              which other load on the machine changes far less than map_ms
//   read_kb    what the process had read from storage by then (read_bytes
//              in /proc/PID/io): on a cold start, the libraries' and
//              files' pages it had to wait for
//   map_hwm_kb its peak resident memory by then (VmHWM)
//   hwm_kb     the process's own peak resident memory (VmHWM) after settling
//   rss_kb     its resident memory then (VmRSS)
//   uss_kb     the part of it no other process shares (Private_* in
//              smaps_rollup)
//   maxrss_kb  wait4's ru_maxrss: the larger of the process's own peak and
//              that of any child it reaped itself
//   child_ms   from just before the spawn to the end of the process's first
//              child (the configurator's GPU probe, whose answer fills the
//              anti-aliasing list right away); -1 when it started none
//              before its window was mapped
//   close_ms   from WM_DELETE_WINDOW (with --terminate: SIGTERM, for a
//              window that does not end its program when closed) to the
//              process being reaped
//
// usage: window_watcher [--settle MS] [--timeout S] [--terminate] TITLE PROGRAM
//                       [ARGUMENT...]
#include "bench/ProcessFigures.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "window_watcher: %s\n", message.c_str());
    std::exit(2);
}

// A window may be gone by the time its name is asked for.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string WindowTitle(Display* display, Window window, Atom netWmName, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        if (type == utf8 && format == 8)
            title.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
        if (!title.empty())
            return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// The window of that title: the mapped window itself or, under a window
// manager that reparents, the program's window inside the frame it mapped.
Window FindTitled(Display* display, Window window, const std::string& wanted, Atom netWmName,
                  Atom utf8, int depth)
{
    if (WindowTitle(display, window, netWmName, utf8) == wanted)
        return window;
    if (depth == 0)
        return None;
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = FindTitled(display, children[i], wanted, netWmName, utf8, depth - 1);
    if (children)
        XFree(children);
    return found;
}

// Waits until the process exits or the time is up, taking note of the
// child's end meanwhile; true when the process exited.
bool WaitForExit(int pidfd, FirstChild& child, int milliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready[2] = {{pidfd, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
        const bool watchChild = child.pidfd >= 0 && !child.ended;
        const int polled = poll(ready, watchChild ? 2 : 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR)
            Fail("poll failed");
        if (watchChild)
            child.Ended(ready[1]);
        if (ready[0].revents & POLLIN)
            return true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int settleMs = 500;
    int timeoutS = 20;
    bool terminate = false;
    int arg = 1;
    while (arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-') {
        if (std::strcmp(argv[arg], "--terminate") == 0) {
            terminate = true;
            ++arg;
            continue;
        }
        if (arg + 1 >= argc)
            Fail(std::string("no value for ") + argv[arg]);
        if (std::strcmp(argv[arg], "--settle") == 0)
            settleMs = std::atoi(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--timeout") == 0)
            timeoutS = std::atoi(argv[arg + 1]);
        else
            Fail(std::string("unknown option ") + argv[arg]);
        arg += 2;
    }
    if (argc - arg < 2) {
        std::fprintf(stderr,
                     "usage: window_watcher [--settle MS] [--timeout S] [--terminate] TITLE "
                     "PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::string wanted = argv[arg];
    char** const command = argv + arg + 1;

    Display* const display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the X display");
    XSetErrorHandler(IgnoreXError);
    const Window root = DefaultRootWindow(display);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // The selection must be in force before the program can map anything.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const int xfd = ConnectionNumber(display);
    fcntl(xfd, F_SETFD, FD_CLOEXEC);

    const auto started = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0)
        Fail(std::string("cannot start ") + command[0]);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        Fail("pidfd_open failed");

    const auto deadline = started + std::chrono::seconds(timeoutS);
    FirstChild child;
    Window found = None;
    Clock::time_point mapped;
    double cpuMs = -1;
    long readKb = -1;
    long mapHwmKb = -1;
    while (found == None) {
        while (found == None && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const auto now = Clock::now();
            if (event.type != MapNotify || event.xmap.event != root)
                continue;
            // Read before the title's round trips add to it.
            const double cpuNow = CpuMilliseconds(pid);
            const std::string proc = "/proc/" + std::to_string(pid);
            const long readNow = FieldKb(proc + "/io", "read_bytes");
            const long hwmNow = FieldKb(proc + "/status", "VmHWM");
            found = FindTitled(display, event.xmap.window, wanted, netWmName, utf8, 2);
            if (found != None) {
                mapped = now;
                cpuMs = cpuNow;
                readKb = readNow < 0 ? -1 : readNow / 1024; // the file counts bytes
                mapHwmKb = hwmNow;
            }
        }
        if (found != None)
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            Fail("no window titled \"" + wanted + "\" was mapped in time");
        }
        child.LookFor(pid);
        pollfd ready[3] = {{xfd, POLLIN, 0}, {pidfd, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
        const int watched = child.pidfd >= 0 && !child.ended ? 3 : 2;
        if (poll(ready, watched, child.Wait(static_cast<int>(left.count()))) < 0 && errno != EINTR)
            Fail("poll failed");
        if (watched == 3)
            child.Ended(ready[2]);
        if (ready[1].revents & POLLIN) {
            int status = 0;
            waitpid(pid, &status, 0);
            Fail("the program exited before its window was mapped (status " +
                 std::to_string(status) + ")");
        }
    }

    // A tester looks at the window for a while; the memory that counts is
    // the one held once it has drawn itself.
    if (WaitForExit(pidfd, child, settleMs))
        Fail("the program exited while its window was open");
    const std::string proc = "/proc/" + std::to_string(pid);
    const long hwm = FieldKb(proc + "/status", "VmHWM");
    const long rss = FieldKb(proc + "/status", "VmRSS");
    const long privateClean = FieldKb(proc + "/smaps_rollup", "Private_Clean");
    const long privateDirty = FieldKb(proc + "/smaps_rollup", "Private_Dirty");

    if (child.pidfd >= 0 && !child.ended && WaitForExit(pidfd, child, timeoutS * 1000))
        Fail("the program exited while its window was open");

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = found;
    close.xclient.message_type = wmProtocols;
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(wmDelete);
    close.xclient.data.l[1] = CurrentTime;
    const auto closing = Clock::now();
    if (terminate) {
        kill(pid, SIGTERM);
    } else {
        XSendEvent(display, found, False, NoEventMask, &close);
        XFlush(display);
    }
    bool killed = false;
    if (!WaitForExit(pidfd, child, timeoutS * 1000)) {
        kill(pid, SIGKILL);
        killed = true;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto exited = Clock::now();
    XCloseDisplay(display);
    const std::string exit = killed              ? "killed"
                             : WIFEXITED(status) ? std::to_string(WEXITSTATUS(status))
                                                 : "signal";

    std::printf("map_ms=%.2f cpu_ms=%.2f read_kb=%ld map_hwm_kb=%ld hwm_kb=%ld rss_kb=%ld "
                "uss_kb=%ld maxrss_kb=%ld child_ms=%.2f close_ms=%.2f exit=%s\n",
                MillisecondsBetween(started, mapped), cpuMs, readKb, mapHwmKb, hwm, rss,
                privateClean < 0 ? -1 : privateClean + privateDirty, usage.ru_maxrss,
                child.ended ? MillisecondsBetween(started, child.end) : -1.0,
                MillisecondsBetween(closing, exited), exit.c_str());
    return killed ? 1 : 0;
}
