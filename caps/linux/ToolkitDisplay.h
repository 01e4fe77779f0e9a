#pragma once

#include "caps/GraphicsPlatform.h"

#include <vector>

struct wl_display;

// What the toolkit (GDK) knows of the display it opened, for the modes
// when the display system itself cannot be asked.
namespace caps {

// The toolkit's connection to a Wayland compositor; null when it runs on
// X or has opened no display.
wl_display* ToolkitWaylandDisplay();

// When the toolkit runs on X, the modes RandR lists
// (ListRandrDisplayModes), asked on the toolkit's own connection: a
// connection of the program's own would cost its set-up, and under load
// every round trip to the server costs a wait for it to be scheduled.
// False when it runs on Wayland, or RandR did not answer without errors.
bool ListToolkitRandrModes(std::vector<DisplayMode>& modes);

// When the toolkit runs on Wayland, the modes its compositor advertises
// for the first output (ListWaylandDisplayModes), asked over a connection
// of the program's own. False when it runs on X or nothing answered.
bool ListToolkitCompositorModes(std::vector<DisplayMode>& modes);

// The primary display's size, as the window's placement and Save's
// fallback see it. False when the toolkit has opened no display or
// knows no size for it.
bool ToolkitDisplaySize(DisplayMode& size);

} // namespace caps
