#pragma once

// A desktop's task bar, shown on the test's X display for as long as the
// object lives.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace program_test {

// A task bar along the bottom of the screen, as a desktop panel reserves
// it (_NET_WM_STRUT_PARTIAL): the window manager takes it off the work area.
class TaskBar {
public:
    TaskBar(Display* display, int height) : m_display(display)
    {
        const int width = WidthOfScreen(DefaultScreenOfDisplay(display));
        const int screenHeight = HeightOfScreen(DefaultScreenOfDisplay(display));
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0,
                                       screenHeight - height, width, height, 0, 0, 0x303030);
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, m_window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dock), 1);
        const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        // Where it asks to be: the window manager would place it otherwise.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition | PSize;
        hints.x = 0;
        hints.y = screenHeight - height;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(display, m_window, &hints);
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    ~TaskBar()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_window;
};

} // namespace program_test
