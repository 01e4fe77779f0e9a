#include "caps/linux/ChildProcess.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caps {

namespace {
using Clock = std::chrono::steady_clock;

// SIGKILL takes effect at once unless the child is stuck in the kernel.
constexpr std::chrono::milliseconds KillGrace{250};
constexpr std::chrono::milliseconds ReapInterval{1};

// SIGCONT: should one ever reach a child not waiting for it, it does
// nothing there.
sigset_t ReleaseSignal()
{
    sigset_t release;
    sigemptyset(&release);
    sigaddset(&release, SIGCONT);
    return release;
}
} // namespace

sigset_t BlockReleaseSignal()
{
    const sigset_t release = ReleaseSignal();
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, &release, &mask);
    return mask;
}

void RestoreSignalMask(const sigset_t& mask) { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }

void AwaitRelease(const sigset_t& mask, std::chrono::nanoseconds limit)
{
    const sigset_t release = ReleaseSignal();
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        if (::sigtimedwait(&release, nullptr, &wait) >= 0 || errno != EINTR)
            break;
    }
    RestoreSignalMask(mask);
}

void DieWithParent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(1);
}

bool ReaderGone(int writeEnd)
{
    // A pipe's write end reports an error once its last reader has closed.
    pollfd end{writeEnd, 0, 0};
    return ::poll(&end, 1, 0) == 1 && (end.revents & (POLLERR | POLLHUP | POLLNVAL));
}

void ReleaseChild(pid_t pid) { ::kill(pid, SIGCONT); }

std::optional<bool> ReapIfEnded(pid_t pid)
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno == EINTR)
            continue;
        // With SIGCHLD ignored the system reaps it and its status is lost;
        // the report alone must then do.
        if (done < 0)
            return errno == ECHILD;
        return std::nullopt;
    }
}

bool ReapChild(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        if (const auto ended = ReapIfEnded(pid))
            return *ended;
        if (Clock::now() >= deadline) {
            KillAndReap(pid);
            return false;
        }
        std::this_thread::sleep_for(ReapInterval);
    }
}

void KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    const auto giveUp = Clock::now() + KillGrace;
    for (;;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR) || Clock::now() >= giveUp)
            return;
        std::this_thread::sleep_for(ReapInterval);
    }
}

int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

} // namespace caps
