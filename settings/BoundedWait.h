#pragma once

#include <functional>

// Waiting for another program to let go of a file, never for good: the
// window's thread waits here, a few seconds at most.
namespace bounded_wait {

enum class Attempt { Done, Busy };

// Tries again every few milliseconds while the attempt finds the file
// busy, for at most the given time. Between tries the waiting hook runs
// (the window keeps drawing). True once an attempt is done.
bool Retry(const std::function<Attempt()>& attempt, int milliseconds);

// What runs between tries: the window lets the toolkit draw. None by
// default.
void SetWhileWaiting(std::function<void()> hook);

// What runs once a wait that ran the hook above has ended, before the
// caller goes on: the window lets go of what it held back meanwhile.
void SetAfterWaiting(std::function<void()> hook);

} // namespace bounded_wait
