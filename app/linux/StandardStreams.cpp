// Some launchers and service managers start a program with standard input,
// output or error closed. The next descriptor opened would then take that
// number: the X connection as standard output, say, and every library
// message meant for the terminal would go into the X protocol stream. So
// the closed ones are opened on the null device before anything else runs:
// from a constructor that comes before the program's own static objects
// (the window program forks its GPU probe from one).
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor(101))) void OpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lower ones are open by now, so this takes the number `fd`.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace
