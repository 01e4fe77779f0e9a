#include "ui/TextScale.h"

#include <gtk/gtk.h>

#include <cmath>

namespace {

// GTK's own interface font when the desktop sets none: "Sans 10". GNOME's
// stock font, "Cantarell 11" (which GTK takes from GNOME's settings on
// Wayland), counts as standard too: GNOME enlarges text through its text
// scaling factor, which the resolution already carries.
const double ToolkitFontPoints = 10.0;
const double LargestStandardPoints = 11.0;

} // namespace

// GTK's resolution follows Xft.dpi, GNOME's text scaling factor and
// GDK_DPI_SCALE, not the display's device scale (GDK_SCALE), which GTK
// applies to everything by itself.
double TextScale()
{
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
    return (dpi > 0 ? dpi / 96.0 : 1.0) * DesktopFontScale();
}

// The desktop (XSETTINGS under X, settings.ini, the portal's settings on
// Wayland) sets gtk-font-name; a size in pixels counts at 96 dpi.
double DesktopFontScale()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return 1.0;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    if (!name)
        return 1.0;
    PangoFontDescription* font = pango_font_description_from_string(name);
    g_free(name);
    double points = double(pango_font_description_get_size(font)) / PANGO_SCALE;
    if (pango_font_description_get_size_is_absolute(font))
        points *= 72.0 / 96.0;
    pango_font_description_free(font);
    const double scale = points / ToolkitFontPoints;
    return std::isfinite(scale) && points > LargestStandardPoints ? scale : 1.0;
}
