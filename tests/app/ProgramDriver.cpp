// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "ProgramDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace program_test {

// The child prepares its descriptors, folder, environment and command, then becomes the program;
// the parent gets the pid and the pipe's reading end, which Finish closes. A child that fails on
// the way leaves by _exit(127), so it runs none of the test's exit handlers. Without a pipe the
// result keeps its -1 values.
Started Start(const std::vector<std::string>& arguments, const std::string& folder,
              const StartOptions& options)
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
        if (!options.display.empty())
            setenv("DISPLAY", options.display.c_str(), 1);
        // Set after DISPLAY, so an entry of that name here wins over options.display.
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        const std::string program = options.program ? options.program : SKARVANE_PROGRAM;
        std::string executable = program;
        std::vector<std::string> command{"SkarvaneConfigurator"};
        if (options.unprivileged && geteuid() == 0) {
            // nobody has no home and no session of root's to use.
            setenv("HOME", folder.c_str(), 1);
            unsetenv("XDG_RUNTIME_DIR");
            executable = "setpriv";
            command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program};
        }
        command.insert(command.end(), arguments.begin(), arguments.end());
        if (!options.wrapper.empty()) {
            // A wrapper finds the program by this word, so it must be the real executable, not the
            // menu name. With the wrapper "strace -f" and the argument "a", the command becomes
            // "strace -f", the executable, "a", and strace is what gets executed.
            command.front() = executable;
            command.insert(command.begin(), options.wrapper.begin(), options.wrapper.end());
            executable = options.wrapper.front();
        }
        // Comes after the dup2 calls, which would otherwise open descriptors 1 and 2 again.
        for (int fd : options.closed)
            close(fd);
        // The pointers lead into the strings of command, which must not change from here on.
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(executable.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a writing end, the pipe would never report its end.
    close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

// Waits for the program's exit and collects what it printed.
int Finish(const Started& started, std::string& output, std::chrono::seconds bound)
{
    // An empty pipe must not block the loop, which also has to watch for the exit and the
    // deadline.
    fcntl(started.output, F_SETFL, O_NONBLOCK);
    const auto deadline = Clock::now() + bound;
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t n;
        // Drained on every round: a program facing a full pipe would block in its write and never
        // exit.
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
    // What was printed between the last drain and the exit is still in the pipe.
    while ((n = read(started.output, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(started.output);
    // As a shell reports it: the exit code, or 128 plus the signal, so a program killed at the
    // deadline gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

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
    // True looks the atom up without creating it; if it does not exist, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib hands over 32-bit items as longs, whatever the size of a long, hence the cast below.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace

namespace {

// Searches three levels, depth 0 to 2: the root's children and two below, enough to look inside
// window managers' frames. A match is not searched further, and a window that is not viewable is
// skipped with all it contains.
void CollectWindowsOf(Display* display, pid_t pid, const std::string& title, Window under,
                      int depth, std::vector<Window>& found)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (WindowName(display, children[i]) == title && WindowPid(display, children[i]) == pid)
            found.push_back(children[i]);
        else if (depth < 2)
            CollectWindowsOf(display, pid, title, children[i], depth + 1, found);
    }
    XFree(children);
}

} // namespace

std::vector<Window> WindowsOf(Display* display, pid_t pid, const std::string& title)
{
    // Windows come and go while the tree is walked (the window manager's,
    // the program's own probes): one gone between the listing and its
    // question is skipped, not Xlib's default end of the test.
    const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    std::vector<Window> found;
    CollectWindowsOf(display, pid, title, DefaultRootWindow(display), 0, found);
    // Errors arrive late; this brings in those still under way before the previous handler
    // returns. The handler holds for the whole process, not just this display.
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

Window FindWindowOf(Display* display, pid_t pid, const std::string& title)
{
    const std::vector<Window> windows = WindowsOf(display, pid, title);
    return windows.empty() ? 0 : windows.front();
}

Window WaitForWindow(Display* display, pid_t pid, const std::string& title,
                     std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        // Looks every 20 ms; a bound of zero gives 0 without a look.
        if (Window window = FindWindowOf(display, pid, title))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void RequestClose(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window. No answer is
    // awaited, so the flush is what sends it off.
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

void ClickAt(Display* display, int x, int y, unsigned button)
{
    // Screen -1 is the one the pointer is on. The pauses after the motion and the press give the
    // program time to take in each before the next.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

namespace {

bool ExitedWithin(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    do {
        siginfo_t info{};
        // WNOWAIT leaves the process to be collected by Finish. While it still runs the call
        // succeeds with si_pid at zero, which is why info is cleared each time; a failing call, as
        // for a process already collected, counts as an exit.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return false;
}

bool SameRectangle(const XRectangle& a, const XRectangle& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

bool ClickUntilExit(Display* display, pid_t pid, int x, int y, std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    do {
        ClickAt(display, x, y);
        // The bound is checked between clicks, so the last wait may overrun it: with 5 seconds, a
        // second click at about 3.2 ends past 6.
        if (ExitedWithin(pid, std::chrono::seconds(3)))
            return true;
    } while (Clock::now() < deadline);
    return false;
}

XRectangle SettledFrame(Display* display, Window window, std::chrono::seconds bound)
{
    const bool managed = HasWindowManager(display);
    const auto deadline = Clock::now() + bound;
    XRectangle last = FrameOf(display, window);
    int same = 0;
    while (same < 10 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const XRectangle now = FrameOf(display, window);
        // A managed window may stand still before its frame is put on; until the extents appear,
        // the count stays at zero.
        const bool framed =
            !managed || !CardinalProperty(display, window, "_NET_FRAME_EXTENTS").empty();
        // Ten equal looks 50 ms apart make the half second, and any change starts over. When the
        // bound passes first, the last frame seen is returned, settled or not.
        same = framed && SameRectangle(now, last) ? same + 1 : 0;
        last = now;
    }
    return last;
}

std::vector<long> CardinalProperty(Display* display, Window window, const char* name, Atom type)
{
    std::vector<long> values;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return values;
    Atom actual;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A property of another type than asked for comes back without items, so the result is empty.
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

XRectangle FrameOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which may be the manager's frame, so
    // the root position is asked for separately.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::vector<long> extents = CardinalProperty(display, window, "_NET_FRAME_EXTENTS");
    // Without the property all four become zero, leaving the window's own rectangle. A 300x625
    // window at 101,130 with extents 1, 1, 30, 1 gives 302x656 at 100,100.
    extents.resize(4, 0); // left, right, top, bottom
    return XRectangle{static_cast<short>(x - extents[0]), static_cast<short>(y - extents[2]),
                      static_cast<unsigned short>(attributes.width + extents[0] + extents[1]),
                      static_cast<unsigned short>(attributes.height + extents[2] + extents[3])};
}

bool HasWindowManager(Display* display)
{
    // The property holds a window, so the default cardinal type would find nothing.
    return !CardinalProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK",
                             XA_WINDOW)
                .empty();
}

} // namespace program_test
