#include "settings/BoundedWait.h"

#include <chrono>
#include <thread>

namespace bounded_wait {

namespace {

std::function<void()>& Hook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

bool Retry(const std::function<Attempt()>& attempt, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (attempt() == Attempt::Done)
            return true;
        if (Clock::now() >= end)
            return false;
        if (Hook())
            Hook()();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void SetWhileWaiting(std::function<void()> hook)
{
    Hook() = std::move(hook);
}

} // namespace bounded_wait
