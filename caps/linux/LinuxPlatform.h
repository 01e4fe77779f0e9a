#pragma once

#include "caps/GraphicsPlatform.h"
#include "caps/linux/ProbeProcess.h"

#include <chrono>
#include <optional>

namespace caps {

// Display modes from RandR, from the Wayland compositor where no X display
// answers, else the display's size alone; devices from a probe child's
// report. The child has `bound` to answer from the first question about
// devices, or, when it is held back until the window is shown, from then;
// until it has answered, devices are pending.
class LinuxPlatform : public GraphicsPlatform {
public:
    LinuxPlatform(ProbeProcess& probe, std::chrono::milliseconds bound);

    bool ListDisplayModes(std::vector<DisplayMode>& modes) override;
    std::unique_ptr<GraphicsDevice> CreateDevice(DriverType type) override;
    bool DevicesPending(DeviceWait& wait) override;
    void WindowShown() override;

private:
    std::chrono::steady_clock::time_point Deadline();

    ProbeProcess& m_probe;
    std::chrono::milliseconds m_bound;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

} // namespace caps
