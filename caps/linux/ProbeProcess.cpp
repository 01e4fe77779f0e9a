#include "caps/linux/ProbeProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caps {

namespace {
using Clock = std::chrono::steady_clock;

// A report is a few dozen bytes; a child that sends more is not sending one.
constexpr std::size_t MaxReportBytes = 64 * 1024;
// SIGKILL takes effect at once unless the child is stuck in the kernel;
// then it is left behind rather than holding up the program.
constexpr std::chrono::milliseconds KillGrace{250};
constexpr std::chrono::milliseconds ReapInterval{1};

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// True when the writer closed its end; false on timeout, error or an
// oversized message.
bool ReadUntilClosed(int fd, Clock::time_point deadline, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const int wait = MillisecondsUntil(deadline);
        if (wait == 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (text.size() + static_cast<std::size_t>(got) > MaxReportBytes)
            return false;
        text.append(buffer, static_cast<std::size_t>(got));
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

// Reaps the child, killing it if it still runs at `deadline`. True when it
// ended by itself with status 0.
bool ReapChild(pid_t pid, Clock::time_point deadline)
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
        if (Clock::now() >= deadline) {
            KillAndReap(pid);
            return false;
        }
        std::this_thread::sleep_for(ReapInterval);
    }
}
} // namespace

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

ProbeProcess::ProbeProcess(ProbeWork work) : m_work(std::move(work)) {}

ProbeProcess::~ProbeProcess()
{
    if (m_fd >= 0)
        ::close(m_fd);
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
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The child shares the parent's atexit handlers, static objects and
        // stdio buffers; _exit leaves them all alone.
        ::close(fds[0]);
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

std::optional<ProbeChild> ProbeProcess::Running() const
{
    if (m_pid <= 0 || m_collected)
        return std::nullopt;
    return ProbeChild{m_pid, m_fd};
}

const GpuReport& ProbeProcess::Collect(std::chrono::milliseconds bound)
{
    if (m_collected)
        return m_report;
    Start();
    m_collected = true;
    if (m_pid <= 0)
        return m_report;

    const auto deadline = Clock::now() + bound;
    std::string text;
    const bool closed = ReadUntilClosed(m_fd, deadline, text);
    ::close(m_fd);
    m_fd = -1;
    // A child that closed the pipe is on its way out; one that did not is
    // killed now.
    const bool exitedCleanly = ReapChild(m_pid, closed ? deadline : Clock::now());
    if (closed && exitedCleanly) {
        if (auto report = ParseGpuReport(text))
            m_report = std::move(*report);
    }
    return m_report;
}

} // namespace caps
