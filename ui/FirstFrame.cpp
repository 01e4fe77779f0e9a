#include "ui/MyFrame.h"

#include <wx/panel.h>
#include <wx/timer.h>

// Work the window's first frame does not need (the icons beyond the first,
// letting the GPU probe go) waits until the window has drawn that frame:
// it is on screen by then (under X, mapped), and the work no longer
// competes with the display server and the window itself for the
// processors. It runs once, from the event loop, right after that frame,
// before the player can have done anything with the window. A window not
// drawn within FirstFrameLimit (opened on another workspace, or covered
// at once) does it then all the same.

namespace {

const int FirstFrameLimitMs = 2000;

} // namespace

void MyFrame::AfterFirstFrame(std::function<void()> work)
{
    if (m_firstFrameDrawn)
        CallAfter(std::move(work));
    else
        m_afterFirstFrame.push_back(std::move(work));
}

void MyFrame::WatchForFirstFrame()
{
    m_panel->Connect(wxEVT_PAINT, wxPaintEventHandler(MyFrame::OnPanelPaint), nullptr, this);
    m_firstFrameLimit = std::make_unique<wxTimer>(this);
    Connect(m_firstFrameLimit->GetId(), wxEVT_TIMER,
            wxTimerEventHandler(MyFrame::OnFirstFrameLate));
    m_firstFrameLimit->StartOnce(FirstFrameLimitMs);
}

void MyFrame::StopWatchingForFirstFrame()
{
    m_panel->Disconnect(wxEVT_PAINT, wxPaintEventHandler(MyFrame::OnPanelPaint), nullptr, this);
    if (m_firstFrameLimit) {
        m_firstFrameLimit->Stop();
        Disconnect(m_firstFrameLimit->GetId(), wxEVT_TIMER,
                   wxTimerEventHandler(MyFrame::OnFirstFrameLate));
    }
}

void MyFrame::OnPanelPaint(wxPaintEvent& event)
{
    event.Skip(); // the panel paints itself as usual
    // After the frame, not in the middle of drawing it.
    if (!m_firstFrameDrawn)
        CallAfter(&MyFrame::RunAfterFirstFrame);
    m_firstFrameDrawn = true;
}

void MyFrame::OnFirstFrameLate(wxTimerEvent&)
{
    if (m_firstFrameDrawn)
        return;
    m_firstFrameDrawn = true;
    RunAfterFirstFrame();
}

void MyFrame::RunAfterFirstFrame()
{
    m_firstFrameLimit->Stop();
    const auto work = std::move(m_afterFirstFrame);
    m_afterFirstFrame.clear();
    for (const auto& step : work)
        step();
}
