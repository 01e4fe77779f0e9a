#include "ui/MyFrame.h"

#include "ui/WheelToPanel.h"

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>

// A player turning the wheel to scroll a panel that stopped at the screen's
// edge must not change a list or slider that happens to pass under the
// pointer on the way: while the panel can scroll, such a turn scrolls the
// panel, unless the player has given the control the keyboard focus (a
// click, Tab), which shows that the control is meant. A panel that cannot
// scroll (the usual window) leaves the wheel to the controls as ever.
bool MyFrame::WheelScrollsPanel(bool focusGiven) const
{
    const bool panelScrolls =
        m_panel->GetScrollRange(wxVERTICAL) > m_panel->GetScrollThumb(wxVERTICAL);
    return panelScrolls && !focusGiven;
}

void MyFrame::PassWheelToPanel()
{
    m_wheelToPanel = WheelToPanel::Start(
        *m_panel,
        {m_screenModeChoice, m_msaaChoice, m_anisoSlider, m_viewDistanceSlider, m_mouseXSlider,
         m_mouseYSlider},
        [this](bool focusGiven) { return WheelScrollsPanel(focusGiven); });
}
