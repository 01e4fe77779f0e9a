/*
 * Repeats an attempt until it is done or its time is up, with one hook run between tries and
 * another after the wait; both hooks are shared by the whole program.
 */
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

std::function<void()>& AfterHook()
{
    static std::function<void()> hook;
    return hook;
}

// Runs the after-waiting hook when the scope ends, if the wait ran the
// waiting hook.
class AfterWaiting {
public:
    ~AfterWaiting()
    {
        // Runs on either way out of the wait, but not when the first try settled it.
        if (waited && AfterHook())
            AfterHook()();
    }
    bool waited = false;
};

} // namespace

bool Retry(const std::function<Attempt()>& attempt, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    AfterWaiting after;
    for (;;) {
        // Tried before the clock is read, so a limit of 0 still gives one try.
        if (attempt() == Attempt::Done)
            return true;
        if (Clock::now() >= end)
            return false;
        if (Hook()) {
            after.waited = true;
            Hook()();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

void SetWhileWaiting(std::function<void()> hook)
{
    Hook() = std::move(hook);
}

void SetAfterWaiting(std::function<void()> hook)
{
    AfterHook() = std::move(hook);
}

} // namespace bounded_wait
