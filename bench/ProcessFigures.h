#pragma once

// What the start-up bench's watcher reads about a process from outside.
#include <chrono>
#include <poll.h>
#include <string>
#include <sys/types.h>

// The sum of a field in kB over the lines of a /proc file that name it
// ("VmHWM" in status, "Private_Clean" in smaps_rollup); -1 when none does.
long FieldKb(const std::string& path, const char* field);

// CPU time so far, summed over the process's threads.
double CpuMilliseconds(pid_t pid);

// The process's first child, seen from outside: looked for among the
// process's children until found, its end told by a pidfd.
struct FirstChild {
    int pidfd = -1;
    bool ended = false;
    std::chrono::steady_clock::time_point end;

    void LookFor(pid_t parent);
    // Takes note of the end, given what poll said about the pidfd.
    void Ended(const pollfd& ready);
    // Until it is found, waits are short: it is looked for in between.
    int Wait(int milliseconds) const { return pidfd < 0 && milliseconds > 2 ? 2 : milliseconds; }
};
