#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

// Runs `work` in a child process and returns the report it makes, passed
// back through a pipe. Nothing when the child could not be started or has
// not reported within the bound: then it is killed. The bound is only a
// guard: a child reaches it only when what it does blocks.
template <class Report>
std::optional<Report> InAChild(const std::function<Report()>& work,
                               std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    static_assert(std::is_trivially_copyable_v<Report>, "the report crosses a pipe as bytes");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const Report report = work();
        const ssize_t written = write(pipeEnds[1], &report, sizeof report);
        _exit(written == sizeof report ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::optional<Report> report;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    if (child > 0 && poll(&ready, 1, static_cast<int>(bound.count())) == 1) {
        Report got;
        if (read(pipeEnds[0], &got, sizeof got) == sizeof got)
            report = got;
    } else if (child > 0) {
        kill(child, SIGKILL);
    }
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return report;
}
