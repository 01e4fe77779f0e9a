// The RandR backend against an X server without RandR: Xvfb, started by
// the test itself. The backend on a server with RandR is tested on Xorg
// (RandrXorgTest.cpp).
#include "caps/GraphicsPlatform.h"
#include "caps/linux/RandrDisplayModes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using caps::DisplayMode;

namespace {

// An X server of the test's own, started without RandR.
class ServerWithoutRandr {
public:
    ServerWithoutRandr()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: the test's first client may leave before the next one comes.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-extension", "RANDR",
                     "-screen", "0", "640x480x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&ready, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~ServerWithoutRandr()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ServerWithoutRandr(const ServerWithoutRandr&) = delete;
    ServerWithoutRandr& operator=(const ServerWithoutRandr&) = delete;

    // Empty when the server did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

TEST(RandrDisplayModes, ServerWithoutRandrIsAFailure)
{
    ServerWithoutRandr server;
    if (server.Name().empty())
        FAIL() << "could not start Xvfb (the test command installs it)";
    std::vector<DisplayMode> modes{{640, 480}};
    EXPECT_FALSE(caps::ListRandrDisplayModes(server.Name().c_str(), modes));
    EXPECT_TRUE(modes.empty());
}

} // namespace
