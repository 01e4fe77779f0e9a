/*
 * Checks the order in which RandR modes are listed, the choice of output, and the outcome when no
 * display can be reached. The ordering and choice tests work on tables built here and need no X
 * server. The last two tests call the listing code itself and expect failure to leave empty lists,
 * even where entries stood before.
 */
#include "caps/GraphicsPlatform.h"
#include "caps/ScreenModes.h"
#include "caps/linux/RandrDisplayModes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using caps::ChooseRandrOutput;
using caps::DisplayMode;
using caps::RandrMode;
using caps::RandrOutput;

namespace {

constexpr unsigned long Interlace = 0x10;  // RR_Interlace
constexpr unsigned long DoubleScan = 0x20; // RR_DoubleScan

// A mode with plain blanking whose dot clock gives this refresh rate, in
// thousandths of a hertz (fields per second for an interlaced mode).
RandrMode Mode(unsigned width, unsigned height, unsigned long milliHertz, unsigned long flags = 0)
{
    // The blanking is fixed at 160 dots and 30 lines. Mode(640, 480, 60000) has totals of 800 by
    // 510, or 408000 dots a frame, and so a dot clock of 24480000, which divided by 408000 gives
    // 60 Hz again.
    const unsigned hTotal = width + 160;
    const unsigned vTotal = height + 30;
    // An interlaced field carries half the lines of a frame, so the same number of fields per
    // second needs half the dot clock.
    const unsigned long lines = flags & Interlace ? hTotal * vTotal / 2 : hTotal * vTotal;
    return {width, height, lines * milliHertz / 1000, hTotal, vTotal, flags};
}

// Modes with the timings their standards give them, where rates must tie.
const RandrMode P1080at60{1920, 1080, 148500000, 2200, 1125, 0x5};
// 74250000 / (2200 * 1125) is 30 frames, or 60 fields, a second. That equals the 60 Hz of the
// progressive mode, so the two tie only if interlaced modes are rated by fields.
const RandrMode I1080at60{1920, 1080, 74250000, 2200, 1125, 0x5 | Interlace};
// The dot clock is the same as at 60 Hz and only the longer line lowers the rate: 148500000 /
// (2640 * 1125) = 50. Ordering by dot clock alone would not tell the two apart.
const RandrMode P1080at50{1920, 1080, 148500000, 2640, 1125, 0x5};
const RandrMode I1080at50{1920, 1080, 74250000, 2640, 1125, 0x5 | Interlace};
// This clock is exactly twice the interlaced one below, so the two rates tie without a rounding
// difference.
const RandrMode P1080at5994{1920, 1080, 148351648, 2200, 1125, 0x5};
const RandrMode I1080at5994{1920, 1080, 74175824, 2200, 1125, 0x5 | Interlace};

// Every field set by these tables is compared, since modes of one size may differ only in clock,
// line total or flags.
bool SameMode(const RandrMode& a, const RandrMode& b)
{
    return a.width == b.width && a.height == b.height && a.dotClock == b.dotClock &&
           a.hTotal == b.hTotal && a.vTotal == b.vTotal && a.flags == b.flags;
}

TEST(RandrModeOrder, AscendingByWidthHeightAndRateAsWindowsListsThem)
{
    // Each case is RandR's answer, labelled, and the labels in the order
    // the backend must give; labels are unique within a case.
    struct Labelled {
        const char* label;
        RandrMode mode;
    };
    struct Case {
        const char* what;
        std::vector<Labelled> randr;
        std::vector<std::string> ordered;
    };
    // Rates must be compared more finely than whole hertz: 59.97 and 60.01 would both round to 60
    // and keep RandR's order, which is the reverse of the one expected. Where rates are truly
    // equal the input order has to survive, so the sort must be stable.
    const Case cases[] = {
        {"laptop panel: its own mode first at several rates, then the scaled ones",
         {{"1080@60.01", Mode(1920, 1080, 60010)},
          {"1080@59.97", Mode(1920, 1080, 59970)},
          {"1080@48", Mode(1920, 1080, 48000)},
          {"1680x1050", Mode(1680, 1050, 59950)},
          {"1600x900", Mode(1600, 900, 59990)},
          {"1280x1024", Mode(1280, 1024, 60020)},
          {"1440x900", Mode(1440, 900, 59890)},
          {"1280x800", Mode(1280, 800, 59810)},
          {"1280x720", Mode(1280, 720, 60000)},
          {"1024x768", Mode(1024, 768, 60000)},
          {"800x600@60.32", Mode(800, 600, 60320)},
          {"800x600@56.25", Mode(800, 600, 56250)},
          {"640x480", Mode(640, 480, 59940)}},
         {"640x480", "800x600@56.25", "800x600@60.32", "1024x768", "1280x720", "1280x800",
          "1280x1024", "1440x900", "1600x900", "1680x1050", "1080@48", "1080@59.97",
          "1080@60.01"}},
        {"4K monitor at 60 and 30 Hz",
         {{"2160@60", Mode(3840, 2160, 60000)},
          {"2160@30", Mode(3840, 2160, 30000)},
          {"2160@29.97", Mode(3840, 2160, 29970)},
          {"1440@59.95", Mode(2560, 1440, 59950)},
          {"1080@60", P1080at60},
          {"1080@59.94", P1080at5994},
          {"1080@30", Mode(1920, 1080, 30000)},
          {"720@60", Mode(1280, 720, 60000)},
          {"640x480", Mode(640, 480, 59940)}},
         {"640x480", "720@60", "1080@30", "1080@59.94", "1080@60", "1440@59.95", "2160@29.97",
          "2160@30", "2160@60"}},
        {"television: 1080i beside 1080p; equal rates keep RandR's order",
         {{"p60", P1080at60},
          {"p50", P1080at50},
          {"p59.94", P1080at5994},
          {"i60", I1080at60},
          {"i50", I1080at50},
          {"i59.94", I1080at5994},
          {"576p", Mode(720, 576, 50000)},
          {"576i", Mode(720, 576, 50000, Interlace)}},
         {"576p", "576i", "p50", "i50", "p59.94", "i59.94", "p60", "i60"}},
        {"interlaced listed before progressive keeps that order at equal rate",
         {{"i60", I1080at60}, {"p60", P1080at60}}, {"i60", "p60"}},
        {"equal sizes not adjacent: modes added by hand come last in RandR",
         {{"1920x1080@60", P1080at60},
          {"1280x1024@75", Mode(1280, 1024, 75020)},
          {"1024x768@60", Mode(1024, 768, 60000)},
          {"1920x1080@50", P1080at50},
          {"1024x768@75", Mode(1024, 768, 75030)},
          {"1280x1024@60", Mode(1280, 1024, 60020)}},
         {"1024x768@60", "1024x768@75", "1280x1024@60", "1280x1024@75", "1920x1080@50",
          "1920x1080@60"}},
        {"width first, then height",
         {{"1400x900", Mode(1400, 900, 60000)},
          {"1280x1024", Mode(1280, 1024, 60000)},
          {"1280x720", Mode(1280, 720, 60000)},
          {"1400x1050", Mode(1400, 1050, 60000)}},
         {"1280x720", "1280x1024", "1400x900", "1400x1050"}},
        {"double-scan modes are dropped, interlaced ones kept",
         {{"640x480", Mode(640, 480, 60000)},
          {"320x240d", Mode(320, 240, 60000, DoubleScan)},
          {"400x300d", Mode(400, 300, 56000, DoubleScan)},
          {"1024x768i", Mode(1024, 768, 87000, Interlace)}},
         {"640x480", "1024x768i"}},
        {"a mode without totals has no rate and comes first of its size",
         {{"800x600@60", Mode(800, 600, 60000)}, {"800x600 no totals", {800, 600, 40000000, 0, 0, 0}}},
         {"800x600 no totals", "800x600@60"}},
        {"an output without modes", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RandrMode> randr;
        for (const Labelled& entry : c.randr)
            randr.push_back(entry.mode);
        std::vector<std::string> labels;
        // The answer carries no labels, so each mode is looked up again in the input. This needs
        // the modes of a case to differ in some field; with duplicates the last label would win. A
        // mode that was altered on the way matches nothing and keeps the placeholder.
        for (const RandrMode& mode : caps::OrderRandrModes(randr)) {
            std::string label = "(not in the answer)";
            for (const Labelled& entry : c.randr) {
                if (SameMode(entry.mode, mode))
                    label = entry.label;
            }
            labels.push_back(label);
        }
        // Comparing whole lists also catches modes that were dropped, added or repeated, not just
        // misplaced ones.
        EXPECT_EQ(labels, c.ordered);
    }
}

TEST(RandrOutputChoice, PrimaryWhenConnectedElseFirstConnected)
{
    struct Case {
        const char* what;
        unsigned long primary;
        std::vector<RandrOutput> outputs;
        // An index into outputs, not an output id; -1 when nothing is connected.
        int chosen;
    };
    // Each output gives its id, whether it is connected and, where stated, whether it is switched
    // on. A connected primary wins even when switched off: with primary 62 off and 61 on, the
    // answer is still index 1. Otherwise the first connected output that is switched on is taken,
    // and failing that the first connected one. A primary that is 0, disconnected or not in the
    // list falls through to the same rule.
    const Case cases[] = {
        // Connected but switched off (a closed lid): no CRTC.
        {"no primary, first switched off", 0, {{61, true, false}, {62, true, true}}, 1},
        {"no primary, none switched on", 0, {{61, false}, {62, true, false}, {63, true, false}}, 1},
        {"switched-off primary", 62, {{61, true, true}, {62, true, false}}, 1},
        {"no primary", 0, {{61, true}, {62, true}}, 0},
        {"no primary, first disconnected", 0, {{61, false}, {62, true}, {63, true}}, 1},
        {"connected primary", 63, {{61, true}, {62, false}, {63, true}}, 2},
        {"disconnected primary", 62, {{61, false}, {62, false}, {63, true}}, 2},
        {"primary not among the outputs", 99, {{61, false}, {62, true}}, 1},
        {"none connected", 61, {{61, false}, {62, false}}, -1},
        {"no outputs", 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseRandrOutput(c.primary, c.outputs), c.chosen);
    }
}

TEST(RandrDisplayModes, NoDisplayIsAFailure)
{
    for (const char* name : {"skarvane-no-such-display", ":4093", "/nonexistent/socket:0"}) {
        SCOPED_TRACE(name);
        // Starts with an entry, so the check below proves that failure clears the caller's list.
        std::vector<DisplayMode> modes{{640, 480}};
        EXPECT_FALSE(caps::ListRandrDisplayModes(name, modes));
        EXPECT_TRUE(modes.empty());
    }
}

TEST(RandrDisplayModes, WithoutDisplayVariableTheSystemCatalogueIsEmpty)
{
    // The variable goes only in a child, which reports through its status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // An EXPECT failing in here would be recorded only in the child's copy of the test state, so
    // the result travels as the exit status. _exit also keeps the child from running the remaining
    // tests or flushing output buffered before the fork a second time.
    if (child == 0) {
        ::unsetenv("DISPLAY");
        caps::UseGraphicsPlatform(nullptr);
        // If enumeration gave up without clearing the names, this one would remain and turn the
        // status into 1.
        ScreenModeNames = {"stale"};
        EnumerateScreenModes();
        ::_exit(ScreenModeNames.empty() && ScreenModeSizes.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the catalogue was not empty";
}

} // namespace
