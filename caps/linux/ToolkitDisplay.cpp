#include "caps/linux/ToolkitDisplay.h"

#include "caps/linux/RandrDisplayModes.h"
#include "caps/linux/WaylandDisplayModes.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <wayland-client.h>

namespace caps {

wl_display* ToolkitWaylandDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display))
        return nullptr;
    return gdk_wayland_display_get_wl_display(display);
}

bool ListToolkitRandrModes(std::vector<DisplayMode>& modes)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    gdk_x11_display_error_trap_push(display);
    const bool listed = ListRandrDisplayModesOn(GDK_DISPLAY_XDISPLAY(display), modes);
    if (gdk_x11_display_error_trap_pop(display) != 0 || !listed) {
        modes.clear();
        return false;
    }
    return true;
}

// A connection of its own to the same compositor: an output bound on the
// toolkit's connection, even on a queue of its own, would be named in the
// events of the toolkit's surfaces (KWin tells a client's surfaces of each
// output it binds), and the toolkit's own events are best left to it.
bool ListToolkitCompositorModes(std::vector<DisplayMode>& modes)
{
    if (!ToolkitWaylandDisplay())
        return false;
    wl_display* own = wl_display_connect(nullptr);
    if (!own)
        return false;
    const bool listed = ListWaylandDisplayModes(own, modes);
    wl_display_disconnect(own);
    return listed;
}

bool ToolkitDisplaySize(DisplayMode& size)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return false;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    if (geometry.width <= 0 || geometry.height <= 0)
        return false;
    size = {static_cast<std::uint32_t>(geometry.width), static_cast<std::uint32_t>(geometry.height),
            true};
    return true;
}

} // namespace caps
