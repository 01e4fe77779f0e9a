#pragma once

#include "caps/linux/ProbeProcess.h"

#include <string>

// The command the user runs on Linux is a small launcher in front of the
// window program. It starts the GPU probe child before anything else is
// loaded, then becomes the window program, handing the child over. The
// child waits to be released (caps::ProbeStart::WhenReleased): the window
// program lets it go once its window is on screen, so that loading the
// drivers does not hold up the window on a machine with few cores.

// The window program's file: `relative` (a folder, relative to the
// launcher's own) and the launcher's file name. Empty when the launcher's
// own file cannot be found.
std::string WindowProgramPath(const std::string& relative);

// Starts a probe child that does `work` once released, then replaces this
// process with `program` (same process id, same arguments), handing the
// child over. A child that cannot be handed over is killed and reaped
// before the exec; the window program then starts one of its own.
// Returns only when the exec failed, with errno telling why; the child
// is then killed and reaped again.
void ExecWithProbe(const std::string& program, char* const argv[], caps::ProbeWork work);
