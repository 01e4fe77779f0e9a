#include "app/DisplayChanges.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <vector>

// GDK tells of monitors that come and go and of a screen that changes size;
// under X the desktop's panels change the work area through the root
// window's _NET_WORKAREA, of which GDK tells nothing, so the root window's
// property changes are watched for it. Several changes in a row (a
// monitor unplugged changes all three) are answered once.
namespace {

class Watch {
public:
    Watch(wxTopLevelWindow& window, std::function<void()> changed)
        : m_window(window), m_changed(std::move(changed))
    {
        GdkDisplay* display = gdk_display_get_default();
        GdkScreen* screen = gdk_screen_get_default();
        if (!display || !screen)
            return;
        Connect(display, "monitor-added");
        Connect(display, "monitor-removed");
        Connect(screen, "monitors-changed");
        Connect(screen, "size-changed");
#ifdef GDK_WINDOWING_X11
        if (GDK_IS_X11_DISPLAY(display)) {
            m_root = gdk_screen_get_root_window(screen);
            m_workArea = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WORKAREA");
            gdk_window_set_events(m_root, GdkEventMask(gdk_window_get_events(m_root) |
                                                       GDK_PROPERTY_CHANGE_MASK));
            gdk_window_add_filter(m_root, OnRootEvent, this);
        }
#endif
    }

    ~Watch()
    {
        for (const auto& [object, handler] : m_handlers)
            g_signal_handler_disconnect(object, handler);
        if (m_root)
            gdk_window_remove_filter(m_root, OnRootEvent, this);
    }

private:
    void Connect(gpointer object, const char* signal)
    {
        m_handlers.emplace_back(object, g_signal_connect_swapped(object, signal,
                                                                 G_CALLBACK(OnChanged), this));
    }

    static void OnChanged(Watch* watch)
    {
        if (watch->m_pending)
            return;
        watch->m_pending = true;
        // The toolkit's monitors are looked up anew: the old ones may be gone.
        wxDisplay::InvalidateCache();
        watch->m_window.CallAfter([watch] {
            watch->m_pending = false;
            watch->m_changed();
        });
    }

    static GdkFilterReturn OnRootEvent(GdkXEvent* native, GdkEvent*, gpointer data)
    {
#ifdef GDK_WINDOWING_X11
        auto* watch = static_cast<Watch*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        if (event->type == PropertyNotify && event->xproperty.atom == watch->m_workArea)
            OnChanged(watch);
#endif
        return GDK_FILTER_CONTINUE;
    }

    wxTopLevelWindow& m_window;
    std::function<void()> m_changed;
    bool m_pending = false;
    std::vector<std::pair<gpointer, gulong>> m_handlers;
    GdkWindow* m_root = nullptr;
    unsigned long m_workArea = 0;
};

} // namespace

void WatchDisplayChanges(wxTopLevelWindow& window, std::function<void()> changed)
{
    auto* watch = new Watch(window, std::move(changed));
    // Gone with the window, before anything it would call is.
    window.Bind(wxEVT_DESTROY, [&window, watch](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == &window)
            delete watch;
    });
}
