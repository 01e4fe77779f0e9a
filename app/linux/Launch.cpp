#include "app/linux/Launch.h"

#include "caps/linux/ProbeHandover.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

std::string WindowProgramPath(const std::string& relative)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    const std::string own(self, static_cast<std::size_t>(length));
    const std::size_t slash = own.rfind('/');
    if (slash == std::string::npos)
        return {};
    return own.substr(0, slash + 1) + relative + "/" + own.substr(slash + 1);
}

void ExecWithProbe(const std::string& program, char* const argv[], caps::ProbeWork work)
{
    int error = 0;
    {
        caps::ProbeProcess probe(std::move(work), caps::ProbeStart::WhenReleased);
        probe.Start();
        const auto child = probe.Running();
        if (child && caps::ExportProbeChild(*child)) {
            ::execv(program.c_str(), argv);
            // Still here: take the hand-over back; the probe's destructor
            // kills and reaps the child.
            error = errno;
            caps::WithdrawProbeChild(*child);
        }
        // A child that cannot be handed over is killed and reaped here too,
        // before the window program starts its own.
    }
    if (error == 0) {
        ::execv(program.c_str(), argv);
        error = errno;
    }
    errno = error;
}
