#include "caps/linux/RandrDisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace caps {

namespace {
// Xlib's error handler is process-wide and its default one exits. While
// the query runs, errors on its connection are only noted; those of any
// other connection (the toolkit's) go where they went before.
Display* guardedDisplay = nullptr;
bool errorSeen = false;
XErrorHandler previousHandler = nullptr;

int NoteError(Display* display, XErrorEvent* event)
{
    if (display == guardedDisplay) {
        errorSeen = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

class ErrorGuard {
public:
    explicit ErrorGuard(Display* display)
    {
        guardedDisplay = display;
        errorSeen = false;
        previousHandler = XSetErrorHandler(NoteError);
    }
    ~ErrorGuard()
    {
        XSetErrorHandler(previousHandler);
        guardedDisplay = nullptr;
    }
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;

    bool ErrorSeen(Display* display)
    {
        XSync(display, False);
        return errorSeen;
    }
};

struct ResourcesDeleter {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoDeleter {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesDeleter>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputInfoDeleter>;

const XRRModeInfo* FindMode(const XRRScreenResources& resources, RRMode id)
{
    for (int i = 0; i < resources.nmode; ++i) {
        if (resources.modes[i].id == id)
            return &resources.modes[i];
    }
    return nullptr;
}

// False when these resources have no connected output.
bool ListChosenOutputModes(Display* display, const XRRScreenResources& resources,
                           RROutput primary, std::vector<DisplayMode>& modes)
{
    std::vector<OutputInfo> infos;
    std::vector<RandrOutput> outputs;
    for (int i = 0; i < resources.noutput; ++i) {
        // XRRGetOutputInfo wants the resources non-const but leaves them be.
        infos.emplace_back(XRRGetOutputInfo(display, const_cast<XRRScreenResources*>(&resources),
                                            resources.outputs[i]));
        const XRROutputInfo* info = infos.back().get();
        outputs.push_back({resources.outputs[i], info && info->connection == RR_Connected,
                           info && info->crtc != None});
    }
    const int chosen = ChooseRandrOutput(primary, outputs);
    if (chosen < 0)
        return false;
    const XRROutputInfo& info = *infos[static_cast<std::size_t>(chosen)];
    std::vector<RandrMode> listed;
    for (int i = 0; i < info.nmode; ++i) {
        if (const XRRModeInfo* mode = FindMode(resources, info.modes[i]))
            listed.push_back({mode->width, mode->height, mode->dotClock, mode->hTotal,
                              mode->vTotal, mode->modeFlags});
    }
    for (const RandrMode& mode : OrderRandrModes(std::move(listed)))
        modes.push_back({mode.width, mode.height});
    return true;
}

bool ListModes(Display* display, std::vector<DisplayMode>& modes)
{
    // Asked through the core protocol: libXrandr keeps a little memory for
    // good on each display it finds without the extension.
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, RANDR_NAME, &opcode, &eventBase, &errorBase))
        return false;
    int major = 0;
    int minor = 0;
    if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 2))
        return false;
    const Window root = DefaultRootWindow(display);
    // The primary output came with RandR 1.3.
    const RROutput primary = major > 1 || minor >= 3 ? XRRGetOutputPrimary(display, root) : None;

    // What the server already knows is cheap; asking it to probe the
    // hardware can take long, so only when the cheap answer has nothing.
    Resources current(XRRGetScreenResourcesCurrent(display, root));
    if (current && ListChosenOutputModes(display, *current, primary, modes))
        return true;
    modes.clear();
    Resources probed(XRRGetScreenResources(display, root));
    return probed && ListChosenOutputModes(display, *probed, primary, modes);
}
// Fields per second for an interlaced mode, frames otherwise, as xrandr
// shows it; 0 for a mode without totals. Equal rates come out equal:
// both products stay exact in a double, and division rounds correctly.
double RefreshRate(const RandrMode& mode)
{
    double lines = static_cast<double>(mode.hTotal) * mode.vTotal;
    if (mode.flags & RR_Interlace)
        lines /= 2;
    if (lines <= 0)
        return 0;
    return static_cast<double>(mode.dotClock) / lines;
}
} // namespace

std::vector<RandrMode> OrderRandrModes(std::vector<RandrMode> modes)
{
    modes.erase(std::remove_if(modes.begin(), modes.end(),
                               [](const RandrMode& mode) { return mode.flags & RR_DoubleScan; }),
                modes.end());
    std::stable_sort(modes.begin(), modes.end(), [](const RandrMode& a, const RandrMode& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.height != b.height)
            return a.height < b.height;
        return RefreshRate(a) < RefreshRate(b);
    });
    return modes;
}

int ChooseRandrOutput(unsigned long primary, const std::vector<RandrOutput>& outputs)
{
    int firstActive = -1;
    int firstConnected = -1;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i].connected)
            continue;
        if (primary != 0 && outputs[i].id == primary)
            return static_cast<int>(i);
        if (firstActive < 0 && outputs[i].active)
            firstActive = static_cast<int>(i);
        if (firstConnected < 0)
            firstConnected = static_cast<int>(i);
    }
    return firstActive >= 0 ? firstActive : firstConnected;
}

bool ListRandrDisplayModesOn(Display* display, std::vector<DisplayMode>& modes)
{
    modes.clear();
    if (!ListModes(display, modes)) {
        modes.clear();
        return false;
    }
    return true;
}

bool ListRandrDisplayModes(const char* displayName, std::vector<DisplayMode>& modes)
{
    modes.clear();
    Display* const display = XOpenDisplay(displayName);
    if (!display)
        return false;
    bool listed = false;
    {
        ErrorGuard guard(display);
        listed = ListModes(display, modes) && !guard.ErrorSeen(display);
        XCloseDisplay(display);
    }
    if (!listed)
        modes.clear();
    return listed;
}

} // namespace caps
