/*
 * Serves scripted mode lists over libwayland. The constructor keeps the lists in Server,
 * advertises one wl_output global per list, creates the client on one end of a socket pair and
 * only then starts the event loop thread. Binds are answered on that thread from the stored lists.
 * TakeClientEnd hands the other end to the caller, and the destructor joins the thread before it
 * destroys the display.
 */
#include "tests/caps/linux/ScriptedCompositor.h"

#include <wayland-server.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

void ReleaseOutput(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

const struct wl_output_interface OutputRequests{ReleaseOutput};

// As a compositor describes an output when a client binds it: geometry,
// every mode, then scale and done.
void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    // Points into Server::outputs, which must not be resized while the display lives, since the
    // global holds the element's address.
    const auto& modes = *static_cast<const std::vector<caps::WaylandMode>*>(data);
    wl_resource* resource = wl_resource_create(client, &wl_output_interface,
                                               static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &OutputRequests, nullptr, nullptr);
    wl_output_send_geometry(resource, 0, 0, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Skarvane",
                            "Scripted", WL_OUTPUT_TRANSFORM_NORMAL);
    for (const caps::WaylandMode& mode : modes)
        wl_output_send_mode(resource, mode.flags, mode.width, mode.height, mode.refresh);
    // Scale and done exist from version 2 on; a client that bound version 1 would not know these
    // events.
    if (version >= 2) {
        wl_output_send_scale(resource, 1);
        wl_output_send_done(resource);
    }
}

} // namespace

struct ScriptedCompositor::Server {
    std::vector<std::vector<caps::WaylandMode>> outputs;
    wl_display* display = nullptr;
    int clientEnd = -1;
    std::thread thread;
};

ScriptedCompositor::ScriptedCompositor(std::vector<std::vector<caps::WaylandMode>> outputs)
    : m_server(std::make_unique<Server>())
{
    m_server->outputs = std::move(outputs);
    m_server->display = wl_display_create();
    if (!m_server->display)
        return;
    for (auto& modes : m_server->outputs)
        wl_global_create(m_server->display, &wl_output_interface, 3, &modes, BindOutput);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // Made before the thread starts: the server is not shared between threads.
    if (!wl_client_create(m_server->display, ends[0])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    m_server->clientEnd = ends[1];
    m_server->thread = std::thread([display = m_server->display] { wl_display_run(display); });
}

ScriptedCompositor::~ScriptedCompositor()
{
    if (m_server->thread.joinable()) {
        wl_display_terminate(m_server->display);
        m_server->thread.join();
    }
    if (m_server->clientEnd >= 0)
        ::close(m_server->clientEnd);
    if (m_server->display) {
        // wl_display_destroy leaves clients alone, so they go first; by now the loop is joined and
        // touches neither.
        wl_display_destroy_clients(m_server->display);
        wl_display_destroy(m_server->display);
    }
}

int ScriptedCompositor::TakeClientEnd()
{
    const int end = m_server->clientEnd;
    // The caller owns the end now: with -1 here the destructor does not close it, and a second
    // call returns -1.
    m_server->clientEnd = -1;
    return end;
}

} // namespace testing_support
