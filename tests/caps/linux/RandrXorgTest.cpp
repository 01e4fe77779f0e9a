// The RandR backend on a real X server: Xorg with the dummy video driver
// and the monitor of tests/xorg, which scripts/test starts and names in
// SKARVANE_XORG_DISPLAY. Its DUMMY0 is connected and primary, DUMMY1
// connected too, the others not; DUMMY0 lists several refresh rates for
// some sizes, interlaced and double-scan modes among them, and sizes that
// come again after others.
#include "caps/GraphicsPlatform.h"
#include "caps/ScreenModes.h"
#include "caps/linux/RandrDisplayModes.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (Bool, None, Status) would get in its way.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

using Size = std::pair<unsigned, unsigned>;

namespace {

int testErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++testErrors;
    return 0;
}

struct ListedMode {
    Size size;
    unsigned long flags;
};

std::vector<Size> Sizes(const std::vector<caps::DisplayMode>& modes)
{
    std::vector<Size> sizes;
    for (const caps::DisplayMode& mode : modes)
        sizes.emplace_back(mode.width, mode.height);
    return sizes;
}

// The server seen through a connection of the test's own, which stays
// open while the backend asks on its own connection; whatever a test
// changes is put back afterwards.
class DummyXorg : public testing::Test {
protected:
    void SetUp() override
    {
        const char* const name = std::getenv("SKARVANE_XORG_DISPLAY");
        if (!name || !*name)
            GTEST_SKIP() << "SKARVANE_XORG_DISPLAY is not set: scripts/test starts Xorg with "
                            "the dummy driver; alone, run under `source scripts/xorg-dummy.sh`";
        m_name = name;
        m_display = XOpenDisplay(name);
        ASSERT_NE(m_display, nullptr) << "cannot open display " << name;
        m_previousHandler = XSetErrorHandler(CountError);
        testErrors = 0;
        m_root = DefaultRootWindow(m_display);
        m_resources = XRRGetScreenResources(m_display, m_root);
        ASSERT_NE(m_resources, nullptr);
        m_primary = XRRGetOutputPrimary(m_display, m_root);
    }

    void TearDown() override
    {
        if (!m_display)
            return;
        for (const auto& [output, mode] : m_added) {
            XRRDeleteOutputMode(m_display, output, mode);
            XRRDestroyMode(m_display, mode);
        }
        XRRSetOutputPrimary(m_display, m_root, m_primary);
        XSync(m_display, False);
        EXPECT_EQ(testErrors, 0) << "X errors while putting the server back";
        XRRFreeScreenResources(m_resources);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }

    RROutput Output(const std::string& name, bool connected)
    {
        for (int i = 0; i < m_resources->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(m_display, m_resources, m_resources->outputs[i]);
            const bool match = info && name == info->name &&
                               (info->connection == RR_Connected) == connected;
            XRRFreeOutputInfo(info);
            if (match)
                return m_resources->outputs[i];
        }
        ADD_FAILURE() << name << (connected ? " is not a connected output" : " is connected");
        return 0;
    }

    // The output's modes as RandR lists them.
    std::vector<ListedMode> RandrModes(RROutput output)
    {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
        XRROutputInfo* info = XRRGetOutputInfo(m_display, resources, output);
        std::vector<ListedMode> modes;
        for (int i = 0; info && i < info->nmode; ++i) {
            for (int j = 0; j < resources->nmode; ++j) {
                const XRRModeInfo& mode = resources->modes[j];
                if (mode.id == info->modes[i])
                    modes.push_back({{mode.width, mode.height}, mode.modeFlags});
            }
        }
        XRRFreeOutputInfo(info);
        XRRFreeScreenResources(resources);
        return modes;
    }

    std::vector<Size> BackendSizes()
    {
        std::vector<caps::DisplayMode> modes;
        EXPECT_TRUE(caps::ListRandrDisplayModes(m_name.c_str(), modes));
        return Sizes(modes);
    }

    // Adds a 60 Hz mode of this size at the end of the output's list.
    void AddMode(RROutput output, unsigned width, unsigned height)
    {
        const std::string name = "skarvane-test-" + std::to_string(m_added.size());
        XRRModeInfo mode{};
        mode.width = width;
        mode.height = height;
        mode.hSyncStart = width + 16;
        mode.hSyncEnd = width + 112;
        mode.hTotal = width + 160;
        mode.vSyncStart = height + 3;
        mode.vSyncEnd = height + 6;
        mode.vTotal = height + 30;
        mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * 60;
        mode.name = const_cast<char*>(name.c_str());
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = XRRCreateMode(m_display, m_root, &mode);
        XSync(m_display, False);
        ASSERT_EQ(testErrors, 0) << "XRRCreateMode failed";
        m_added.emplace_back(output, id);
        XRRAddOutputMode(m_display, output, id);
        XSync(m_display, False);
        ASSERT_EQ(testErrors, 0) << "XRRAddOutputMode failed";
    }

    void SetPrimary(RROutput output)
    {
        XRRSetOutputPrimary(m_display, m_root, output);
        XSync(m_display, False);
        ASSERT_EQ(testErrors, 0) << "XRRSetOutputPrimary failed";
    }

    // Drives the output from the CRTC with the mode at 0,0, or switches
    // the CRTC off (output 0).
    void SetCrtc(RRCrtc crtc, RROutput output, RRMode mode, Rotation rotation = RR_Rotate_0)
    {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
        XRRSetCrtcConfig(m_display, resources, crtc, CurrentTime, 0, 0, output ? mode : None,
                         rotation, output ? &output : nullptr, output ? 1 : 0);
        XRRFreeScreenResources(resources);
        XSync(m_display, False);
    }

    std::string m_name;
    Display* m_display = nullptr;
    XErrorHandler m_previousHandler = nullptr;
    Window m_root = 0;
    XRRScreenResources* m_resources = nullptr;
    RROutput m_primary = 0;
    std::vector<std::pair<RROutput, RRMode>> m_added;
};

TEST_F(DummyXorg, ListsEveryModeOfThePrimaryOutputAscending)
{
    const RROutput output = Output("DUMMY0", true);
    ASSERT_EQ(m_primary, output) << "DUMMY0 should be the primary output";
    const std::vector<ListedMode> randr = RandrModes(output);

    // What makes the server's answer worth ordering: interlaced and
    // double-scan modes, and a size that comes again after another one.
    const auto flagged = [&](unsigned long flag) {
        return std::count_if(randr.begin(), randr.end(),
                             [&](const ListedMode& mode) { return mode.flags & flag; });
    };
    ASSERT_GT(flagged(RR_Interlace), 0) << "no interlaced mode";
    ASSERT_GT(flagged(RR_DoubleScan), 0) << "no double-scan mode";
    std::map<Size, int> runs;
    for (std::size_t i = 0; i < randr.size(); ++i) {
        if (i == 0 || randr[i].size != randr[i - 1].size)
            ++runs[randr[i].size];
    }
    ASSERT_TRUE(std::any_of(runs.begin(), runs.end(), [](const auto& run) { return run.second > 1; }))
        << "every size's modes are next to each other";

    // Every mode but the double-scan ones, one entry each, sizes ascending.
    std::vector<Size> expected;
    for (const ListedMode& mode : randr) {
        if (!(mode.flags & RR_DoubleScan))
            expected.push_back(mode.size);
    }
    std::stable_sort(expected.begin(), expected.end());
    const std::vector<Size> listed = BackendSizes();
    EXPECT_EQ(listed, expected);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), Size(640, 480));
    EXPECT_EQ(listed.back(), Size(1920, 1080));
    // 60 Hz, 50 Hz and 60 fields interlaced.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Size(1920, 1080)), 3);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Size(320, 240)), 0);
}

TEST_F(DummyXorg, CatalogueOffersEachSizeOnceAscendingWithTheLargestLast)
{
    // The system platform asks $DISPLAY.
    ASSERT_EQ(::setenv("DISPLAY", m_name.c_str(), 1), 0);
    caps::UseGraphicsPlatform(nullptr);
    EnumerateScreenModes();

    ASSERT_FALSE(ScreenModeNames.empty());
    std::vector<Size> sizes;
    for (const std::string& name : ScreenModeNames) {
        const NamePair size = LookupName(ScreenModeSizes, name);
        EXPECT_EQ(name, std::to_string(size.first) + "x" + std::to_string(size.second));
        sizes.emplace_back(size.first, size.second);
    }
    EXPECT_TRUE(std::adjacent_find(sizes.begin(), sizes.end(), [](const Size& a, const Size& b) {
                    return !(a < b);
                }) == sizes.end())
        << "sizes not strictly ascending: " << testing::PrintToString(ScreenModeNames);
    EXPECT_EQ(ScreenModeNames.front(), "640x480");
    EXPECT_EQ(ScreenModeNames.back(), "1920x1080");
    EXPECT_EQ(std::count(ScreenModeNames.begin(), ScreenModeNames.end(), "1024x768"), 1);
    EXPECT_EQ(ScreenModeSizes.size(), ScreenModeNames.size());
}

TEST_F(DummyXorg, ThePrimaryOutputIsListedWhenConnectedElseTheFirstConnected)
{
    const RROutput first = Output("DUMMY0", true);
    const RROutput second = Output("DUMMY1", true);
    const RROutput unplugged = Output("DUMMY2", false);
    if (HasFailure())
        return;
    // A size only the second output lists.
    AddMode(second, 1111, 777);
    if (HasFatalFailure())
        return;

    struct Case {
        const char* what;
        RROutput primary;
        bool secondListed;
    };
    for (const Case& c : {Case{"second output primary", second, true},
                          Case{"first output primary", first, false},
                          Case{"unplugged output primary", unplugged, false},
                          Case{"no primary output", 0, false}}) {
        SCOPED_TRACE(c.what);
        SetPrimary(c.primary);
        if (HasFatalFailure())
            return;
        const std::vector<Size> listed = BackendSizes();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), Size(1111, 777)), c.secondListed ? 1 : 0);
        EXPECT_FALSE(listed.empty());
    }
}

// A monitor plugged in but switched off (a closed laptop lid: connected,
// no CRTC) listed before the one in use, and no primary output: the modes
// are those of the one in use.
TEST_F(DummyXorg, WithoutAPrimaryTheFirstActiveOutputIsListed)
{
    const RROutput first = Output("DUMMY0", true);
    const RROutput second = Output("DUMMY1", true);
    if (HasFailure())
        return;
    // A size only the second output lists.
    AddMode(second, 1111, 777);
    if (HasFatalFailure())
        return;
    XRROutputInfo* firstInfo = XRRGetOutputInfo(m_display, m_resources, first);
    XRROutputInfo* secondInfo = XRRGetOutputInfo(m_display, m_resources, second);
    ASSERT_TRUE(firstInfo && secondInfo && firstInfo->crtc && secondInfo->ncrtc > 0);
    const RRCrtc firstCrtc = firstInfo->crtc;
    const RRCrtc secondCrtc = secondInfo->crtcs[0];
    XRRFreeOutputInfo(firstInfo);
    XRRFreeOutputInfo(secondInfo);
    XRRCrtcInfo* before = XRRGetCrtcInfo(m_display, m_resources, firstCrtc);
    ASSERT_TRUE(before && before->x == 0 && before->y == 0);

    SetCrtc(secondCrtc, second, m_added.back().second);
    SetCrtc(firstCrtc, 0, None);
    SetPrimary(0);
    const std::vector<Size> listed = BackendSizes();
    // Back as it was, before the added mode goes.
    SetCrtc(firstCrtc, first, before->mode, before->rotation);
    SetCrtc(secondCrtc, 0, None);
    XRRFreeCrtcInfo(before);

    EXPECT_EQ(std::count(listed.begin(), listed.end(), Size(1111, 777)), 1);
    EXPECT_EQ(testErrors, 0) << "X errors while switching the outputs";
}

} // namespace
