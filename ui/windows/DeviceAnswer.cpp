#include "ui/DeviceAnswer.h"

#include <wx/timer.h>

namespace {

// On Windows the device probe belongs to the window's construction, so
// the platform never has an answer on its way: a watch answers at the
// next turn of the event loop.
class NextTurn : public DeviceAnswerWatch, wxTimer {
public:
    explicit NextTurn(std::function<void()> answered) : m_answered(std::move(answered))
    {
        StartOnce(0);
    }

    ~NextTurn() override { wxTimer::Stop(); }

private:
    void Notify() override
    {
        const auto answered = std::move(m_answered);
        m_answered = nullptr;
        if (answered)
            answered();
    }

    std::function<void()> m_answered;
};

} // namespace

std::unique_ptr<DeviceAnswerWatch> DeviceAnswerWatch::Start(std::function<void()> answered)
{
    return std::make_unique<NextTurn>(std::move(answered));
}
