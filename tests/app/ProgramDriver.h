#pragma once

// Starts the real program and watches it from outside, as a user's
// desktop would: its windows on the X display, its exit, its output.
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace program_test {

using Clock = std::chrono::steady_clock;

struct Started {
    pid_t pid = -1;
    int output = -1; // the program's stdout and stderr together
};

struct StartOptions {
    std::string display;       // DISPLAY for the program; empty: ours
    bool unprivileged = false; // as nobody when we are root (setpriv)
};

// Starts the program in the folder.
Started Start(const std::vector<std::string>& arguments, const std::string& folder,
              const StartOptions& options = {});

// Waits for the program's exit and collects what it printed; kills it
// when the bound passes.
int Finish(const Started& started, std::string& output, std::chrono::seconds bound);

// Mapped top-level windows of this process with this title. Other tests
// may show windows of the same title on the same display at the same time.
std::vector<Window> WindowsOf(Display* display, pid_t pid, const std::string& title);
Window FindWindowOf(Display* display, pid_t pid, const std::string& title);
Window WaitForWindow(Display* display, pid_t pid, const std::string& title,
                     std::chrono::seconds bound);

// Windows of other programs may vanish between listing and looking at
// them; the look then simply fails.
int IgnoreXError(Display*, XErrorEvent*);

// Asks a window to close, as its close box does.
void RequestClose(Display* display, Window window);

} // namespace program_test
