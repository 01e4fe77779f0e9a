#include "caps/linux/ToolkitDisplay.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

namespace caps {

wl_display* ToolkitWaylandDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display))
        return nullptr;
    return gdk_wayland_display_get_wl_display(display);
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
