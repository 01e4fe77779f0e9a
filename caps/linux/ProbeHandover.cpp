/*
 * Carries a probe child's process id and pipe descriptor across exec as decimal text in two
 * environment variables. ExportProbeChild runs before the exec and WithdrawProbeChild after one
 * that failed; in the new program TakeHandedOverProbe reads the numbers and checks them against
 * the kernel's view of the descriptor and the process. The environment belongs to the whole
 * process, so no other thread may be using it meanwhile.
 */
#include "caps/linux/ProbeHandover.h"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caps {

namespace {

// A whole decimal number above `least`, or nothing.
template <typename Number>
std::optional<Number> ParseNumber(const char* text, Number least)
{
    if (!text)
        return std::nullopt;
    const std::string_view digits(text);
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // With `least` 2, "3" passes, while "2", "-1", "3 " and an empty text do not.
    if (error != std::errc() || end != digits.data() + digits.size() || value <= least)
        return std::nullopt;
    return value;
}

bool SetCloseOnExec(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0)
        return false;
    const int wanted = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
    return wanted == flags || ::fcntl(fd, F_SETFD, wanted) == 0;
}

// Open, a pipe (or FIFO), and open for reading only.
bool IsPipeReadEnd(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    // The access mode is a field of several bits and O_RDONLY is 0, so it has to be masked and
    // compared, not tested as a flag.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// Running or ended but not yet waited for; looked at without reaping it.
bool IsOwnChild(pid_t pid)
{
    siginfo_t info{};
    // With WNOHANG a child still running also gives 0; a process that is not this one's child
    // gives an error.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

} // namespace

bool ExportProbeChild(const ProbeChild& child)
{
    if (child.pid <= 0 || child.fd <= STDERR_FILENO)
        return false;
    // Any of the three steps may fail after earlier ones took effect, so the failure path undoes
    // them all.
    if (::setenv(ProbeFdVariable, std::to_string(child.fd).c_str(), 1) != 0 ||
        ::setenv(ProbePidVariable, std::to_string(child.pid).c_str(), 1) != 0 ||
        !SetCloseOnExec(child.fd, false)) {
        WithdrawProbeChild(child);
        return false;
    }
    return true;
}

void WithdrawProbeChild(const ProbeChild& child)
{
    ::unsetenv(ProbeFdVariable);
    ::unsetenv(ProbePidVariable);
    if (child.fd >= 0)
        SetCloseOnExec(child.fd, true);
}

std::optional<ProbeChild> TakeHandedOverProbe()
{
    // Standard input, output and error are never the probe's.
    const auto fd = ParseNumber<int>(std::getenv(ProbeFdVariable), STDERR_FILENO);
    const auto pid = ParseNumber<pid_t>(std::getenv(ProbePidVariable), 0);
    ::unsetenv(ProbeFdVariable);
    ::unsetenv(ProbePidVariable);
    // Close-on-exec comes last, so a descriptor that fails an earlier check keeps its flags.
    if (!fd || !pid || !IsPipeReadEnd(*fd) || !IsOwnChild(*pid) || !SetCloseOnExec(*fd, true))
        return std::nullopt;
    return ProbeChild{*pid, *fd};
}

} // namespace caps
