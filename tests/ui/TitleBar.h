#pragma once

class wxTopLevelWindow;

// Whether the window's title bar is drawn by the toolkit inside the window
// (GTK on Wayland) rather than by a window manager or the system.
bool TitleBarIsDrawnByTheProgram(const wxTopLevelWindow& window);

// Whether such a title bar offers to maximize the window: a button, or a
// double or right click on it.
bool TitleBarOffersMaximize(const wxTopLevelWindow& window);

// Whether a window manager that frames windows has framed this one yet
// (it says so on the window); true where none does.
bool FramedByTheDesktop(const wxTopLevelWindow& window);
