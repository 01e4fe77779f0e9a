// Times the capability queries: the RandR mode query, the EGL probe child
// from fork to reaped report, and each catalogue fill through the system
// platform. Prints median and spread of several runs as a table.
#include "caps/GraphicsPlatform.h"
#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "caps/linux/EglProbe.h"
#include "caps/linux/ProbeProcess.h"
#include "caps/linux/RandrDisplayModes.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr int Runs = 9;
constexpr std::chrono::milliseconds StartupHeadStart{300};

// Times each run of `work`; work that returns a duration times itself.
template <typename Work>
std::vector<double> Milliseconds(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double, std::milli> took{};
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            took = std::chrono::steady_clock::now() - start;
        } else {
            took = work();
        }
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

void Row(const char* what, const std::vector<double>& sorted, const std::string& result)
{
    std::printf("%-48s %4zu %10.2f %10.2f %10.2f   %s\n", what, sorted.size(),
                sorted[sorted.size() / 2], sorted.front(), sorted.back(), result.c_str());
}

std::string Counts(const caps::DriverReport& driver)
{
    if (!driver.deviceMade)
        return "no device";
    std::string text = "lists";
    for (std::uint32_t count : driver.sampleCounts)
        text += " " + std::to_string(count);
    return text;
}

} // namespace

int main()
{
    // The program's toolkit stays connected while the catalogues are
    // filled. Without any client left, an X server resets after each
    // query's connection closes and the next one waits for that.
    Display* const toolkit = XOpenDisplay(nullptr);

    std::printf("%-48s %4s %10s %10s %10s   %s\n", "what", "runs", "median ms", "min ms",
                "max ms", "result");

    std::vector<caps::DisplayMode> modes;
    bool listed = false;
    auto times = Milliseconds(Runs, [&] { listed = caps::ListRandrDisplayModes(nullptr, modes); });
    Row("RandR mode query ($DISPLAY)", times,
        listed ? std::to_string(modes.size()) + " modes" : "failed");

    caps::GpuReport report;
    times = Milliseconds(Runs, [&] {
        caps::ProbeProcess probe(caps::RunEglProbe);
        report = probe.Collect(caps::GpuProbeBound);
    });
    Row("EGL probe child: fork, probe, collect, reap", times,
        "hardware " + Counts(report[caps::DriverType::Hardware]) + "; software " +
            Counts(report[caps::DriverType::Software]));

    // Started at program start, the child works while the toolkit starts;
    // the settings window then only waits for the rest.
    times = Milliseconds(Runs, [&] {
        caps::ProbeProcess probe(caps::RunEglProbe);
        probe.Start();
        std::this_thread::sleep_for(StartupHeadStart);
        const auto start = std::chrono::steady_clock::now();
        report = probe.Collect(caps::GpuProbeBound);
        return std::chrono::steady_clock::now() - start;
    });
    Row("EGL probe collect, child started 300 ms before", times,
        "software " + Counts(report[caps::DriverType::Software]));

    times = Milliseconds(Runs, [] { EnumerateScreenModes(); });
    Row("EnumerateScreenModes (system platform)", times,
        std::to_string(ScreenModeNames.size()) + " names");

    // The system probe is collected once; later fills use its report.
    times = Milliseconds(1, [] { ProbeMultisampleModes(); });
    Row("ProbeMultisampleModes, first (collects)", times,
        std::to_string(MsaaModeNames.size()) + " names");
    times = Milliseconds(Runs, [] { ProbeMultisampleModes(); });
    Row("ProbeMultisampleModes, later (report kept)", times,
        std::to_string(MsaaModeNames.size()) + " names");

    if (toolkit)
        XCloseDisplay(toolkit);
    return 0;
}
