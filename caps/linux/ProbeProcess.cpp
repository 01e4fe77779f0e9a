#include "caps/linux/ProbeProcess.h"

#include "caps/linux/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace caps {

namespace {
using Clock = std::chrono::steady_clock;

// A report is a few dozen bytes; a child that sends more is not sending one.
constexpr std::size_t MaxReportBytes = 64 * 1024;

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}
} // namespace

// Reads until the writer closes its end (Closed), or until `deadline`
// finds nothing more to read (Open): a deadline already past takes only
// what is there now. Failed on an error or an oversized message.
ProbeProcess::Pipe ProbeProcess::ReadPipe(int fd, Clock::time_point deadline, std::string& text)
{
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, MillisecondsUntil(deadline));
        if (polled < 0 && errno != EINTR)
            return Pipe::Failed;
        if (polled == 0)
            return Pipe::Open;
        if (polled < 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Pipe::Failed;
        }
        if (got == 0)
            return Pipe::Closed;
        if (text.size() + static_cast<std::size_t>(got) > MaxReportBytes)
            return Pipe::Failed;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

ProbeProcess::ProbeProcess(ProbeWork work, ProbeStart start)
    : m_work(std::move(work)), m_start(start)
{
}

ProbeProcess::~ProbeProcess()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    if (m_pid > 0 && !m_collected)
        KillAndReap(m_pid);
}

void ProbeProcess::Start()
{
    if (m_started)
        return;
    m_started = true;
    // Close-on-exec: a program the parent starts later must not hold the
    // pipe open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const bool held = m_start == ProbeStart::WhenReleased;
    const sigset_t mask = held ? BlockReleaseSignal() : sigset_t{};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (held && pid != 0)
        RestoreSignalMask(mask);
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The child shares the parent's atexit handlers, static objects and
        // stdio buffers; _exit leaves them all alone.
        // Never outlives the program that wants its answer, nor works for
        // one that no longer reads it (a launcher whose hand-over failed,
        // a window closed while the child was held back).
        DieWithParent(parent);
        ::close(fds[0]);
        if (held)
            AwaitRelease(mask, HoldLimit);
        if (ReaderGone(fds[1]))
            ::_exit(1);
        int status = 0;
        try {
            if (m_work)
                m_work(fds[1]);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    m_fd = fds[0];
    m_pid = pid;
}

bool ProbeProcess::Adopt(ProbeChild child)
{
    if (m_started || child.pid <= 0 || child.fd < 0)
        return false;
    m_started = true;
    m_pid = child.pid;
    m_fd = child.fd;
    return true;
}

bool ProbeProcess::Release()
{
    if (m_released || m_pid <= 0 || m_collected)
        return false;
    m_released = true;
    ReleaseChild(m_pid);
    return true;
}

std::optional<ProbeChild> ProbeProcess::Running() const
{
    if (m_pid <= 0 || m_collected)
        return std::nullopt;
    return ProbeChild{m_pid, m_fd};
}

const GpuReport& ProbeProcess::Collect(std::chrono::milliseconds bound)
{
    return CollectBy(Clock::now() + bound);
}

const GpuReport& ProbeProcess::CollectBy(Clock::time_point deadline)
{
    if (m_collected)
        return m_report;
    Start();
    Release();
    if (m_pid <= 0) {
        m_collected = true;
        return m_report;
    }
    if (m_pipe == Pipe::Open) {
        // Still open at the deadline counts as failed.
        const Pipe read = ReadPipe(m_fd, deadline, m_text);
        FinishPipe(read == Pipe::Closed ? Pipe::Closed : Pipe::Failed);
    }
    // A child that closed the pipe is on its way out; one that did not is
    // killed now.
    Settle(ReapChild(m_pid, m_pipe == Pipe::Closed ? deadline : Clock::now()));
    return m_report;
}

bool ProbeProcess::TryCollect(Clock::time_point deadline)
{
    if (m_collected)
        return true;
    Start();
    if (m_pid <= 0 || Clock::now() >= deadline) {
        CollectBy(deadline);
        return true;
    }
    if (m_pipe == Pipe::Open) {
        const Pipe read = ReadPipe(m_fd, Clock::now(), m_text);
        if (read == Pipe::Open)
            return false;
        FinishPipe(read);
        if (m_pipe == Pipe::Failed) {
            CollectBy(deadline);
            return true;
        }
    }
    if (const auto ended = ReapIfEnded(m_pid)) {
        Settle(*ended);
        return true;
    }
    // Closed its end but still running: wait to be told when it ends, or,
    // where the system cannot tell, for the end as Collect does.
    if (m_pidfd < 0)
        m_pidfd = OpenPidfd(m_pid);
    if (m_pidfd < 0) {
        CollectBy(deadline);
        return true;
    }
    return false;
}

int ProbeProcess::WaitDescriptor() const
{
    if (m_collected)
        return -1;
    return m_pipe == Pipe::Open ? m_fd : m_pidfd;
}

void ProbeProcess::FinishPipe(Pipe state)
{
    m_pipe = state;
    ::close(m_fd);
    m_fd = -1;
}

void ProbeProcess::Settle(bool exitedCleanly)
{
    m_collected = true;
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    if (m_pipe == Pipe::Closed && exitedCleanly) {
        if (auto report = ParseGpuReport(m_text))
            m_report = std::move(*report);
    }
    m_text.clear();
    m_text.shrink_to_fit();
}

} // namespace caps
