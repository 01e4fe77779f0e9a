#pragma once

// Probe children for the tests of collecting their reports: one that
// answers, and every way one can fail to.
#include "caps/linux/GpuReport.h"
#include "caps/linux/ProbeProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace probe_children {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Short, so the children that never finish cost little. Every case under
// it expects the empty answer, which a slow machine cannot change.
inline constexpr std::chrono::milliseconds Bound = 300ms;
// Only a guard against hanging: the bound and the kill grace leave room for
// a machine under load, and stay far below how long a hanging child waits.
inline constexpr std::chrono::milliseconds HangGuard = Bound + 20s;
// For children that do answer: collection ends as soon as they have, so
// this only needs to be longer than any busy machine takes to fork one.
inline constexpr std::chrono::milliseconds Patient = 60s;

inline caps::GpuReport SoftwareOnly()
{
    caps::GpuReport report;
    report[caps::DriverType::Software] = {true, {4, 2}};
    return report;
}

inline const std::string ReportText = caps::FormatGpuReport(SoftwareOnly());

// Far past any bound; finite, so a child the probe failed to kill does not
// outlive the test run for long.
[[noreturn]] inline void Hang()
{
    std::this_thread::sleep_for(120s);
    ::_exit(9);
}

// A crash in the child must not leave a core file behind in the test's folder.
[[noreturn]] inline void Crash()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

inline void ExpectReaped(pid_t pid)
{
    ASSERT_GT(pid, 0);
    errno = 0;
    const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
    EXPECT_EQ(waited, -1) << "child " << pid << " not reaped";
    EXPECT_EQ(errno, ECHILD);
    if (waited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

struct FailingChild {
    const char* what;
    caps::ProbeWork work;
};

// Every way a child can fail to answer.
inline std::vector<FailingChild> FailingChildren()
{
    return {
        {"crashes", [](int) { Crash(); }},
        {"crashes after a complete report",
         [](int fd) {
             caps::WriteAll(fd, ReportText);
             Crash();
         }},
        {"hangs", [](int) { Hang(); }},
        {"hangs after a complete report, pipe open",
         [](int fd) {
             caps::WriteAll(fd, ReportText);
             Hang();
         }},
        {"hangs after closing the pipe",
         [](int fd) {
             caps::WriteAll(fd, ReportText);
             ::close(fd);
             Hang();
         }},
        {"writes garbage", [](int fd) { caps::WriteAll(fd, "hello\n"); }},
        {"stops before the end marker",
         [](int fd) { caps::WriteAll(fd, ReportText.substr(0, ReportText.size() - 4)); }},
        {"floods the pipe",
         [](int fd) {
             const std::string chunk(4096, '7');
             while (caps::WriteAll(fd, chunk)) {
             }
         }},
        {"writes nothing", [](int) {}},
        {"throws", [](int) { throw std::runtime_error("driver trouble"); }},
        {"exits with status 3 after a complete report",
         [](int fd) {
             caps::WriteAll(fd, ReportText);
             ::_exit(3);
         }},
    };
}

} // namespace probe_children
