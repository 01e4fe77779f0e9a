#pragma once

#include "caps/GraphicsPlatform.h"
#include "caps/linux/ProbeProcess.h"

#include <chrono>

namespace caps {

// Display modes from RandR, from the Wayland compositor where no X display
// answers, else the display's size alone; devices from a probe child's
// report, collected the first time a device is asked for.
class LinuxPlatform : public GraphicsPlatform {
public:
    LinuxPlatform(ProbeProcess& probe, std::chrono::milliseconds bound);

    bool ListDisplayModes(std::vector<DisplayMode>& modes) override;
    std::unique_ptr<GraphicsDevice> CreateDevice(DriverType type) override;

private:
    ProbeProcess& m_probe;
    std::chrono::milliseconds m_bound;
};

} // namespace caps
