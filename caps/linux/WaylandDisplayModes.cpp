#include "caps/linux/WaylandDisplayModes.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace caps {

namespace {

// What the compositor says of its first output.
struct OutputQuery {
    wl_output* output = nullptr;
    std::uint32_t version = 0;
    std::vector<WaylandMode> modes;
};

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t refresh)
{
    static_cast<OutputQuery*>(data)->modes.push_back({width, height, refresh, flags});
}

// The rest of the output's description plays no part in its modes.
void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t)
{
}
void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}
void OnName(void*, wl_output*, const char*) {}
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener{OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* query = static_cast<OutputQuery*>(data);
    if (query->output || std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    // Version 2 ends the output's description with done; 3 lets a client
    // release the output again.
    query->version = std::min(version, 3u);
    // Bound through the registry, the output takes the registry's queue.
    query->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, query->version));
    wl_output_add_listener(query->output, &OutputListener, query);
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemove};

// Everything asked here lives on a queue of its own: the toolkit's events
// on the same connection stay on its queue, undispatched, for it to handle.
bool AskFirstOutput(wl_display* display, wl_event_queue* queue, OutputQuery& query)
{
    auto* ownDisplay = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!ownDisplay)
        return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(ownDisplay), queue);
    wl_registry* registry = wl_display_get_registry(ownDisplay);
    wl_proxy_wrapper_destroy(ownDisplay);
    if (!registry)
        return false;
    wl_registry_add_listener(registry, &RegistryListener, &query);
    // The first round trip brings the globals, the second the output's
    // description, which the compositor sends as it is bound.
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0 && query.output &&
                          wl_display_roundtrip_queue(display, queue) >= 0;
    if (query.output) {
        if (query.version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(query.output);
        else
            wl_output_destroy(query.output);
        query.output = nullptr;
    }
    wl_registry_destroy(registry);
    return answered;
}

} // namespace

std::vector<DisplayMode> OrderWaylandModes(std::vector<WaylandMode> modes)
{
    modes.erase(std::remove_if(modes.begin(), modes.end(),
                               [](const WaylandMode& mode) {
                                   return mode.width <= 0 || mode.height <= 0;
                               }),
                modes.end());
    const auto key = [](const WaylandMode& mode) {
        return std::make_tuple(mode.width, mode.height, mode.refresh);
    };
    std::stable_sort(modes.begin(), modes.end(),
                     [&key](const WaylandMode& a, const WaylandMode& b) { return key(a) < key(b); });
    std::vector<DisplayMode> ordered;
    const WaylandMode* previous = nullptr;
    for (const WaylandMode& mode : modes) {
        const bool current = mode.flags & WL_OUTPUT_MODE_CURRENT;
        if (previous && key(*previous) == key(mode)) {
            ordered.back().current = ordered.back().current || current;
            continue;
        }
        ordered.push_back({static_cast<std::uint32_t>(mode.width),
                           static_cast<std::uint32_t>(mode.height), current});
        previous = &mode;
    }
    return ordered;
}

bool ListWaylandDisplayModes(wl_display* display, std::vector<DisplayMode>& modes)
{
    modes.clear();
    if (!display)
        return false;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue)
        return false;
    OutputQuery query;
    const bool answered = AskFirstOutput(display, queue, query);
    wl_event_queue_destroy(queue);
    if (answered)
        modes = OrderWaylandModes(std::move(query.modes));
    return !modes.empty();
}

} // namespace caps
