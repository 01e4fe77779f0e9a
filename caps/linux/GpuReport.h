#pragma once

#include "caps/GraphicsPlatform.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caps {

// What the probe child found out about one driver type.
struct DriverReport {
    bool deviceMade = false;
    // Sample counts the device lists for 24-bit depth / 8-bit stencil
    // renderbuffers, in the driver's order.
    std::vector<std::uint32_t> sampleCounts;
};

// One entry per driver type. As constructed: every driver type failed.
struct GpuReport {
    std::array<DriverReport, 3> drivers;

    DriverReport& operator[](DriverType type) { return drivers[static_cast<std::size_t>(type)]; }
    const DriverReport& operator[](DriverType type) const
    {
        return drivers[static_cast<std::size_t>(type)];
    }
};

// The text the child sends through the pipe, one line each:
//   skarvane-gpu-probe 1
//   hardware none                  (no device of that type)
//   software device 4 2            (a device; the counts it lists, maybe none)
//   reference none
//   end
std::string FormatGpuReport(const GpuReport& report);

// The report, or nothing unless the text is exactly such a message,
// end marker and final newline included.
std::optional<GpuReport> ParseGpuReport(std::string_view text);

} // namespace caps
