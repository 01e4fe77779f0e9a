#include "ui/StartStages.h"
#include "caps/linux/GpuProbe.h"

// The GPU probe child is had before main: the one the launcher started and
// handed over, or, when the window program is run directly, one forked
// here while the process has a single thread and no X connection (the
// toolkit starts its own threads later). Either way the child loads the
// drivers once the window lets it (when it is on screen), while the
// program goes on, and a driver that crashes or hangs takes only the child
// with it.
namespace {
const bool probeStarted = LeftOut("probe") || (caps::StartGpuProbe(), true);
}
