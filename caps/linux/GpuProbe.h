#pragma once

namespace caps {

// Forks the child that asks the graphics drivers which multisample counts
// they support, so its answer is ready by the time the catalogue wants it.
// The child carries on in a copy of this process, so call it before any
// thread exists: the program does so from a static initializer. Later
// calls do nothing.
void StartGpuProbe();

} // namespace caps
