/*
 * Answers from the script's fields and logs each question before answering it, so refused ones are
 * recorded too. A device keeps a reference to its platform and looks the levels up at each call,
 * so the platform must outlive it.
 */
#include "tests/support/ScriptedPlatform.h"

#include <algorithm>

namespace testing_support {

namespace {
class ScriptedDevice : public caps::GraphicsDevice {
public:
    explicit ScriptedDevice(ScriptedPlatform& platform) : m_platform(platform) {}

    std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) override
    {
        m_platform.askedSampleCounts.push_back(sampleCount);
        const auto found = m_platform.levels.find(sampleCount);
        return found == m_platform.levels.end() ? 0 : found->second;
    }

private:
    ScriptedPlatform& m_platform;
};
} // namespace

bool ScriptedPlatform::ListDisplayModes(std::vector<caps::DisplayMode>& out)
{
    ++modeQueries;
    if (!modes)
        return false;
    // Reached only with a list, which may be empty; a failed query leaves out as it was.
    out = *modes;
    return true;
}

std::unique_ptr<caps::GraphicsDevice> ScriptedPlatform::CreateDevice(caps::DriverType type)
{
    askedDrivers.push_back(type);
    if (std::find(workingDrivers.begin(), workingDrivers.end(), type) == workingDrivers.end())
        return nullptr;
    return std::make_unique<ScriptedDevice>(*this);
}

PlatformScope::PlatformScope(caps::GraphicsPlatform& platform)
{
    caps::UseGraphicsPlatform(&platform);
}

// No earlier platform is remembered, so ending a nested scope does not bring the outer one back.
PlatformScope::~PlatformScope() { caps::UseGraphicsPlatform(nullptr); }

} // namespace testing_support
