#pragma once

#include "tests/app/ProgramDriver.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace program_test {

using namespace std::chrono_literals;

// Attaches strace to the running program so that its first write to the
// settings file kills it (SIGKILL), as a crash or "end task" cuts Save
// off: the copy beside the file is complete by then. Only that file's
// writes count (-P).
class KillAtItsFirstWrite {
public:
    // By default the program is killed at its first write to the file;
    // another call and injection (strace's) may be named instead.
    KillAtItsFirstWrite(pid_t program, const std::string& file, const std::string& log,
                        const std::string& call = "pwrite64",
                        const std::string& injection = "signal=KILL")
    {
        const std::string trace = "trace=" + call;
        const std::string inject = "inject=" + call + ":" + injection + ":when=1";
        char real[PATH_MAX];
        if (!realpath(file.c_str(), real))
            return;
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 2);
            const std::string pid = std::to_string(program);
            execlp("strace", "strace", "-f", "-o", "/dev/null", "-p", pid.c_str(), "-P", real,
                   "-e", trace.c_str(), "-e", inject.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = Clock::now() + 30s;
        while (m_pid > 0 && !m_attached && Clock::now() < deadline) {
            std::ifstream said(log);
            const std::string text{std::istreambuf_iterator<char>(said), {}};
            m_attached = text.find("attached") != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
    }
    ~KillAtItsFirstWrite()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM); // detaches, should the program still run
        waitpid(m_pid, nullptr, 0);
    }
    bool Attached() const { return m_attached; }

private:
    pid_t m_pid = -1;
    bool m_attached = false;
};

} // namespace program_test
