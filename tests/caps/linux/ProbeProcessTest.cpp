// Collecting a probe child's report, waiting for it.
#include "caps/MsaaModes.h"
#include "caps/linux/LinuxPlatform.h"
#include "caps/linux/ProbeProcess.h"
#include "res/Texts.h"
#include "tests/caps/linux/ProbeChildren.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

using caps::DriverType;
using caps::FormatGpuReport;
using caps::GpuReport;
using caps::LinuxPlatform;
using caps::ProbeProcess;
using caps::WriteAll;
using testing_support::PlatformScope;
using namespace probe_children;

namespace {

TEST(ProbeProcess, CollectsTheChildsReportAndReapsIt)
{
    ProbeProcess probe([](int fd) { WriteAll(fd, ReportText); });
    // Start is called twice around reading the pid: a second fork would change the pid and leave
    // the first child unaccounted for.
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

    // Start is not called here, so asking for devices through the platform has to fork the child;
    // ExpectReaped below fails without a real pid.
    ProbeMultisampleModes();

    // No hardware device, so the software one: 2 and 4 listed, 8 not.
    EXPECT_EQ(MsaaModeNames,
              (CatalogueNames{texts::MsaaOff, "MSAA  2x", "MSAA  4x"}));
    EXPECT_EQ(LookupName(MsaaModeSettings, "MSAA  4x"), NamePair(4, 0));
    // The report says "none" for these two types, so no device object may come back for them.
    EXPECT_EQ(platform.CreateDevice(DriverType::Hardware), nullptr);
    EXPECT_EQ(platform.CreateDevice(DriverType::Reference), nullptr);
    ExpectReaped(probe.ChildPid());
}

TEST(ProbeProcess, AnyFailingChildMeansEveryDriverTypeFailed)
{
    for (const FailingChild& c : FailingChildren()) {
        SCOPED_TRACE(c.what);
        ProbeProcess probe(c.work);
        LinuxPlatform platform(probe, Bound);
        PlatformScope scope(platform);
        // A leftover name shows that a failed probe empties the catalogue rather than leaving it
        // as it was.
        MsaaModeNames = {"stale"};

        const auto start = Clock::now();
        ProbeMultisampleModes();
        const auto elapsed = Clock::now() - start;

        EXPECT_TRUE(MsaaModeNames.empty());
        EXPECT_TRUE(MsaaModeSettings.empty());
        // A complete report does not count if its child then crashes, hangs or exits with status
        // 3: the answer equals a report in which no device was made.
        EXPECT_EQ(FormatGpuReport(probe.Collect(Bound)), FormatGpuReport(GpuReport{}));
        // The guard is 300 ms + 20 s = 20.3 s, while a hanging child sleeps 120 s, so passing
        // means it was not waited out.
        EXPECT_LT(elapsed, HangGuard);
        ExpectReaped(probe.ChildPid());
    }
}

TEST(ProbeProcess, AChildNeverCollectedIsKilledWithItsProbe)
{
    // Kept outside the block because the probe is gone when the pid is checked. ExpectReaped does
    // not wait, so the probe's destructor must have both killed and reaped the child.
    pid_t child = 0;
    {
        ProbeProcess probe([](int) { Hang(); });
        probe.Start();
        child = probe.ChildPid();
    }
    ExpectReaped(child);
}

} // namespace
