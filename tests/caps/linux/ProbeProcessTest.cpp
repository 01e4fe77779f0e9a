#include "caps/MsaaModes.h"
#include "caps/linux/LinuxPlatform.h"
#include "caps/linux/ProbeProcess.h"
#include "res/Texts.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using caps::DriverType;
using caps::FormatGpuReport;
using caps::GpuReport;
using caps::LinuxPlatform;
using caps::ProbeProcess;
using caps::ProbeWork;
using caps::WriteAll;
using testing_support::PlatformScope;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Short, so the children that never finish cost little. Every case under
// it expects the empty answer, which a slow machine cannot change.
constexpr std::chrono::milliseconds Bound = 300ms;
// Only a guard against hanging: the bound and the kill grace leave room for
// a machine under load, and stay far below how long a hanging child waits.
constexpr std::chrono::milliseconds HangGuard = Bound + 20s;
// For children that do answer: collection ends as soon as they have, so
// this only needs to be longer than any busy machine takes to fork one.
constexpr std::chrono::milliseconds Patient = 60s;

GpuReport SoftwareOnly()
{
    GpuReport report;
    report[DriverType::Software] = {true, {4, 2}};
    return report;
}

const std::string ReportText = FormatGpuReport(SoftwareOnly());

// Far past any bound; finite, so a child the probe failed to kill does not
// outlive the test run for long.
[[noreturn]] void Hang()
{
    std::this_thread::sleep_for(120s);
    ::_exit(9);
}

// A crash in the child must not leave a core file behind in the test's folder.
[[noreturn]] void Crash()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

void ExpectReaped(pid_t pid)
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

TEST(ProbeProcess, CollectsTheChildsReportAndReapsIt)
{
    ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); });
    probe.Start();
    const pid_t child = probe.ChildPid();
    probe.Start();
    EXPECT_EQ(probe.ChildPid(), child) << "a second Start forked again";

    EXPECT_EQ(FormatGpuReport(probe.Collect(Patient)), ReportText);
    ExpectReaped(child);
    // Collected once; a later call answers from what it kept.
    EXPECT_EQ(FormatGpuReport(probe.Collect(0ms)), ReportText);
}

TEST(ProbeProcess, DevicesAnswerFromTheReport)
{
    ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); });
    LinuxPlatform platform(probe, Patient);
    PlatformScope scope(platform);

    ProbeMultisampleModes();

    // No hardware device, so the software one: 2 and 4 listed, 8 not.
    EXPECT_EQ(MsaaModeNames,
              (CatalogueNames{texts::MsaaOff, "MSAA  2x", "MSAA  4x"}));
    EXPECT_EQ(LookupName(MsaaModeSettings, "MSAA  4x"), NamePair(4, 0));
    EXPECT_EQ(platform.CreateDevice(DriverType::Hardware), nullptr);
    EXPECT_EQ(platform.CreateDevice(DriverType::Reference), nullptr);
    ExpectReaped(probe.ChildPid());
}

TEST(ProbeProcess, AnyFailingChildMeansEveryDriverTypeFailed)
{
    struct Case {
        const char* what;
        ProbeWork work;
    };
    const Case cases[] = {
        {"crashes", [](int) { Crash(); }},
        {"crashes after a complete report",
         [](int fd) {
             WriteAll(fd, ReportText);
             Crash();
         }},
        {"hangs", [](int) { Hang(); }},
        {"hangs after a complete report, pipe open",
         [](int fd) {
             WriteAll(fd, ReportText);
             Hang();
         }},
        {"hangs after closing the pipe",
         [](int fd) {
             WriteAll(fd, ReportText);
             ::close(fd);
             Hang();
         }},
        {"writes garbage", [](int fd) { WriteAll(fd, "hello\n"); }},
        {"stops before the end marker",
         [](int fd) { WriteAll(fd, ReportText.substr(0, ReportText.size() - 4)); }},
        {"floods the pipe",
         [](int fd) {
             const std::string chunk(4096, '7');
             while (WriteAll(fd, chunk)) {
             }
         }},
        {"writes nothing", [](int) {}},
        {"throws", [](int) { throw std::runtime_error("driver trouble"); }},
        {"exits with status 3 after a complete report",
         [](int fd) {
             WriteAll(fd, ReportText);
             ::_exit(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeProcess probe(c.work);
        LinuxPlatform platform(probe, Bound);
        PlatformScope scope(platform);
        MsaaModeNames = {"stale"};

        const auto start = Clock::now();
        ProbeMultisampleModes();
        const auto elapsed = Clock::now() - start;

        EXPECT_TRUE(MsaaModeNames.empty());
        EXPECT_TRUE(MsaaModeSettings.empty());
        EXPECT_EQ(FormatGpuReport(probe.Collect(Bound)), FormatGpuReport(GpuReport{}));
        EXPECT_LT(elapsed, HangGuard);
        ExpectReaped(probe.ChildPid());
    }
}

TEST(ProbeProcess, AChildNeverCollectedIsKilledWithItsProbe)
{
    pid_t child = 0;
    {
        ProbeProcess probe([](int) { Hang(); });
        probe.Start();
        child = probe.ChildPid();
    }
    ExpectReaped(child);
}

} // namespace
