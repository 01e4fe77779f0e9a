#include "caps/GraphicsPlatform.h"
#include "caps/ScreenModes.h"
#include "caps/linux/RandrDisplayModes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using caps::ChooseRandrOutput;
using caps::DisplayMode;
using caps::RandrOutput;

namespace {

TEST(RandrOutputChoice, PrimaryWhenConnectedElseFirstConnected)
{
    struct Case {
        const char* what;
        unsigned long primary;
        std::vector<RandrOutput> outputs;
        int chosen;
    };
    const Case cases[] = {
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
    if (child == 0) {
        ::unsetenv("DISPLAY");
        caps::UseGraphicsPlatform(nullptr);
        ScreenModeNames = {"stale"};
        EnumerateScreenModes();
        ::_exit(ScreenModeNames.empty() && ScreenModeSizes.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the catalogue was not empty";
}

} // namespace
