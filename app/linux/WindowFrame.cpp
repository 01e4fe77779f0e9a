#include "app/WindowFrame.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <cstring>
#include <string>

// GTK's pixels already follow the display's scale.
double DisplayScale(const wxWindow&) { return 1.0; }

namespace {

struct Held {
    wxTopLevelWindow* window;
    wxSize size;
    wxSize margins; // the invisible shadow around a client-drawn frame
};

void FindTitleBar(GtkWidget* widget, gpointer found)
{
    if (GTK_IS_HEADER_BAR(widget))
        *static_cast<GtkWidget**>(found) = widget;
}

GtkWidget* TitleBar(GtkWidget* window)
{
    GtkWidget* found = nullptr;
    gtk_container_forall(GTK_CONTAINER(window), FindTitleBar, &found);
    return found;
}

// A window whose size is fixed has nothing to maximize: the window manager
// gets no maximize function, and a title bar that GTK draws itself (on
// Wayland) no maximize button, and its double and right clicks, which
// would maximize or offer to, do nothing. (A compositor may still be told
// to maximize a client-drawn window; weston then ends the connection of a
// client that keeps its size, so nothing of this program may ask it.)
void DropMaximize(GtkWidget* widget, gpointer)
{
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        gdk_window_set_functions(window, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE |
                                                       GDK_FUNC_CLOSE));
    }
    if (GtkWidget* titleBar = TitleBar(widget)) {
        const gchar* layout = gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(titleBar));
        std::string kept = layout ? layout : "menu:minimize,close";
        for (const char* part : {",maximize", "maximize,", "maximize"}) {
            const std::size_t at = kept.find(part);
            if (at != std::string::npos) {
                kept.erase(at, std::strlen(part));
                break;
            }
        }
        gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(titleBar), kept.c_str());
        g_object_set(gtk_widget_get_settings(widget), "gtk-titlebar-double-click", "none",
                     "gtk-titlebar-right-click", "none", nullptr);
    }
}

// What lies around the visible frame: the window's whole allocation less
// its title bar and content.
wxSize InvisibleMargins(GtkWidget* widget)
{
    GtkAllocation whole;
    gtk_widget_get_allocation(widget, &whole);
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(widget));
    if (!content)
        return wxSize(0, 0);
    GtkAllocation visible;
    gtk_widget_get_allocation(content, &visible);
    if (GtkWidget* titleBar = TitleBar(widget)) {
        if (gtk_widget_get_visible(titleBar)) {
            GtkAllocation title;
            gtk_widget_get_allocation(titleBar, &title);
            gdk_rectangle_union(&visible, &title, &visible);
        }
    }
    return wxSize(std::max(0, whole.width - visible.width),
                  std::max(0, whole.height - visible.height));
}

// The title bar and borders that a window manager put around the window
// without the toolkit knowing of them: GTK learns a frame's extents only
// when the window manager tells them before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS), which KWin does not; it sets them on the
// window (_NET_FRAME_EXTENTS) once it has framed it. None on Wayland.
wxSize UnknownFrameExtents(const wxTopLevelWindow& window)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(window.GetHandle());
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdkWindow ||
        !gdk_property_get(gdkWindow, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                          gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type,
                          &format, &length, &data) ||
        !data) {
        return wxSize(0, 0);
    }
    wxSize extents(0, 0);
    // Left, right, top, bottom: asked for as 32-bit items, handed over as
    // C longs.
    if (format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
        const auto* values = reinterpret_cast<const long*>(data);
        extents = wxSize(static_cast<int>(values[0] + values[1]),
                         static_cast<int>(values[2] + values[3]));
    }
    g_free(data);
    const wxSize known = window.GetSize() - window.GetClientSize();
    return wxSize(std::max(0, extents.GetWidth() - known.GetWidth()),
                  std::max(0, extents.GetHeight() - known.GetHeight()));
}

// The size the toolkit is asked for: its own idea of the window, which
// leaves out what it does not know of the frame.
wxSize WholeSize(const Held* held)
{
    return held->size + held->margins - UnknownFrameExtents(*held->window);
}

void Resize(Held* held)
{
    const wxSize whole = WholeSize(held);
    held->window->SetSizeHints(whole, whole);
    held->window->SetSize(whole);
}

void OnAllocated(GtkWidget* widget, GdkRectangle*, gpointer data)
{
    auto* held = static_cast<Held*>(data);
    const wxSize margins = InvisibleMargins(widget);
    if (margins == held->margins)
        return;
    held->margins = margins;
    // GTK first allocates the window as it is shown, before it maps it:
    // resized right then, the window's first frame on screen already has
    // its size, as GTK lays the window out again before it draws it.
    if (!gtk_widget_get_mapped(widget)) {
        Resize(held);
        return;
    }
    // Later, not while GTK is allocating.
    held->window->CallAfter([held] { Resize(held); });
}

void Release(gpointer data, GClosure*) { delete static_cast<Held*>(data); }

// Where the window's held size is found again; the size-allocate
// connection owns it.
const char* const HeldKey = "skarvane-held-size";

// Where the frame's extents arrive only once the window is framed, the
// window manager first framed the content at the size held for the whole
// frame. The window then takes the size that leaves the frame at the held
// size, and its frame goes back where the program put it (the first time
// only: later the user may have moved it).
struct Framed {
    Held* held;
    wxPoint position;
    bool placed;
};

gboolean OnPropertyChanged(GtkWidget* widget, GdkEventProperty* event, gpointer data)
{
    if (event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        return FALSE;
    auto* framed = static_cast<Framed*>(data);
    Held* held = framed->held;
    if (held->window->GetSize() == WholeSize(held))
        return FALSE;
    Resize(held);
    if (!framed->placed) {
        framed->placed = true;
        gtk_window_move(GTK_WINDOW(widget), framed->position.x, framed->position.y);
    }
    return FALSE;
}

void ReleaseFramed(gpointer data, GClosure*) { delete static_cast<Framed*>(data); }

// A window manager may place a new window where it likes (openbox puts it
// in the top-left corner); once it is on screen, it is moved where the
// program put it, the frame's corner at that point. Only the first time:
// later the user may have moved it.
gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data)
{
    const wxPoint position = *static_cast<const wxPoint*>(data);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnMapped), data);
    gtk_window_move(GTK_WINDOW(widget), position.x, position.y);
    return FALSE;
}

void ReleasePoint(gpointer data, GClosure*) { delete static_cast<wxPoint*>(data); }

} // namespace

void HoldVisibleFrameSize(wxTopLevelWindow& window, const wxSize& size)
{
    GtkWidget* widget = window.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    // On mapping: the toolkit sets its own functions and title bar buttons
    // when the window is realized.
    if (gtk_widget_get_mapped(widget))
        DropMaximize(widget, nullptr);
    g_signal_connect_data(widget, "map-event", G_CALLBACK(OnMapped),
                          new wxPoint(window.GetPosition()), ReleasePoint, GConnectFlags(0));
    g_signal_connect_after(widget, "map", G_CALLBACK(DropMaximize), nullptr);
    auto* held = new Held{&window, size, wxSize(0, 0)};
    g_object_set_data(G_OBJECT(widget), HeldKey, held);
    g_signal_connect_data(widget, "size-allocate", G_CALLBACK(OnAllocated), held, Release,
                          G_CONNECT_AFTER);
    gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect_data(widget, "property-notify-event", G_CALLBACK(OnPropertyChanged),
                          new Framed{held, window.GetPosition(), false}, ReleaseFramed,
                          G_CONNECT_AFTER);
}

void ResizeVisibleFrame(wxTopLevelWindow& window, const wxRect& frame)
{
    GtkWidget* widget = window.GetHandle();
    auto* held = widget ? static_cast<Held*>(g_object_get_data(G_OBJECT(widget), HeldKey))
                        : nullptr;
    if (!held) {
        window.SetSizeHints(frame.GetSize(), frame.GetSize());
        window.SetSize(frame);
        return;
    }
    held->size = frame.GetSize();
    Resize(held);
    window.Move(frame.GetPosition());
}

wxSize VisibleFrameSize(const wxTopLevelWindow& window)
{
    GtkWidget* widget = window.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget))
        return window.GetSize();
    return window.GetSize() - InvisibleMargins(widget) + UnknownFrameExtents(window);
}

namespace {

// Whether GTK lays the scrolled window's scroll bars over its content as
// indicators, as it decides when it realizes the window (which may not have
// happened yet): the window's own setting, the desktop's, and
// GTK_OVERLAY_SCROLLING=0, which turns them off.
bool OverlayScrolling(GtkScrolledWindow* scrolled)
{
    gboolean overlay = gtk_scrolled_window_get_overlay_scrolling(scrolled);
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(scrolled));
    if (overlay && settings &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-overlay-scrolling"))
        g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
    const gchar* forced = g_getenv("GTK_OVERLAY_SCROLLING");
    return overlay && !(forced && std::strcmp(forced, "0") == 0);
}

} // namespace

// The toolkit's panel with scroll bars is a GtkScrolledWindow; classic
// scroll bars take their width beside the content, indicators none.
int ScrollBarRoom(wxWindow& panel)
{
    GtkWidget* widget = panel.GetHandle();
    if (!widget || !GTK_IS_SCROLLED_WINDOW(widget) ||
        OverlayScrolling(GTK_SCROLLED_WINDOW(widget)))
        return 0;
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(widget));
    if (!bar)
        return 0;
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(bar, &minimum, &natural);
    return natural;
}
