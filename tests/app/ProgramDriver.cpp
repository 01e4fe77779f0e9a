// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "ProgramDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace program_test {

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
        std::vector<std::string> command;
        if (options.unprivileged && geteuid() == 0) {
            // nobody has no home and no session of root's to use.
            setenv("HOME", folder.c_str(), 1);
            unsetenv("XDG_RUNTIME_DIR");
            command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        command.push_back(SKARVANE_PROGRAM);
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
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

} // namespace

std::vector<Window> WindowsOf(Display* display, pid_t pid, const std::string& title)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && WindowName(display, children[i]) == title &&
                WindowPid(display, children[i]) == pid)
                found.push_back(children[i]);
        }
        XFree(children);
    }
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
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

} // namespace program_test
