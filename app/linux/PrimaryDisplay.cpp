#include "app/PrimaryDisplay.h"

#include <wx/display.h>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace {

// Whether the desktop says which part of the screen its panels leave
// free. On X that is the root window's _NET_WORKAREA, which window managers
// set; without one, GDK cuts each monitor with a made-up area of the first
// monitor's size at 0,0, which leaves a monitor standing elsewhere only a
// corner, though nothing covers any of it.
bool DesktopTellsTheWorkArea()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* gdk = gdk_display_get_default();
    if (gdk && GDK_IS_X11_DISPLAY(gdk)) {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk);
        const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
        if (workArea == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, DefaultRootWindow(display), workArea, 0, 4,
                                             False, XA_CARDINAL, &type, &format, &count, &left,
                                             &data) == Success;
        if (data)
            XFree(data);
        return read && type == XA_CARDINAL && format == 32 && count >= 4;
    }
#endif
    return true;
}

} // namespace

// wxDisplay() is the monitor the toolkit marks primary, else the first.
wxRect PrimaryDisplayArea() { return wxDisplay().GetGeometry(); }

wxRect PrimaryWorkArea() { return WorkAreaOf(wxDisplay()); }

wxRect WorkAreaOf(const wxDisplay& display)
{
    return DesktopTellsTheWorkArea() ? display.GetClientArea() : display.GetGeometry();
}
