#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// The few questions the catalogues ask the graphics stack. Each operating
// system answers them with its own backend; tests answer them from a script.
namespace caps {

struct DisplayMode {
    std::uint32_t width;
    std::uint32_t height;
    // The mode the display shows now, where the platform tells it (a
    // Wayland compositor does): the window then offers it first.
    bool current = false;
};

// Order of preference when a device is made: real hardware, then the
// software rasterizer, then the reference device.
enum class DriverType { Hardware, Software, Reference };

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;
    // Quality levels the device supports for the 24-bit depth / 8-bit
    // stencil format at this sample count; 0 when unsupported or unknown.
    virtual std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) = 0;
};

// What to wait on for an answer about devices that is still on its way.
struct DeviceWait {
    // Becomes readable when the answer may have come (a file descriptor).
    int descriptor = -1;
    // By then the answer is there, or known never to come.
    std::chrono::steady_clock::time_point deadline;
};

class GraphicsPlatform {
public:
    virtual ~GraphicsPlatform() = default;
    // Display modes of the first output of the first adapter, in the order
    // of DXGI's list: ascending by width, then height, then refresh rate.
    // False when they cannot be had at all.
    virtual bool ListDisplayModes(std::vector<DisplayMode>& modes) = 0;
    // A device of this driver type, or null when it cannot be made.
    virtual std::unique_ptr<GraphicsDevice> CreateDevice(DriverType type) = 0;
    // Whether CreateDevice would now have to wait: where devices are asked
    // in a helper process (Linux), its answer may still be on its way
    // while the window is built. If so, `wait` says what to wait on before
    // asking again. Most platforms answer at once.
    virtual bool DevicesPending(DeviceWait& wait);
    // The window is on screen. A platform that holds back asking the
    // drivers until then, so that the window comes first, asks them now.
    virtual void WindowShown();
};

// The platform of the machine the program runs on.
GraphicsPlatform& SystemGraphicsPlatform();

// The platform the catalogues ask; the system's unless a test swapped it.
GraphicsPlatform& ActiveGraphicsPlatform();
void UseGraphicsPlatform(GraphicsPlatform* platform); // null: the system's again

} // namespace caps
