#include "caps/GraphicsPlatform.h"
#include "caps/ScreenModes.h"
#include "caps/linux/RandrDisplayModes.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (Bool, None, Status) would get in its way.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace caps {
// Found by argument lookup, so in the type's namespace.
bool operator==(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height;
}
void PrintTo(const DisplayMode& mode, std::ostream* out) { *out << mode.width << 'x' << mode.height; }
} // namespace caps

using caps::DisplayMode;

namespace {

int testErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++testErrors;
    return 0;
}

// The X server the test command provides, seen through a connection of the
// test's own. Modes a client creates live only while it stays connected,
// so the connection stays open while the backend, on its own connection,
// is asked; whatever the test added is removed again afterwards.
class XvfbScreen : public testing::Test {
protected:
    void SetUp() override
    {
        const char* const name = std::getenv("DISPLAY");
        if (!name || !*name)
            GTEST_SKIP() << "DISPLAY is not set; run the x11 tests under xvfb-run";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "cannot open display " << name;
        m_previousHandler = XSetErrorHandler(CountError);
        testErrors = 0;
        int eventBase = 0;
        int errorBase = 0;
        ASSERT_TRUE(XRRQueryExtension(m_display, &eventBase, &errorBase)) << "no RandR";
        m_root = DefaultRootWindow(m_display);
        m_resources = XRRGetScreenResources(m_display, m_root);
        ASSERT_NE(m_resources, nullptr);
        m_output = PickedOutput();
        ASSERT_NE(m_output, 0u) << "no connected output";
    }

    void TearDown() override
    {
        if (!m_display)
            return;
        for (RRMode mode : m_added) {
            XRRDeleteOutputMode(m_display, m_output, mode);
            XRRDestroyMode(m_display, mode);
        }
        if (m_primaryChanged)
            XRRSetOutputPrimary(m_display, m_root, m_previousPrimary);
        XSync(m_display, False);
        EXPECT_EQ(testErrors, 0) << "X errors while cleaning up";
        if (m_resources)
            XRRFreeScreenResources(m_resources);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }

    // The output the backend lists, by the backend's own rule.
    RROutput PickedOutput()
    {
        std::vector<caps::RandrOutput> outputs;
        for (int i = 0; i < m_resources->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(m_display, m_resources, m_resources->outputs[i]);
            outputs.push_back({m_resources->outputs[i], info && info->connection == RR_Connected});
            XRRFreeOutputInfo(info);
        }
        const int chosen = caps::ChooseRandrOutput(XRRGetOutputPrimary(m_display, m_root), outputs);
        return chosen < 0 ? 0 : outputs[static_cast<std::size_t>(chosen)].id;
    }

    // Adds a mode of this size and refresh rate at the end of the output's list.
    void AddMode(unsigned width, unsigned height, unsigned hertz)
    {
        const std::string name = "skarvane-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(m_added.size());
        XRRModeInfo mode{};
        mode.width = width;
        mode.height = height;
        mode.hSyncStart = width + 16;
        mode.hSyncEnd = width + 112;
        mode.hTotal = width + 160;
        mode.vSyncStart = height + 3;
        mode.vSyncEnd = height + 6;
        mode.vTotal = height + 30;
        mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * hertz;
        mode.name = const_cast<char*>(name.c_str());
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = XRRCreateMode(m_display, m_root, &mode);
        XSync(m_display, False);
        ASSERT_EQ(testErrors, 0) << "XRRCreateMode failed";
        ASSERT_NE(id, 0u);
        m_added.push_back(id);
        XRRAddOutputMode(m_display, m_output, id);
        XSync(m_display, False);
        ASSERT_EQ(testErrors, 0) << "XRRAddOutputMode failed";
    }

    // Two refresh rates of one size, another size, then the first size again.
    void AddRepeatingModes()
    {
        AddMode(1111, 777, 60);
        AddMode(1111, 777, 75);
        AddMode(900, 701, 60);
        AddMode(1111, 777, 50);
        AddMode(641, 479, 60);
    }

    std::vector<DisplayMode> BackendModes()
    {
        std::vector<DisplayMode> modes;
        EXPECT_TRUE(caps::SystemGraphicsPlatform().ListDisplayModes(modes));
        return modes;
    }

    Display* m_display = nullptr;
    XErrorHandler m_previousHandler = nullptr;
    Window m_root = 0;
    XRRScreenResources* m_resources = nullptr;
    RROutput m_output = 0;
    std::vector<RRMode> m_added;
    bool m_primaryChanged = false;
    RROutput m_previousPrimary = 0;
};

TEST_F(XvfbScreen, ListsThePickedOutputsModesInRandrOrder)
{
    const std::vector<DisplayMode> before = BackendModes();
    ASSERT_FALSE(before.empty()) << "the screen's own mode is missing";
    AddRepeatingModes();
    if (HasFatalFailure())
        return;

    std::vector<DisplayMode> expected = before;
    expected.insert(expected.end(), {{1111, 777}, {1111, 777}, {900, 701}, {1111, 777}, {641, 479}});
    EXPECT_EQ(BackendModes(), expected);
}

TEST_F(XvfbScreen, CatalogueDropsOnlyConsecutiveRepeats)
{
    caps::UseGraphicsPlatform(nullptr);
    EnumerateScreenModes();
    const CatalogueNames namesBefore = ScreenModeNames;
    const std::size_t sizesBefore = ScreenModeSizes.size();
    ASSERT_FALSE(namesBefore.empty());
    AddRepeatingModes();
    if (HasFatalFailure())
        return;

    EnumerateScreenModes();

    CatalogueNames expected = namesBefore;
    expected.insert(expected.end(), {"1111x777", "900x701", "1111x777", "641x479"});
    EXPECT_EQ(ScreenModeNames, expected);
    EXPECT_EQ(ScreenModeSizes.size(), sizesBefore + 3);
    EXPECT_EQ(LookupName(ScreenModeSizes, "1111x777"), NamePair(1111, 777));
    EXPECT_EQ(LookupName(ScreenModeSizes, "900x701"), NamePair(900, 701));
}

TEST_F(XvfbScreen, PrimaryOutputIsTheOneListed)
{
    m_previousPrimary = XRRGetOutputPrimary(m_display, m_root);
    XRRSetOutputPrimary(m_display, m_root, m_output);
    m_primaryChanged = true;
    XSync(m_display, False);
    ASSERT_EQ(testErrors, 0);
    ASSERT_EQ(XRRGetOutputPrimary(m_display, m_root), m_output);
    AddMode(1111, 777, 60);
    if (HasFatalFailure())
        return;

    const std::vector<DisplayMode> modes = BackendModes();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), (DisplayMode{1111, 777}));
}

// An X server of the test's own, started without RandR.
class ServerWithoutRandr {
public:
    ServerWithoutRandr()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: the test's first client may leave before the next one comes.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-extension", "RANDR",
                     "-screen", "0", "640x480x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&ready, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~ServerWithoutRandr()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ServerWithoutRandr(const ServerWithoutRandr&) = delete;
    ServerWithoutRandr& operator=(const ServerWithoutRandr&) = delete;

    // Empty when the server did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

TEST(RandrDisplayModes, ServerWithoutRandrIsAFailure)
{
    ServerWithoutRandr server;
    if (server.Name().empty())
        FAIL() << "could not start Xvfb (the test command installs it)";
    std::vector<DisplayMode> modes{{640, 480}};
    EXPECT_FALSE(caps::ListRandrDisplayModes(server.Name().c_str(), modes));
    EXPECT_TRUE(modes.empty());
}

} // namespace
