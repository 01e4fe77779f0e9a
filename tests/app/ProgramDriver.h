#pragma once

// Starts the real program and watches it from outside, as a user's
// desktop would: its windows on the X display, its exit, its output.
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace program_test {

using Clock = std::chrono::steady_clock;

struct Started {
    pid_t pid = -1;
    int output = -1; // the program's stdout and stderr together
};

struct StartOptions {
    const char* program = nullptr; // the executable; null: the command users run
    std::string display;       // DISPLAY for the program; empty: ours
    bool unprivileged = false; // as nobody when we are root (setpriv)
    std::vector<std::pair<std::string, std::string>> environment; // set for the program
    std::vector<std::string> wrapper; // a command the program is run under (strace ...)
    std::vector<int> closed;          // standard descriptors the program starts without
};

// Starts the program in the folder, with the command's name as argv[0]
// whichever executable it is, as from a menu.
Started Start(const std::vector<std::string>& arguments, const std::string& folder,
              const StartOptions& options = {});

// Waits for the program's exit and collects what it printed; kills it
// when the bound passes.
int Finish(const Started& started, std::string& output, std::chrono::seconds bound);

// Mapped top-level windows of this process with this title. Other tests
// may show windows of the same title on the same display at the same time.
// A window manager puts each window into a frame window of its own.
std::vector<Window> WindowsOf(Display* display, pid_t pid, const std::string& title);
Window FindWindowOf(Display* display, pid_t pid, const std::string& title);
Window WaitForWindow(Display* display, pid_t pid, const std::string& title,
                     std::chrono::seconds bound);

// Windows of other programs may vanish between listing and looking at
// them; the look then simply fails.
int IgnoreXError(Display*, XErrorEvent*);

// Asks a window to close, as its close box does.
void RequestClose(Display* display, Window window);

// A real click through the X server (XTest), as a user's mouse makes it:
// the pointer moved there, then the button pressed and released. Buttons 4
// and 5 turn the wheel a notch up and down, 6 and 7 sideways.
void ClickAt(Display* display, int x, int y, unsigned button = 1);

// Clicks there again and again until the process ends: a click that comes
// before the window is ready to take it is lost, and one after the window
// has gone hits the desktop. False when it has not ended within the bound;
// the process is not collected either way.
bool ClickUntilExit(Display* display, pid_t pid, int x, int y, std::chrono::seconds bound);

// Waits until the window's frame (FrameOf) has kept its place and size for
// half a second, and under a window manager has been framed; the frame then.
XRectangle SettledFrame(Display* display, Window window, std::chrono::seconds bound);

// A window property of 32-bit items; empty when the window has none.
std::vector<long> CardinalProperty(Display* display, Window window, const char* name,
                                   Atom type = 6 /* XA_CARDINAL */);

// The frame a window manager puts around the window, title bar included,
// in root coordinates; the window alone without one.
XRectangle FrameOf(Display* display, Window window);

bool HasWindowManager(Display* display);

} // namespace program_test
