#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <sys/types.h>

// What a parent does with a short-lived child process of its own: hold it
// back until the parent lets it go on, see whether it has ended, reap it,
// kill it.
namespace caps {

// Before a fork of a child to be held back: blocks the signal that lets it
// go on, so that it cannot come before the child waits for it. Returns the
// signal mask to take again, in the parent right after the fork and in the
// child once it goes on.
sigset_t BlockReleaseSignal();
void RestoreSignalMask(const sigset_t& mask);

// In the child: waits until the parent lets it go on or `limit` has passed,
// then takes `mask` again.
void AwaitRelease(const sigset_t& mask, std::chrono::nanoseconds limit);

// In the child, first thing: asks to be killed when the parent dies, and
// ends at once when the parent is already gone (it died before the ask
// took effect). The signal comes when the parent's thread that forked the
// child ends; an exec of the parent keeps that thread, and so the ask
// holds for the program the parent becomes.
void DieWithParent(pid_t parent);

// In the child: whether nobody reads the pipe whose write end this is any
// more, so that the work would be done for nothing.
bool ReaderGone(int writeEnd);

// In the parent: lets a child held back go on. Harmless to one that is not
// held back (SIGCONT ends nothing).
void ReleaseChild(pid_t pid);

// Reaps the child if it has ended, without waiting: nothing while it runs,
// else whether it ended by itself with status 0.
std::optional<bool> ReapIfEnded(pid_t pid);

// Reaps the child, killing it if it still runs at `deadline`. True when it
// ended by itself with status 0.
bool ReapChild(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Kills the child and reaps it, unless it is stuck in the kernel: then it
// is left behind after a short grace rather than holding up the program.
void KillAndReap(pid_t pid);

// A descriptor that becomes readable when the process ends; -1 where the
// system has none.
int OpenPidfd(pid_t pid);

} // namespace caps
