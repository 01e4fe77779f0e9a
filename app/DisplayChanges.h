#pragma once

#include <functional>

class wxTopLevelWindow;

// Calls `changed` from the event loop, after the desktop has told of it,
// whenever the monitors, the screen's size or the work area (the desktop's
// panels and task bar) change while the window is open.
void WatchDisplayChanges(wxTopLevelWindow& window, std::function<void()> changed);
