// The Wayland backend of the display modes, asked of a scripted compositor
// over the real protocol, through to the catalogue the window shows.
#include "tests/caps/linux/ScriptedCompositor.h"

#include "caps/ScreenModes.h"
#include "caps/linux/WaylandDisplayModes.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <string>

using caps::DisplayMode;
using caps::WaylandMode;
using testing_support::ScriptedCompositor;

namespace {

constexpr std::uint32_t Current = WL_OUTPUT_MODE_CURRENT;
constexpr std::uint32_t Preferred = WL_OUTPUT_MODE_PREFERRED;

// A client connection to a scripted compositor.
class Connection {
public:
    // On -1 nothing is connected and display() stays null, which the tests assert against before
    // asking the backend.
    explicit Connection(ScriptedCompositor& compositor)
    {
        const int end = compositor.TakeClientEnd();
        if (end >= 0)
            m_display = wl_display_connect_to_fd(end);
    }
    ~Connection()
    {
        if (m_display)
            wl_display_disconnect(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return m_display; }

private:
    wl_display* m_display = nullptr;
};

// The catalogue as the window gets it from these modes: its names, the
// current one marked with a star where it is the default entry.
std::vector<std::string> CatalogueOf(const std::vector<DisplayMode>& modes)
{
    testing_support::ScriptedPlatform platform;
    platform.modes = modes;
    testing_support::PlatformScope scope(platform);
    EnumerateScreenModes();
    // A copy, so the star added below does not reach the shared ScreenModeNames; a negative
    // default index leaves the names unmarked.
    std::vector<std::string> names = ScreenModeNames;
    if (DefaultScreenModeIndex() >= 0)
        names[static_cast<std::size_t>(DefaultScreenModeIndex())] += "*";
    return names;
}

// Sizes in the backend's order, "*" after the current one.
std::vector<std::string> Described(const std::vector<DisplayMode>& modes)
{
    // Entries are not merged here: a size listed at two rates gives two equal strings, so the
    // tests can see how many rates the backend kept.
    std::vector<std::string> described;
    for (const DisplayMode& mode : modes)
        described.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                            (mode.current ? "*" : ""));
    return described;
}

TEST(WaylandDisplayModes, OrderedAsOnXWithTheCurrentModeAsTheDefault)
{
    struct Case {
        const char* what;
        std::vector<WaylandMode> advertised;
        std::vector<std::string> ordered;   // the backend's list
        std::vector<std::string> catalogue; // the window's list, "*" its default
    };
    // In the first case ten advertised modes hold two repeats of size and rate, 1920x1080 at 60000
    // and 1280x720 at 60000, so the backend's list has eight. They go by size, then by refresh,
    // which puts 119880 between 60000 and 143855 and the star on the second 1920x1080. The
    // catalogue keeps one entry per size, four in all. In the third case the unflagged copy comes
    // first, yet the merged entry carries the star. In the last the mode marked current has no
    // size, so the default is the largest one left.
    const Case cases[] = {
        {"a monitor at several rates per size, preferred neither largest nor current, "
         "modes advertised twice",
         {{1920, 1080, 60000, Preferred},
          {2560, 1440, 143912, 0},
          {2560, 1440, 59951, 0},
          {1920, 1080, 143855, 0},
          {1920, 1080, 119880, Current},
          {1920, 1080, 60000, 0},
          {1280, 720, 60000, 0},
          {800, 600, 60317, 0},
          {800, 600, 56250, 0},
          {1280, 720, 60000, 0}},
         // 1080 at 60, 119.88 and 143.855 Hz: the current one is the middle rate.
         {"800x600", "800x600", "1280x720", "1920x1080", "1920x1080*", "1920x1080", "2560x1440",
          "2560x1440"},
         {"800x600", "1280x720", "1920x1080*", "2560x1440"}},
        {"a laptop panel showing its preferred mode, which is not the largest",
         {{1920, 1200, 60000, Current | Preferred},
          {2560, 1600, 60000, 0},
          {1280, 800, 60000, 0},
          {1920, 1200, 48000, 0}},
         {"1280x800", "1920x1200", "1920x1200*", "2560x1600"},
         {"1280x800", "1920x1200*", "2560x1600"}},
        {"the current mode advertised twice, once without its flag",
         {{1024, 768, 60000, 0}, {1280, 1024, 60000, 0}, {1024, 768, 60000, Current}},
         {"1024x768*", "1280x1024"},
         {"1024x768*", "1280x1024"}},
        {"only the current mode, as headless and nested compositors advertise",
         {{1280, 1024, 60000, Current | Preferred}},
         {"1280x1024*"},
         {"1280x1024*"}},
        {"no mode marked current: the largest, as on X",
         {{1920, 1080, 60000, Preferred}, {1280, 720, 60000, 0}},
         {"1280x720", "1920x1080"},
         {"1280x720", "1920x1080*"}},
        {"modes without a size are left out",
         {{0, 0, 0, Current}, {-1, 768, 60000, 0}, {1024, 768, 60000, 0}},
         {"1024x768"},
         {"1024x768*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The inner braces make c.advertised the list of a single output. The compositor is
        // declared before the connection, so the client disconnects first and the server's thread
        // is stopped after it.
        ScriptedCompositor compositor({c.advertised});
        Connection connection(compositor);
        ASSERT_NE(connection.display(), nullptr);
        std::vector<DisplayMode> modes;
        ASSERT_TRUE(caps::ListWaylandDisplayModes(connection.display(), modes));
        EXPECT_EQ(Described(modes), c.ordered);
        EXPECT_EQ(CatalogueOf(modes), c.catalogue);
    }
}

TEST(WaylandDisplayModes, NoOutputOrNoModeIsNoAnswer)
{
    // No output at all, one output without modes, and one whose only mode is marked current but
    // has zero size; the trace shows 0, 1 and 1 for them.
    const std::vector<std::vector<std::vector<WaylandMode>>> compositors{
        {},
        {{}},
        {{{0, 0, 60000, Current}}},
    };
    for (const auto& outputs : compositors) {
        SCOPED_TRACE(outputs.size());
        ScriptedCompositor compositor(outputs);
        Connection connection(compositor);
        ASSERT_NE(connection.display(), nullptr);
        // Starts with an entry, so the check for an empty list proves that a failing call clears
        // what the caller passed in.
        std::vector<DisplayMode> modes{{640, 480}};
        EXPECT_FALSE(caps::ListWaylandDisplayModes(connection.display(), modes));
        EXPECT_TRUE(modes.empty());
    }
    // A null connection has to give the same result as a compositor without usable modes: false
    // and an emptied list.
    std::vector<DisplayMode> modes{{640, 480}};
    EXPECT_FALSE(caps::ListWaylandDisplayModes(nullptr, modes));
    EXPECT_TRUE(modes.empty());
}

TEST(WaylandDisplayModes, TheFirstOutputIsListed)
{
    // The second output has a larger mode and repeats the first one's size. Merging the outputs or
    // picking the last one would bring in 3840x2160; the single expected entry rules out both.
    ScriptedCompositor compositor({{{1920, 1080, 60000, Current}},
                                   {{3840, 2160, 60000, Current}, {1920, 1080, 60000, 0}}});
    Connection connection(compositor);
    ASSERT_NE(connection.display(), nullptr);
    std::vector<DisplayMode> modes;
    ASSERT_TRUE(caps::ListWaylandDisplayModes(connection.display(), modes));
    EXPECT_EQ(Described(modes), std::vector<std::string>{"1920x1080*"});
}

void CountGlobal(void* data, wl_registry*, std::uint32_t, const char*, std::uint32_t)
{
    // data is the test's own counter; it goes up once per announced global, here one per scripted
    // output.
    ++*static_cast<int*>(data);
}
// libwayland aborts when an event meets a null listener entry, so the removal handler exists
// although it has nothing to do.
void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener Counter{CountGlobal, IgnoreRemoval};

// The connection is the toolkit's in the program: what the toolkit asked
// on it is answered on its own queue, which the backend never dispatches.
TEST(WaylandDisplayModes, TheToolkitsQueueIsLeftToTheToolkit)
{
    // Two outputs, so the toolkit's registry has two globals to hear of while the backend lists
    // only the first.
    ScriptedCompositor compositor({{{1280, 1024, 60000, Current}}, {{800, 600, 60000, Current}}});
    Connection connection(compositor);
    ASSERT_NE(connection.display(), nullptr);
    int toolkitGlobals = 0;
    // A registry got straight from the display belongs to its default queue, which plays the
    // toolkit's part here.
    wl_registry* toolkitRegistry = wl_display_get_registry(connection.display());
    wl_registry_add_listener(toolkitRegistry, &Counter, &toolkitGlobals);

    std::vector<DisplayMode> modes;
    ASSERT_TRUE(caps::ListWaylandDisplayModes(connection.display(), modes));
    EXPECT_EQ(Described(modes), std::vector<std::string>{"1280x1024*"});
    EXPECT_EQ(toolkitGlobals, 0) << "the backend dispatched the toolkit's events";

    // They wait for the toolkit, which gets all of them.
    ASSERT_GE(wl_display_roundtrip(connection.display()), 0);
    // The roundtrip dispatches the default queue until its own sync is answered, so both
    // announcements have been counted when it returns.
    EXPECT_EQ(toolkitGlobals, 2);
    // The registry has to go before the display does; the connection disconnects at the end of the
    // test.
    wl_registry_destroy(toolkitRegistry);

    // Asked again on the same connection, the same answer.
    ASSERT_TRUE(caps::ListWaylandDisplayModes(connection.display(), modes));
    // The list still held the earlier entry when it was passed in, so a single string also shows
    // that the call replaces the contents and does not append.
    EXPECT_EQ(Described(modes), std::vector<std::string>{"1280x1024*"});
}

} // namespace
