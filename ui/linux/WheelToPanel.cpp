#include "ui/WheelToPanel.h"

#include <wx/window.h>

#include <gtk/gtk.h>

// GTK's lists and sliders take a turn of the wheel under the pointer in
// their "scroll-event" handlers, which run after those connected to them.
// A control is made of several widgets (a slider showing its numbers is a
// box around the scale; a list a box around a button), and the event goes
// to the innermost one under the pointer first, then outwards; so each of
// them stops it here when the rule says so, and hands it to the panel's
// own widget, where the toolkit scrolls the panel as for a turn over the
// panel itself (by notches or smoothly; sideways only where the panel
// scrolls sideways).
namespace {

class GtkWheelToPanel : public WheelToPanel {
public:
    GtkWheelToPanel(wxWindow& panel, Rule toPanel) : m_panel(panel), m_toPanel(std::move(toPanel)) {}

    ~GtkWheelToPanel() override
    {
        for (const Connection& connection : m_connections)
            g_signal_handler_disconnect(connection.object, connection.handler);
    }

    void Watch(wxWindow& control)
    {
        GtkWidget* widget = control.GetHandle();
        if (!widget)
            return;
        m_watched.push_back(std::make_unique<Watched>(Watched{this, widget}));
        StopIn(widget, m_watched.back().get());
        GtkWidget* window = gtk_widget_get_toplevel(widget);
        if (!m_window && GTK_IS_WINDOW(window)) {
            m_window = GTK_WINDOW(window);
            Connect(window, "set-focus", G_CALLBACK(OnFocusMoved), this);
        }
    }

private:
    struct Watched {
        GtkWheelToPanel* router;
        GtkWidget* control;
    };
    struct Connection {
        gpointer object;
        gulong handler;
    };

    void Connect(gpointer object, const char* signal, GCallback callback, gpointer data)
    {
        m_connections.push_back(Connection{object, g_signal_connect(object, signal, callback, data)});
    }

    // The widget and every widget inside it, the toolkit's own included.
    void StopIn(GtkWidget* widget, Watched* watched)
    {
        Connect(widget, "scroll-event", G_CALLBACK(OnScroll), watched);
        Connect(widget, "button-press-event", G_CALLBACK(OnPress), watched);
        if (GTK_IS_CONTAINER(widget)) {
            std::vector<GtkWidget*> children;
            gtk_container_forall(GTK_CONTAINER(widget), Collect, &children);
            for (GtkWidget* child : children)
                StopIn(child, watched);
        }
    }

    static void Collect(GtkWidget* child, gpointer children)
    {
        static_cast<std::vector<GtkWidget*>*>(children)->push_back(child);
    }

    // The focus the player moves comes with a click or a key; the one the
    // window gives its first control as it opens comes with neither. Only
    // the control the focus moved to counts as chosen.
    static void OnFocusMoved(GtkWindow*, GtkWidget* focus, gpointer data)
    {
        auto& router = *static_cast<GtkWheelToPanel*>(data);
        GdkEvent* event = gtk_get_current_event();
        const GdkEventType type = event ? event->type : GDK_NOTHING;
        const bool byPlayer =
            type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN;
        if (event)
            gdk_event_free(event);
        router.m_chosen = nullptr;
        for (const auto& watched : router.m_watched) {
            if (byPlayer && focus &&
                (focus == watched->control || gtk_widget_is_ancestor(focus, watched->control)))
                router.m_chosen = watched->control;
        }
    }

    // A left click on a control that already has the focus chooses it too
    // (no focus moves); other buttons choose nothing by themselves.
    static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data)
    {
        const auto* watched = static_cast<Watched*>(data);
        GtkWheelToPanel& router = *watched->router;
        if (event->button == GDK_BUTTON_PRIMARY && router.HasFocus(watched->control))
            router.m_chosen = watched->control;
        return FALSE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data)
    {
        const auto* watched = static_cast<Watched*>(data);
        GtkWheelToPanel& router = *watched->router;
        if (!router.m_toPanel(router.m_chosen == watched->control &&
                              router.HasFocus(watched->control)))
            return FALSE;
        router.HandToPanel(event);
        return TRUE;
    }

    // The window's focus is on one of the control's widgets (a slider's
    // scale, a list's button), which the toolkit does not always count as
    // the control's.
    bool HasFocus(GtkWidget* control) const
    {
        GtkWidget* focus = m_window ? gtk_window_get_focus(m_window) : nullptr;
        return focus && (focus == control || gtk_widget_is_ancestor(focus, control));
    }

    // The panel's scrolled window holds the widget the toolkit draws the
    // panel in and takes the panel's wheel turns on.
    void HandToPanel(GdkEventScroll* event)
    {
        GtkWidget* scrolled = m_panel.GetHandle();
        GtkWidget* view = GTK_IS_BIN(scrolled) ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
        if (view)
            gtk_widget_event(view, reinterpret_cast<GdkEvent*>(event));
    }

    wxWindow& m_panel;
    Rule m_toPanel;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_chosen = nullptr; // the control the player gave the focus
    std::vector<std::unique_ptr<Watched>> m_watched;
    std::vector<Connection> m_connections;
};

} // namespace

std::unique_ptr<WheelToPanel> WheelToPanel::Start(wxWindow& panel,
                                                  const std::vector<wxWindow*>& controls,
                                                  Rule toPanel)
{
    auto router = std::make_unique<GtkWheelToPanel>(panel, std::move(toPanel));
    for (wxWindow* control : controls)
        router->Watch(*control);
    return router;
}
