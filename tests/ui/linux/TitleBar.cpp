#include "tests/ui/TitleBar.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <string>

namespace {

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
    return Setting(headerBar, "gtk-titlebar-double-click") == "toggle-maximize" ||
           Setting(headerBar, "gtk-titlebar-right-click") == "menu";
}
