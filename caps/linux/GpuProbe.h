#pragma once

namespace caps {

// Gets the child that asks the graphics drivers which multisample counts
// they support: held back until released (the window does so once it is
// on screen, Collect at the latest). When the program's launcher already started one and handed it
// over (ProbeHandover.h), that one is taken; otherwise a child is forked
// here. A forked child carries on in a copy of this process, so call it
// before any thread exists: the program does so from a static
// initializer. Later calls do nothing.
void StartGpuProbe();

} // namespace caps
