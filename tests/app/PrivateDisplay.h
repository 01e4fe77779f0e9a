#pragma once

// An X server for one test alone, so that the test's clicks reach only
// the program it started.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace program_test {

// An Xvfb for this test alone, stopped with it.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int number[2];
        if (pipe(number) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(number[0]);
            // Its complaints about displays in use while it finds a free one.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(number[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                   "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(number[1]);
        std::string text;
        pollfd wait{number[0], POLLIN, 0};
        while (m_pid > 0 && text.find('\n') == std::string::npos &&
               poll(&wait, 1, 30'000) == 1) {
            char buffer[16];
            const ssize_t n = read(number[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(number[0]);
        if (text.find('\n') != std::string::npos)
            m_name = ":" + text.substr(0, text.find('\n'));
    }
    ~PrivateDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace program_test
