#include "ui/TextScale.h"

#include <gtk/gtk.h>

// GTK's resolution follows Xft.dpi, GNOME's text scaling factor and
// GDK_DPI_SCALE, not the display's device scale (GDK_SCALE), which GTK
// applies to everything by itself.
double TextScale()
{
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}
