// Stands in for the window program in the hand-over tests: it has the
// program's own early probe start (EarlyProbe.cpp is linked in), and prints
// what it was handed and what the probe reported, one key=value a line:
//
//   fds=0 1 2 5c        descriptors open when main began; "c": close-on-exec
//   env=...             the hand-over variables as main sees them, or "clear"
//   child=PID           the probe child it collects from
//   report=...          the collected report, lines joined by '|'
//   collect_ms=N        how long collecting took
//
// usage: handover_client BOUND_MS
#include "caps/linux/ProbeHandover.h"
#include "caps/linux/ProbeProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>

namespace {

std::string OpenDescriptors()
{
    std::set<int> fds;
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return "unknown";
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            fds.insert(std::atoi(entry->d_name));
    }
    fds.erase(::dirfd(folder));
    ::closedir(folder);
    std::string text;
    for (int fd : fds) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(fd);
        if (::fcntl(fd, F_GETFD) & FD_CLOEXEC)
            text += 'c';
    }
    return text;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(name) + "=" + value : std::string();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    std::printf("fds=%s\n", OpenDescriptors().c_str());
    std::string env = Variable(caps::ProbeFdVariable) + Variable(caps::ProbePidVariable);
    std::printf("env=%s\n", env.empty() ? "clear" : env.c_str());

    caps::ProbeProcess& probe = caps::SystemGpuProbe();
    std::printf("child=%d\n", static_cast<int>(probe.ChildPid()));
    const auto start = std::chrono::steady_clock::now();
    std::string report = caps::FormatGpuReport(probe.Collect(std::chrono::milliseconds(std::atoi(argv[1]))));
    const auto took = std::chrono::steady_clock::now() - start;
    for (char& c : report) {
        if (c == '\n')
            c = '|';
    }
    std::printf("report=%s\n", report.c_str());
    std::printf("collect_ms=%lld\n", static_cast<long long>(
                                         std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    return 0;
}
