#include "ui/DeviceAnswer.h"

#include "caps/GraphicsPlatform.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <algorithm>

namespace {

// The platform's descriptor is watched by the toolkit's own event loop (a
// GLib source under GTK), and a timer stands for the deadline. Each time
// either fires the platform is asked again; it may name another
// descriptor to wait on (the probe child's pipe, then its end).
class WatchInEventLoop : public DeviceAnswerWatch, wxEventLoopSourceHandler, wxTimer {
public:
    explicit WatchInEventLoop(std::function<void()> answered) : m_answered(std::move(answered))
    {
        // Asked once more from the loop, so `answered` never runs before
        // Start has returned.
        StartOnce(0);
    }

    ~WatchInEventLoop() override { wxTimer::Stop(); }

private:
    void OnReadWaiting() override { Look(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { Look(); }
    void Notify() override { Look(); }

    void Look()
    {
        if (!m_answered)
            return;
        caps::DeviceWait wait;
        if (!caps::ActiveGraphicsPlatform().DevicesPending(wait)) {
            m_source.reset();
            wxTimer::Stop();
            const auto answered = std::move(m_answered);
            m_answered = nullptr;
            answered();
            return;
        }
        if (wait.descriptor != m_descriptor) {
            m_source.reset();
            m_descriptor = wait.descriptor;
            if (m_descriptor >= 0)
                m_source.reset(wxEventLoopBase::AddSourceForFD(
                    m_descriptor, this, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
        }
        if (!IsRunning()) {
            // Past the deadline the platform answers at once; a timer that
            // fires a little early is set again.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                wait.deadline - std::chrono::steady_clock::now());
            StartOnce(static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 60 * 60 * 1000)));
        }
    }

    std::function<void()> m_answered;
    int m_descriptor = -1;
    std::unique_ptr<wxEventLoopSource> m_source;
};

} // namespace

std::unique_ptr<DeviceAnswerWatch> DeviceAnswerWatch::Start(std::function<void()> answered)
{
    return std::make_unique<WatchInEventLoop>(std::move(answered));
}
