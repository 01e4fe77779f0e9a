// The launcher's hand-over of the GPU probe child to the window program.
// A stand-in for the window program (handover_client, with the program's
// own early probe start) is exec'd the way the launcher does it, and
// prints what it received.
#include "app/linux/Launch.h"
#include "caps/linux/GpuReport.h"
#include "caps/linux/ProbeHandover.h"
#include "caps/linux/ProbeProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using caps::DriverType;
using caps::FormatGpuReport;
using caps::GpuReport;
using caps::WriteAll;
using namespace std::chrono_literals;

namespace {

// The bound the stand-in collects with: short, so a silent child costs
// little; still far longer than a child that answers needs.
constexpr int BoundMs = 1000;
// Time on top of the bound for the stand-in to start and the killed
// child to be reaped, generous for a machine under load.
constexpr int SlackMs = 20000;

using Launcher = std::function<void()>; // runs in the forked child; must exec

// Runs `launch` in a child whose only descriptors are standard input
// (/dev/null) and standard output and error (a pipe to us); returns what
// the child printed as key=value pairs and its exit status.
std::map<std::string, std::string> RunLauncher(const Launcher& launch, int& status)
{
    int output[2];
    if (::pipe(output) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close_range(3, ~0U, 0);
        launch();
        ::_exit(126);
    }
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    ::waitpid(pid, &status, 0);

    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    values["output"] = text;
    return values;
}

char* const* ClientArguments()
{
    static std::string bound = std::to_string(BoundMs);
    static char* arguments[] = {const_cast<char*>(SKARVANE_HANDOVER_CLIENT), bound.data(), nullptr};
    return arguments;
}

// The launcher's own way, with a probe child doing `work` in place of EGL.
// The child first tells the test its process id.
Launcher ThroughLauncher(caps::ProbeWork work)
{
    return [work] {
        ExecWithProbe(SKARVANE_HANDOVER_CLIENT, ClientArguments(), [work](int fd) {
            const std::string line = "launched=" + std::to_string(::getpid()) + "\n";
            WriteAll(1, line);
            work(fd);
        });
    };
}

std::string OneLine(std::string report)
{
    for (char& c : report) {
        if (c == '\n')
            c = '|';
    }
    return report;
}

const std::string Failed = OneLine(FormatGpuReport(GpuReport{}));

std::string Distinctive()
{
    GpuReport report;
    report[DriverType::Hardware] = {true, {16, 8, 2}};
    return FormatGpuReport(report);
}

[[noreturn]] void Hang()
{
    std::this_thread::sleep_for(30s);
    ::_exit(9);
}

[[noreturn]] void Crash()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// "0 1 2 3c" -> true when only the standard descriptors and exactly one
// close-on-exec one are open.
bool StandardPlusOneCloseOnExec(const std::string& fds)
{
    std::istringstream words(fds);
    std::vector<std::string> open;
    for (std::string word; words >> word;)
        open.push_back(word);
    return open.size() == 4 && open[0] == "0" && open[1] == "1" && open[2] == "2" &&
           open[3].size() > 1 && open[3].back() == 'c';
}

TEST(ProbeHandover, TheReportArrivesThroughTheInheritedPipe)
{
    const std::string report = Distinctive();
    int status = 0;
    auto got = RunLauncher(ThroughLauncher([report](int fd) { WriteAll(fd, report); }), status);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got["output"];
    EXPECT_EQ(got["report"], OneLine(report));
    EXPECT_EQ(got["child"], got["launched"]) << "the stand-in did not take the launcher's child";
    EXPECT_EQ(got["env"], "clear") << "the hand-over would reach programs started later";
    // Nothing but the handed-over pipe, and that no longer inheritable.
    EXPECT_TRUE(StandardPlusOneCloseOnExec(got["fds"])) << got["fds"];
}

TEST(ProbeHandover, ADeadOrSilentChildGivesTheEmptyCatalogueWithinTheBound)
{
    struct Case {
        const char* what;
        caps::ProbeWork work;
        bool waitsForTheBound;
    };
    const std::string report = Distinctive();
    const Case cases[] = {
        {"crashes", [](int) { Crash(); }, false},
        {"crashes after a complete report",
         [report](int fd) {
             WriteAll(fd, report);
             Crash();
         },
         false},
        {"hangs", [](int) { Hang(); }, true},
        {"hangs after a complete report", [report](int fd) {
             WriteAll(fd, report);
             Hang();
         },
         true},
        {"writes garbage", [](int fd) { WriteAll(fd, "hello\n"); }, false},
        {"writes nothing", [](int) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = 0;
        auto got = RunLauncher(ThroughLauncher(c.work), status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got["output"];
        EXPECT_EQ(got["child"], got["launched"]);
        EXPECT_EQ(got["report"], Failed);
        const int took = std::atoi(got["collect_ms"].c_str());
        EXPECT_LT(took, BoundMs + SlackMs);
        if (c.waitsForTheBound) {
            EXPECT_GE(took, BoundMs - 50);
        }
        // Killed and reaped by the stand-in, not left running.
        EXPECT_TRUE(ProcessGone(std::atoi(got["launched"].c_str())));
    }
}

TEST(ProbeHandover, StartedDirectlyTheProgramProbesByItself)
{
    int status = 0;
    auto got = RunLauncher([] { ::execv(SKARVANE_HANDOVER_CLIENT, ClientArguments()); }, status);

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got["output"];
    EXPECT_GT(std::atoi(got["child"].c_str()), 0) << "no probe child of its own";
    EXPECT_EQ(got["env"], "clear");
    EXPECT_TRUE(StandardPlusOneCloseOnExec(got["fds"])) << got["fds"];
}

// Variables that name no probe of ours are cleared and otherwise ignored:
// the program forks its own probe and leaves the named descriptor alone.
TEST(ProbeHandover, AHandOverThatDoesNotCheckOutIsIgnored)
{
    enum class Fd { None, StandardInputPipe, File, PipeReadEnd, PipeWriteEnd };
    struct Case {
        const char* what;
        Fd opened; // what is open as descriptor 5 (or 0)
        const char* fd;
        const char* pid; // "own": a child of the process, null: unset
    };
    const Case cases[] = {
        {"not a number", Fd::PipeReadEnd, "five", "own"},
        {"a number with more after it", Fd::PipeReadEnd, "5x", "own"},
        {"standard input, though a pipe", Fd::StandardInputPipe, "0", "own"},
        {"a closed descriptor", Fd::None, "5", "own"},
        {"a file", Fd::File, "5", "own"},
        {"a pipe's write end", Fd::PipeWriteEnd, "5", "own"},
        {"another process's child", Fd::PipeReadEnd, "5", "1"},
        {"no process named", Fd::PipeReadEnd, "5", nullptr},
        {"a negative process id", Fd::PipeReadEnd, "5", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = 0;
        auto got = RunLauncher(
            [&c] {
                int ends[2];
                if (c.opened == Fd::File)
                    ::dup2(::open("/proc/self/cmdline", O_RDONLY), 5);
                if (c.opened != Fd::None && c.opened != Fd::File && ::pipe(ends) == 0) {
                    if (c.opened == Fd::StandardInputPipe)
                        ::dup2(ends[0], 0);
                    else
                        ::dup2(ends[c.opened == Fd::PipeReadEnd ? 0 : 1], 5);
                }
                ::close_range(6, ~0U, 0);
                ::close_range(3, 4, 0);
                std::string pid = c.pid ? c.pid : "";
                if (pid == "own") {
                    // Ends at once; a child not yet waited for is still one's own.
                    const pid_t child = ::fork();
                    if (child == 0)
                        ::_exit(0);
                    pid = std::to_string(child);
                }
                WriteAll(1, "named=" + pid + "\n");
                ::setenv(caps::ProbeFdVariable, c.fd, 1);
                if (c.pid)
                    ::setenv(caps::ProbePidVariable, pid.c_str(), 1);
                ::execv(SKARVANE_HANDOVER_CLIENT, ClientArguments());
            },
            status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got["output"];
        EXPECT_EQ(got["env"], "clear");
        EXPECT_GT(std::atoi(got["child"].c_str()), 0) << "no probe of its own";
        EXPECT_NE(got["child"], got["named"]) << "took the named process for its probe";
        if (c.opened != Fd::None && c.opened != Fd::StandardInputPipe) {
            EXPECT_NE((" " + got["fds"] + " ").find(" 5 "), std::string::npos)
                << "descriptor 5 not left as it was: " << got["fds"];
        }
    }
}

// Started with standard input closed, the probe's pipe would be descriptor
// 0, which is never handed over: the held child is killed before the exec
// rather than left to wake and work for nobody, and the program starts its own.
TEST(ProbeHandover, AChildThatCannotBeHandedOverIsKilledBeforeTheExec)
{
    const std::string report = Distinctive();
    const Launcher launch = ThroughLauncher([report](int fd) { WriteAll(fd, report); });
    int status = 0;
    auto got = RunLauncher(
        [&launch] {
            ::close(STDIN_FILENO);
            launch();
        },
        status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got["output"];
    EXPECT_EQ(got.count("launched"), 0u) << "the launcher's child went on working";
    EXPECT_GT(std::atoi(got["child"].c_str()), 0) << "no probe of its own";
    EXPECT_NE(got["report"], OneLine(report));
}

TEST(ProbeHandover, AFailedExecTakesTheChildBack)
{
    errno = 0;
    ExecWithProbe("/nonexistent/SkarvaneConfigurator", ClientArguments(), [](int) { Hang(); });
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::getenv(caps::ProbeFdVariable), nullptr);
    EXPECT_EQ(std::getenv(caps::ProbePidVariable), nullptr);
    // The only child this test process had is gone, reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProbeHandover, TheLauncherWithoutItsWindowProgramSaysSoAndFails)
{
    char pattern[] = "/tmp/skarvane-launcher-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string copy = folder + "/SkarvaneConfigurator";
    ASSERT_EQ(std::system(("cp '" SKARVANE_LAUNCHER "' '" + copy + "'").c_str()), 0);

    int status = 0;
    auto got = RunLauncher(
        [&copy] {
            char* arguments[] = {const_cast<char*>(copy.c_str()), nullptr};
            ::execv(copy.c_str(), arguments);
        },
        status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << got["output"];
    EXPECT_NE(got["output"].find("cannot start the window program"), std::string::npos)
        << got["output"];
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace
