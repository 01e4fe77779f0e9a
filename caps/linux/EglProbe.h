#pragma once

#include "caps/linux/GpuReport.h"

#include <string_view>
#include <utility>

namespace caps {

// Asks the EGL devices, without any window system, which sample counts
// they list for 24-bit depth / 8-bit stencil renderbuffers. Hardware is
// the first device not marked as Mesa's software rasterizer that gives a
// usable context; Software the first one so marked. There is no reference
// device. Loads drivers into this process: it belongs in the probe child.
GpuReport ProbeEglDevices();

// The probe child's work: ProbeEglDevices' report, written to `fd`.
void RunEglProbe(int fd);

// Whether a space-separated extension list names `name` exactly; a null
// list names nothing.
bool HasExtension(const char* list, std::string_view name);

// (major, minor) of a GL_VERSION string, desktop ("4.5 (Compatibility
// Profile) Mesa 22.3.6") or ES ("OpenGL ES 3.2 Mesa 22.3.6"); (0, 0) when
// there is none to read.
std::pair<int, int> ParseGlVersion(const char* text);

} // namespace caps
