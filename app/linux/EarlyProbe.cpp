#include "caps/linux/GpuProbe.h"

// The GPU probe runs in a child process forked before main, while the
// process has a single thread and no X connection: the toolkit starts its
// own threads later. The probe's cost then overlaps the toolkit's start-up,
// and a driver that crashes or hangs takes only the child with it.
namespace {
const bool probeStarted = (caps::StartGpuProbe(), true);
}
