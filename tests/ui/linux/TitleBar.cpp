/*
 * Looks beneath a wx window, at its GTK widgets and X11 properties, to tell who draws its title
 * bar and what that bar offers. A GTK header bar among the window's children decides the first two
 * questions. The third is answered from properties a window manager sets, so it can change while
 * events are handled.
 */
#include "tests/ui/TitleBar.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <string>

namespace {

// gtk_container_forall also visits internal children, which gtk_container_foreach would skip.
// Grandchildren are not searched; null means no header bar.
GtkWidget* HeaderBar(const wxTopLevelWindow& window)
{
    GtkWidget* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(window.GetHandle()),
        [](GtkWidget* child, gpointer data) {
            if (GTK_IS_HEADER_BAR(child))
                *static_cast<GtkWidget**>(data) = child;
        },
        &found);
    return found;
}

std::string Setting(GtkWidget* widget, const char* name)
{
    gchar* value = nullptr;
    // g_object_get hands over a copy of the string, to be freed here; an unset one reads as "".
    g_object_get(gtk_widget_get_settings(widget), name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

} // namespace

bool TitleBarIsDrawnByTheProgram(const wxTopLevelWindow& window)
{
    return HeaderBar(window) != nullptr;
}

bool TitleBarOffersMaximize(const wxTopLevelWindow& window)
{
    GtkWidget* headerBar = HeaderBar(window);
    if (!headerBar)
        return false;
    const gchar* layout = gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(headerBar));
    // No layout of its own: the desktop's, which has a maximize button.
    if (!layout || std::string(layout).find("maximize") != std::string::npos)
        return true;
    // A layout such as "menu:close" has no maximize button, yet a double click or the window menu
    // could still maximize.
    return Setting(headerBar, "gtk-titlebar-double-click") == "toggle-maximize" ||
           Setting(headerBar, "gtk-titlebar-right-click") == "menu";
}

namespace {

bool HasProperty(GdkWindow* window, const char* name)
{
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    // GDK_NONE accepts a property of whatever type; four bytes are enough to show it exists.
    const bool has = gdk_property_get(window, gdk_atom_intern(name, FALSE), GDK_NONE, 0, 4,
                                      FALSE, &type, &format, &length, &data) &&
                     data;
    g_free(data);
    return has;
}

} // namespace

bool FramedByTheDesktop(const wxTopLevelWindow& window)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(window.GetHandle());
    // A window not yet realized, or not on X11, has no X properties to ask for and counts as
    // framed.
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow))
        return true;
    GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(gdkWindow));
    // With no window manager announced on the root window no frame will come, so the answer is
    // true at once.
    return !HasProperty(root, "_NET_SUPPORTING_WM_CHECK") ||
           HasProperty(gdkWindow, "_NET_FRAME_EXTENTS");
}
