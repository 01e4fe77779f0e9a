#pragma once

#include "caps/linux/WaylandDisplayModes.h"

#include <memory>
#include <vector>

namespace testing_support {

// A Wayland compositor in a thread of the test's own that advertises
// outputs with scripted modes (wl_output, version 3), and nothing else.
// Its one client is connected through a socket pair.
class ScriptedCompositor {
public:
    // One list of modes per output, in the order they are advertised.
    explicit ScriptedCompositor(std::vector<std::vector<caps::WaylandMode>> outputs);
    ~ScriptedCompositor();
    ScriptedCompositor(const ScriptedCompositor&) = delete;
    ScriptedCompositor& operator=(const ScriptedCompositor&) = delete;

    // The client's end of the connection, for wl_display_connect_to_fd,
    // which takes it over; -1 when the compositor could not be made.
    int TakeClientEnd();

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};

} // namespace testing_support
