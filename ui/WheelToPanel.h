#pragma once

#include <functional>
#include <memory>
#include <vector>

class wxWindow;

// Hands a turn of the mouse wheel over a control on to the scrolled panel
// the control lies on. While `toPanel` answers yes, given whether the
// player gave the control the keyboard focus (a click on it, a key such as
// Tab; not the window giving its first control the focus as it opens), a
// turn over it (up and down or sideways, by the wheel's notches or a
// touchpad's smooth scrolling) scrolls the panel as a turn over the panel
// itself would, and the control stays as it was; otherwise the control
// takes the turn as usual. Nothing is handed on once the router is
// destroyed, which must happen before the controls are.
class WheelToPanel {
public:
    using Rule = std::function<bool(bool focusGiven)>;

    virtual ~WheelToPanel() = default;

    static std::unique_ptr<WheelToPanel> Start(wxWindow& panel,
                                               const std::vector<wxWindow*>& controls,
                                               Rule toPanel);
};
