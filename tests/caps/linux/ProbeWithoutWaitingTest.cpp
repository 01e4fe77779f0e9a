// Collecting a probe child's report without waiting for it, as the
// window's event loop does, and children held back until released.
#include "caps/MsaaModes.h"
#include "caps/linux/LinuxPlatform.h"
#include "caps/linux/ProbeProcess.h"
#include "res/Texts.h"
#include "tests/caps/linux/ProbeChildren.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <thread>

using caps::FormatGpuReport;
using caps::LinuxPlatform;
using caps::ProbeProcess;
using caps::WriteAll;
using testing_support::PlatformScope;
using namespace probe_children;

namespace {

// What the window's event loop does while devices are pending: waits on
// what the platform names, no longer than its deadline, then asks again.
void WaitLikeTheEventLoop(caps::GraphicsPlatform& platform)
{
    caps::DeviceWait wait;
    while (platform.DevicesPending(wait)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.deadline - Clock::now());
        pollfd ready{wait.descriptor, POLLIN, 0};
        ::poll(&ready, wait.descriptor >= 0 ? 1 : 0,
               static_cast<int>(std::max<long long>(left.count(), 0)) + 1);
    }
}

// Waits until the descriptor can be read.
void AwaitReadable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, static_cast<int>(Patient.count())), 1);
}

// What a descriptor of this process is: "pipe:[…]", "anon_inode:[pidfd]", …
std::string DescriptorKind(int fd)
{
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

// A pipe the test writes a byte to each time a child waiting on it may go on.
struct GoSignal {
    int fds[2] = {-1, -1};
    GoSignal() { EXPECT_EQ(::pipe(fds), 0); }
    ~GoSignal()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Give() { WriteAll(fds[1], "g"); }
    void Await() const // in the child
    {
        char byte = 0;
        while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
};

// The same children, collected the way the window does it: never waiting
// in the probe, only on what it names.
TEST(ProbeProcess, WithoutWaitingAnyFailingChildEndsAsEveryDriverTypeFailed)
{
    for (const FailingChild& c : FailingChildren()) {
        SCOPED_TRACE(c.what);
        ProbeProcess probe(c.work);
        LinuxPlatform platform(probe, Bound);
        PlatformScope scope(platform);

        const auto start = Clock::now();
        WaitLikeTheEventLoop(platform);
        EXPECT_LT(Clock::now() - start, HangGuard);
        EXPECT_EQ(probe.WaitDescriptor(), -1);

        MsaaModeNames = {"stale"};
        EXPECT_TRUE(ProbeMultisampleModesIfAnswered());
        EXPECT_TRUE(MsaaModeNames.empty());
        ExpectReaped(probe.ChildPid());
    }
}

// A report that comes in pieces stays pending until its child has sent
// all of it and ended; then it is the catalogue's, with nothing waited for.
TEST(ProbeProcess, AReportComingInPiecesIsTakenInWithoutWaiting)
{
    GoSignal go;
    ProbeProcess probe([&go](int fd) {
        go.Await();
        WriteAll(fd, ReportText.substr(0, 10));
        go.Await();
        WriteAll(fd, ReportText.substr(10));
    });
    LinuxPlatform platform(probe, Patient);
    PlatformScope scope(platform);

    caps::DeviceWait wait;
    MsaaModeNames = {"stale"};
    ASSERT_FALSE(ProbeMultisampleModesIfAnswered());
    EXPECT_TRUE(MsaaModeNames.empty()) << "a list from before shown while pending";
    ASSERT_TRUE(platform.DevicesPending(wait));
    EXPECT_EQ(DescriptorKind(wait.descriptor).rfind("pipe:", 0), 0u) << DescriptorKind(wait.descriptor);

    go.Give();
    AwaitReadable(wait.descriptor);
    EXPECT_TRUE(platform.DevicesPending(wait)) << "half a report taken for an answer";

    go.Give();
    WaitLikeTheEventLoop(platform);
    EXPECT_TRUE(ProbeMultisampleModesIfAnswered());
    EXPECT_EQ(MsaaModeNames, (CatalogueNames{texts::MsaaOff, "MSAA  2x", "MSAA  4x"}));
    ExpectReaped(probe.ChildPid());
}

// A child that has closed its pipe but not ended yet is waited for through
// a descriptor of the process itself, so its report still counts.
TEST(ProbeProcess, AChildThatClosedItsPipeIsWaitedForUntilItEnds)
{
    GoSignal go;
    ProbeProcess probe([&go](int fd) {
        WriteAll(fd, ReportText);
        ::close(fd);
        go.Await();
    });
    LinuxPlatform platform(probe, Patient);
    PlatformScope scope(platform);

    caps::DeviceWait wait;
    ASSERT_TRUE(platform.DevicesPending(wait));
    while (DescriptorKind(wait.descriptor).rfind("pipe:", 0) == 0) {
        AwaitReadable(wait.descriptor);
        ASSERT_TRUE(platform.DevicesPending(wait)) << "settled before the child ended";
    }
    EXPECT_EQ(DescriptorKind(wait.descriptor), "anon_inode:[pidfd]");

    go.Give();
    WaitLikeTheEventLoop(platform);
    EXPECT_EQ(FormatGpuReport(probe.Collect(0ms)), ReportText);
    ExpectReaped(probe.ChildPid());
}

// Held back, the child does nothing until it is let go: the window lets
// it go once it is on screen, and a wait for the report lets it go first.
TEST(ProbeProcess, AHeldBackChildWorksOnlyOnceReleased)
{
    {
        SCOPED_TRACE("released");
        ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); }, caps::ProbeStart::WhenReleased);
        LinuxPlatform platform(probe, Patient);
        caps::DeviceWait wait;
        ASSERT_TRUE(platform.DevicesPending(wait));
        // A child that went on by itself would have written by now.
        pollfd ready{wait.descriptor, POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 300), 0) << "a child held back answered";
        EXPECT_TRUE(platform.DevicesPending(wait));

        const auto start = Clock::now();
        platform.WindowShown();
        WaitLikeTheEventLoop(platform);
        EXPECT_LT(Clock::now() - start, caps::HoldLimit) << "not released";
        EXPECT_EQ(FormatGpuReport(probe.Collect(0ms)), ReportText);
        ExpectReaped(probe.ChildPid());
    }
    {
        SCOPED_TRACE("collected");
        ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); }, caps::ProbeStart::WhenReleased);
        probe.Start();
        const auto start = Clock::now();
        EXPECT_EQ(FormatGpuReport(probe.Collect(Patient)), ReportText);
        EXPECT_LT(Clock::now() - start, caps::HoldLimit) << "not released";
        ExpectReaped(probe.ChildPid());
    }
}

// A window not yet drawn has not let its child go: the child's bound for
// its answer starts only then, however long the window took.
TEST(ProbeProcess, TheBoundForTheAnswerStartsWhenTheChildIsLetGo)
{
    ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); }, caps::ProbeStart::WhenReleased);
    LinuxPlatform platform(probe, 200ms);
    caps::DeviceWait wait;
    ASSERT_TRUE(platform.DevicesPending(wait));
    std::this_thread::sleep_for(600ms); // three bounds and more before it is let go
    EXPECT_TRUE(platform.DevicesPending(wait)) << "settled before the child was let go";
    platform.WindowShown();
    WaitLikeTheEventLoop(platform);
    EXPECT_EQ(FormatGpuReport(probe.Collect(0ms)), ReportText);
    ExpectReaped(probe.ChildPid());
}

// Let go when nobody reads its pipe any more (the program that held it
// has closed it, or ended), the child ends without touching a driver.
TEST(ProbeProcess, AChildWhoseReaderIsGoneEndsWithoutWorking)
{
    GoSignal worked;
    ProbeProcess probe([&worked](int) { worked.Give(); }, caps::ProbeStart::WhenReleased);
    probe.Start();
    const auto child = probe.Running();
    ASSERT_TRUE(child);
    // The reader's descriptor now names the null device: the pipe has no reader.
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(null, child->fd), child->fd);
    ::close(null);

    probe.Collect(Patient);
    ExpectReaped(child->pid);
    pollfd ready{worked.fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the child did its work for nobody";
}

} // namespace
