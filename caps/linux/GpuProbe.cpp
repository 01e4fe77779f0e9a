#include "caps/linux/GpuProbe.h"

#include "caps/linux/EglProbe.h"
#include "caps/linux/ProbeHandover.h"
#include "caps/linux/ProbeProcess.h"

namespace caps {

// Constructed on first use: the first call may come from another static
// initializer. Held back, so that it loads no driver before the window is
// on screen.
ProbeProcess& SystemGpuProbe()
{
    static ProbeProcess probe(RunEglProbe, ProbeStart::WhenReleased);
    return probe;
}

void StartGpuProbe()
{
    ProbeProcess& probe = SystemGpuProbe();
    if (const auto handedOver = TakeHandedOverProbe())
        probe.Adopt(*handedOver);
    probe.Start();
}

} // namespace caps
