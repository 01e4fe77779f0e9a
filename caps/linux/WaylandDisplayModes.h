#pragma once

#include "caps/GraphicsPlatform.h"

#include <cstdint>
#include <vector>

struct wl_display;

namespace caps {

// A mode as a Wayland compositor advertises it for an output (wl_output's
// mode event).
struct WaylandMode {
    std::int32_t width;
    std::int32_t height;
    std::int32_t refresh; // mHz; 0 where the compositor names none
    std::uint32_t flags;  // WL_OUTPUT_MODE_CURRENT, WL_OUTPUT_MODE_PREFERRED
};

// The modes in the order the RandR path gives: ascending by width, then
// height, then refresh rate; a mode advertised twice is listed once, and
// the one the output shows now is marked current. Modes without a size
// are left out.
std::vector<DisplayMode> OrderWaylandModes(std::vector<WaylandMode> modes);

// The modes the compositor advertises for its first output, in the order
// of OrderWaylandModes, asked on an event queue of its own: the
// connection may be the toolkit's, whose objects and queue are left
// alone. False when the compositor has no output, advertises no mode for
// it, or the connection fails.
bool ListWaylandDisplayModes(wl_display* display, std::vector<DisplayMode>& modes);

} // namespace caps
