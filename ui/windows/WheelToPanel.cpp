#include "ui/WheelToPanel.h"

#include <wx/event.h>
#include <wx/window.h>

#include <windows.h>

// Windows sends WM_MOUSEWHEEL and WM_MOUSEHWHEEL to the window under the
// pointer (or to the one with the focus, as older versions and some mouse
// drivers do). The toolkit turns either into a wheel event on the control
// before the common control's own window procedure sees it, and leaves the
// message to the control only when no handler takes the event. A turn
// taken here goes to the panel, whose scrolling takes it as a turn over
// the panel itself (sideways only where the panel scrolls sideways).
namespace {

class WxWheelToPanel : public WheelToPanel, public wxEvtHandler {
public:
    WxWheelToPanel(wxWindow& panel, Rule toPanel) : m_panel(panel), m_toPanel(std::move(toPanel)) {}

    ~WxWheelToPanel() override
    {
        for (wxWindow* control : m_controls)
            for (const Handler& handler : Handlers())
                control->Disconnect(handler.type, handler.function, nullptr, this);
    }

    void Watch(wxWindow& control)
    {
        for (const Handler& handler : Handlers())
            control.Connect(handler.type, handler.function, nullptr, this);
        m_controls.push_back(&control);
    }

private:
    struct Handler {
        wxEventType type;
        wxObjectEventFunction function;
    };
    static std::vector<Handler> Handlers()
    {
        return {{wxEVT_MOUSEWHEEL, wxMouseEventHandler(WxWheelToPanel::OnWheel)},
                {wxEVT_SET_FOCUS, wxFocusEventHandler(WxWheelToPanel::OnFocus)},
                {wxEVT_LEFT_DOWN, wxMouseEventHandler(WxWheelToPanel::OnPress)}};
    }

    // The focus the player moves comes with a click or a key (Tab); the
    // one the window gives its first control as it opens comes with
    // neither, and a window activated again gives the focus back to the
    // control that had it, as it had it.
    void OnFocus(wxFocusEvent& event)
    {
        const auto* control = event.GetEventObject();
        if (control != m_focused) {
            m_focused = control;
            m_focusByPlayer = Down(VK_LBUTTON) || Down(VK_RBUTTON) || Down(VK_MBUTTON) ||
                              Down(VK_TAB);
        }
        event.Skip();
    }

    // A click on a control that already has the focus gives it too.
    void OnPress(wxMouseEvent& event)
    {
        m_focused = event.GetEventObject();
        m_focusByPlayer = true;
        event.Skip();
    }

    void OnWheel(wxMouseEvent& event)
    {
        const auto* control = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (!control || !m_toPanel(m_focusByPlayer && control == m_focused && HasFocus(*control))) {
            event.Skip();
            return;
        }
        wxMouseEvent turn(event);
        turn.SetEventObject(&m_panel);
        turn.SetId(m_panel.GetId());
        m_panel.GetEventHandler()->ProcessEvent(turn);
    }

    static bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

    // The focus is on the control's own window or one inside it.
    static bool HasFocus(const wxWindow& control)
    {
        const HWND window = static_cast<HWND>(control.GetHandle());
        const HWND focus = GetFocus();
        return focus && (focus == window || IsChild(window, focus));
    }

    wxWindow& m_panel;
    Rule m_toPanel;
    std::vector<wxWindow*> m_controls;
    const wxObject* m_focused = nullptr;
    bool m_focusByPlayer = false;
};

} // namespace

std::unique_ptr<WheelToPanel> WheelToPanel::Start(wxWindow& panel,
                                                  const std::vector<wxWindow*>& controls,
                                                  Rule toPanel)
{
    auto router = std::make_unique<WxWheelToPanel>(panel, std::move(toPanel));
    for (wxWindow* control : controls)
        router->Watch(*control);
    return router;
}
