#pragma once

#include "caps/GraphicsPlatform.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A graphics platform that answers from a script and records every
// question it was asked, for exact tests of the catalogue logic.
class ScriptedPlatform : public caps::GraphicsPlatform {
public:
    // Display modes; nullopt makes the query fail.
    std::optional<std::vector<caps::DisplayMode>> modes = std::vector<caps::DisplayMode>{};
    // Driver types that give a device; the others fail.
    std::vector<caps::DriverType> workingDrivers = {caps::DriverType::Hardware};
    // Quality levels per sample count; counts not listed report 0.
    std::map<std::uint32_t, std::uint32_t> levels;

    std::vector<caps::DriverType> askedDrivers;
    std::vector<std::uint32_t> askedSampleCounts;
    int modeQueries = 0;

    bool ListDisplayModes(std::vector<caps::DisplayMode>& out) override;
    std::unique_ptr<caps::GraphicsDevice> CreateDevice(caps::DriverType type) override;
};

// Installs a platform for the lifetime of a test and restores the
// system's afterwards.
class PlatformScope {
public:
    explicit PlatformScope(caps::GraphicsPlatform& platform);
    ~PlatformScope();
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;
};

} // namespace testing_support
