#include "caps/linux/LinuxPlatform.h"

#include "caps/linux/RandrDisplayModes.h"
#include "caps/linux/ToolkitDisplay.h"

#include <algorithm>
#include <utility>

namespace caps {

namespace {
// GL names no quality levels: a listed sample count has exactly one.
class ProbedDevice : public GraphicsDevice {
public:
    explicit ProbedDevice(std::vector<std::uint32_t> sampleCounts)
        : m_sampleCounts(std::move(sampleCounts))
    {
    }

    std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) override
    {
        return std::find(m_sampleCounts.begin(), m_sampleCounts.end(), sampleCount) !=
                       m_sampleCounts.end()
                   ? 1
                   : 0;
    }

private:
    std::vector<std::uint32_t> m_sampleCounts;
};
} // namespace

LinuxPlatform::LinuxPlatform(ProbeProcess& probe, std::chrono::milliseconds bound)
    : m_probe(probe), m_bound(bound)
{
}

bool LinuxPlatform::ListDisplayModes(std::vector<DisplayMode>& modes)
{
    if ((ListToolkitRandrModes(modes) || ListRandrDisplayModes(nullptr, modes)) &&
        !modes.empty())
        return true;
    // No X display answers (a Wayland desktop without X for older
    // programs): the modes the compositor the toolkit talks to advertises.
    if (ListToolkitCompositorModes(modes))
        return true;
    // Nothing answered: the display's size, the one mode known to work,
    // which Save would write anyway, is offered rather than an empty list.
    DisplayMode size{};
    if (!ToolkitDisplaySize(size))
        return false;
    modes = {size};
    return true;
}

std::unique_ptr<GraphicsDevice> LinuxPlatform::CreateDevice(DriverType type)
{
    const DriverReport& driver = m_probe.CollectBy(Deadline())[type];
    if (!driver.deviceMade)
        return nullptr;
    return std::make_unique<ProbedDevice>(driver.sampleCounts);
}

// The bound for the answer starts when the child is let go: until then
// (the window not yet shown) the child does nothing, and only one that
// ended on its own settles the answer.
bool LinuxPlatform::DevicesPending(DeviceWait& wait)
{
    const auto deadline = m_probe.AwaitsRelease()
                              ? std::chrono::steady_clock::now() + HoldLimit + m_bound
                              : Deadline();
    if (m_probe.TryCollect(deadline))
        return false;
    wait = {m_probe.WaitDescriptor(), deadline};
    return true;
}

void LinuxPlatform::WindowShown()
{
    if (m_probe.Release())
        m_deadline = std::chrono::steady_clock::now() + m_bound;
}

std::chrono::steady_clock::time_point LinuxPlatform::Deadline()
{
    if (!m_deadline)
        m_deadline = std::chrono::steady_clock::now() + m_bound;
    return *m_deadline;
}

GraphicsPlatform& SystemGraphicsPlatform()
{
    static LinuxPlatform platform(SystemGpuProbe(), GpuProbeBound);
    return platform;
}

} // namespace caps
