#include "caps/MsaaModes.h"
#include "caps/linux/EglProbe.h"
#include "caps/linux/GpuProbe.h"
#include "caps/linux/ProbeProcess.h"
#include "res/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/wait.h>

using caps::DriverReport;
using caps::DriverType;
using caps::GpuProbeBound;
using caps::GpuReport;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

std::string Counts(const DriverReport& driver)
{
    std::string text;
    for (std::uint32_t count : driver.sampleCounts)
        text += (text.empty() ? "" : " ") + std::to_string(count);
    return text.empty() ? "(none)" : text;
}

void ExpectReaped(pid_t pid)
{
    ASSERT_GT(pid, 0);
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Loading Mesa and LLVM takes a tenth of a second on a quiet machine and
// can take many seconds under sanitizers with both cores busy; the devices,
// not the program's time bound, are what these tests look at.
constexpr std::chrono::milliseconds Patient = 120s;

// Mesa's llvmpipe: always present, whatever hardware the machine has.
TEST(EglDevices, SoftwareDeviceListsItsSampleCounts)
{
    caps::ProbeProcess probe(caps::RunEglProbe);
    const GpuReport& report = probe.Collect(Patient);
    ExpectReaped(probe.ChildPid());

    const DriverReport& software = report[DriverType::Software];
    ASSERT_TRUE(software.deviceMade) << "no EGL device marked EGL_MESA_device_software";
    RecordProperty("software_sample_counts", Counts(software));
    RecordProperty("hardware_sample_counts", report[DriverType::Hardware].deviceMade
                                                 ? Counts(report[DriverType::Hardware])
                                                 : "no device");
    std::printf("software device lists: %s\n", Counts(software).c_str());
    for (std::uint32_t count : software.sampleCounts)
        EXPECT_GE(count, 2u);
    const auto& counts = software.sampleCounts;
    EXPECT_NE(std::find(counts.begin(), counts.end(), 4u), counts.end()) << "llvmpipe lists 4";
    EXPECT_FALSE(report[DriverType::Reference].deviceMade);
}

TEST(EglDevices, SystemCatalogueIsOffPlusTheLadderOfTheFirstDevice)
{
    caps::StartGpuProbe();
    const pid_t child = caps::SystemGpuProbe().ChildPid();
    caps::StartGpuProbe();
    EXPECT_EQ(caps::SystemGpuProbe().ChildPid(), child);

    caps::UseGraphicsPlatform(nullptr);
    const auto start = Clock::now();
    ProbeMultisampleModes();
    EXPECT_LT(Clock::now() - start, GpuProbeBound + 20s) << "the program's bound was not kept";
    ExpectReaped(child);

    // The program's own bound applies here, so a machine under heavy load
    // may have given up on the child; then the catalogue must be empty.
    const GpuReport& report = caps::SystemGpuProbe().Collect(GpuProbeBound);
    const DriverReport& device = report[DriverType::Hardware].deviceMade
                                     ? report[DriverType::Hardware]
                                     : report[DriverType::Software];
    if (!device.deviceMade) {
        EXPECT_TRUE(MsaaModeNames.empty()) << "no device answered in time, yet modes are listed";
        return;
    }
    // One quality level per listed count: plain entries only, up to the
    // first power of two the device does not list.
    CatalogueNames expected = {texts::MsaaOff};
    for (std::uint32_t samples = 2; std::count(device.sampleCounts.begin(),
                                               device.sampleCounts.end(), samples) > 0;
         samples *= 2)
        expected.push_back(MsaaModeName(samples));
    EXPECT_EQ(MsaaModeNames, expected) << "device lists " << Counts(device);
    EXPECT_EQ(LookupName(MsaaModeSettings, texts::MsaaOff), NamePair(1, 0));
}

} // namespace
