#pragma once

#include "caps/linux/ProbeProcess.h"

#include <optional>

// Handing a running probe child from a launcher to the program it exec's,
// in the way socket activation hands over sockets: the pipe's read end
// stays open across exec and two environment variables name it and the
// child. exec keeps the process id, so the child stays a child of the
// program that receives it, which can wait for it and kill it as usual;
// and the child's parent-death signal (ChildProcess.h), tied to the
// launcher's one thread, which the exec keeps, still comes when that
// program ends.
namespace caps {

inline constexpr const char* ProbeFdVariable = "SKARVANE_PROBE_FD";
inline constexpr const char* ProbePidVariable = "SKARVANE_PROBE_PID";

// Lets the child's pipe survive exec and names both in the environment.
// False, with nothing changed, when it cannot.
bool ExportProbeChild(const ProbeChild& child);

// Undoes ExportProbeChild after an exec that failed.
void WithdrawProbeChild(const ProbeChild& child);

// The probe child handed over to this program, if the environment names
// one that really is: a readable pipe open under that number, and a
// process that is this process's own child. The variables are cleared in
// any case, so no program started later sees them, and the pipe is made
// close-on-exec. Anything that does not check out is left alone.
std::optional<ProbeChild> TakeHandedOverProbe();

} // namespace caps
