/*
 * Checks what PutEngineSettings does to a settings tree, starting from an empty tree or from one
 * parsed out of a short text. The first tests and the KeyOrder cases send the changed tree through
 * WriteSettingsFile and compare the bytes on disk, so key order, layout and number format all
 * count. The AbsentPair cases look at single values in the tree in memory instead, since they ask
 * only where a value came from. One test swaps the process-wide C++ locale and has to put it back
 * before it ends.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <sstream>

namespace pt = boost::property_tree;

namespace {

// One set of values serves the golden file and the KeyOrder texts, so a change here has to be made
// in those as well. Both optional pairs are set, which keeps the fallbacks out of the result.
EngineSettings GoldenValues()
{
    EngineSettings values;
    values.anisotropy = 0;
    values.screenMode = std::make_pair(1920u, 1080u);
    values.fullScreen = false;
    values.vsync = false;
    values.multisample = std::make_pair(1u, 0u);
    values.viewDistance = 5000;
    values.mouseSensitivityX = 150;
    values.mouseSensitivityY = 150;
    return values;
}

SettingsFallbacks SomeFallbacks()
{
    SettingsFallbacks fallbacks;
    // Differs from the 1920x1080 of GoldenValues, so a fallback used by mistake shows up as 1366
    // and 768 in the saved text.
    fallbacks.screenMode = {1366, 768};
    return fallbacks;
}

// Malformed text makes read_info throw, which fails the calling test. An empty string gives an
// empty tree.
SettingsTree Parse(const std::string& text)
{
    std::istringstream in(text);
    SettingsTree tree;
    pt::read_info(in, tree);
    return tree;
}

// Saves through the real file and gives back what landed on disk.
std::string Saved(const SettingsTree& tree)
{
    // The return value is built before locals are destroyed, so the folder object still exists
    // while the file is read.
    TestFolder folder;
    WriteSettingsFile(folder.File(SettingsFileName), tree);
    return ReadBytes(folder.File(SettingsFileName));
}

std::string Golden()
{
    // The macro has to expand to a quoted string, because the path is formed by joining adjacent
    // literals.
    return ReadBytes(SKARVANE_SETTINGS_FIXTURES "/golden.info");
}

// With nothing in the tree, the puts alone decide the order of sections and keys, so this pins
// that order too.
TEST(PutEngineSettings, EmptyTreeSavesAsTheGoldenFile)
{
    SettingsTree tree;
    PutEngineSettings(tree, GoldenValues(), SomeFallbacks());
    EXPECT_EQ(Saved(tree), NativeText(Golden()));
}

// Groups digits in threes and writes a decimal comma, as many users'
// locales do.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // An octal escape: one char of value 3, the group size, and not the digit '3'. With it a
    // stream would print 5000 as 5.000, 0.1 as 0,1 and, under boolalpha, false as no.
    std::string do_grouping() const override { return "\3"; }
    std::string do_truename() const override { return "yes"; }
    std::string do_falsename() const override { return "no"; }
};

TEST(PutEngineSettings, UserLocaleDoesNotReachTheFile)
{
    // Streams take the global locale when they are constructed, so it must be in place before the
    // puts and the save. The new locale owns the facet and deletes it, so there is no delete here.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    SettingsTree tree;
    std::string saved;
    try {
        PutEngineSettings(tree, GoldenValues(), SomeFallbacks());
        saved = Saved(tree);
    } catch (...) {
        // The global locale outlives this test, so it is restored on the throwing path too;
        // otherwise later tests in the same process would run with the grouping one.
        std::locale::global(previous);
        throw;
    }
    // Restored before the comparison, so the golden file is read under the usual locale.
    std::locale::global(previous);
    EXPECT_EQ(saved, NativeText(Golden()));
}

// Existing keys keep their places and foreign ones stay; missing keys
// follow their parent's last child.
struct OrderCase {
    // Also becomes the test name's suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string before;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of OrderCase.
// Failures then show the case name.
void PrintTo(const OrderCase& param, std::ostream* out)
{
    *out << param.name;
}

class KeyOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(KeyOrder, OnlyValuesChangeAndNewKeysGoLast)
{
    SettingsTree tree = Parse(GetParam().before);
    PutEngineSettings(tree, GoldenValues(), SomeFallbacks());
    EXPECT_EQ(Saved(tree), NativeText(GetParam().after));
}

// The first case holds all twelve keys in another order, so only values may differ. In the second,
// Mode has just Width: Height, FullScreen and VSync are appended after it, while AnisoFiltration,
// though put first, lands behind Mode because Video already had children. The third has Video
// between foreign sections, and the missing Input goes to the end of the root.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyOrder,
    testing::Values(
        OrderCase{"AllKeysInAnotherOrder",
                  "Input { Mouse { ShowCursor true  Sensetivity { y 10  x 20 } } }\n"
                  "Video\n{\n"
                  "    ClipDist { Far 100  Near 0.5 }\n"
                  "    Multisample { SQuality 2  SCount 4 }\n"
                  "    Mode { VSync true  FullScreen true  Height 600  Width 800 }\n"
                  "    AnisoFiltration 8\n"
                  "}\n",
                  R"(Input
{
    Mouse
    {
        ShowCursor false
        Sensetivity
        {
            y 150
            x 150
        }
    }
}
Video
{
    ClipDist
    {
        Far 5000
        Near 0.1
    }
    Multisample
    {
        SQuality 0
        SCount 1
    }
    Mode
    {
        VSync false
        FullScreen false
        Height 1080
        Width 1920
    }
    AnisoFiltration 0
}
)"},
        OrderCase{"ForeignKeyAndPartialMode", "Video { Foreign 1  Mode { Width 800 } }\n",
                  R"(Video
{
    Foreign 1
    Mode
    {
        Width 1920
        Height 1080
        FullScreen false
        VSync false
    }
    AnisoFiltration 0
    Multisample
    {
        SCount 1
        SQuality 0
    }
    ClipDist
    {
        Near 0.1
        Far 5000
    }
}
Input
{
    Mouse
    {
        Sensetivity
        {
            x 150
            y 150
        }
        ShowCursor false
    }
}
)"},
        OrderCase{"ForeignSectionsAroundVideo",
                  "Audio { Volume 7 }\nVideo { AnisoFiltration 4  Gamma \"2.2 linear\" }\n"
                  "Network { Port 27015 }\n",
                  R"(Audio
{
    Volume 7
}
Video
{
    AnisoFiltration 0
    Gamma "2.2 linear"
    Mode
    {
        Width 1920
        Height 1080
        FullScreen false
        VSync false
    }
    Multisample
    {
        SCount 1
        SQuality 0
    }
    ClipDist
    {
        Near 0.1
        Far 5000
    }
}
Network
{
    Port 27015
}
Input
{
    Mouse
    {
        Sensetivity
        {
            x 150
            y 150
        }
        ShowCursor false
    }
}
)"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A pair the window could not offer keeps what the file holds for it, or
// takes the fallback when the file does not hold both keys.
struct AbsentPairCase {
    const char* name;
    std::string before;
    // False empties the optional screen mode, as when the window has no entry to offer;
    // offerSamples does the same for multisample.
    bool offerMode;
    bool offerSamples;
    // Key paths and the text due at each. Keys left out of the map are not checked.
    std::map<std::string, std::string> expected;
};

void PrintTo(const AbsentPairCase& param, std::ostream* out)
{
    *out << param.name;
}

class AbsentPair : public testing::TestWithParam<AbsentPairCase> {};

TEST_P(AbsentPair, KeepsTheFileOrTakesTheFallback)
{
    const AbsentPairCase& param = GetParam();
    SettingsTree tree = Parse(param.before);
    EngineSettings values = GoldenValues();
    // File, offered and fallback sizes all differ (800x600, 1280x720, 1366x768), as do the
    // multisample pairs, so a wrong value tells which source it came from.
    values.screenMode = std::make_pair(1280u, 720u);
    values.multisample = std::make_pair(4u, 1u);
    if (!param.offerMode)
        values.screenMode.reset();
    if (!param.offerSamples)
        values.multisample.reset();
    SettingsFallbacks fallbacks;
    fallbacks.screenMode = {1366, 768};
    fallbacks.multisample = {2, 0};

    PutEngineSettings(tree, values, fallbacks);

    // get throws when the key is missing, so an absent key fails the test as well as a wrong
    // value.
    for (const auto& [key, value] : param.expected)
        EXPECT_EQ(tree.get<std::string>(key), value) << key;
}

// HalfHeldTakesTheFallback has Width 800 but no Height: both are written from the fallback, giving
// 1366x768 and never a mixed 800x768. PairsAreIndependent keeps the held 800x600 while the offered
// 4 and 1 create the Multisample keys.
INSTANTIATE_TEST_SUITE_P(
    Trees, AbsentPair,
    testing::Values(
        AbsentPairCase{"BothHeldAreKept",
                       "Video { Mode { Width 800  Height 600 }  Multisample { SCount 8  SQuality 3 } }",
                       false, false,
                       {{keys::ModeWidth, "800"},
                        {keys::ModeHeight, "600"},
                        {keys::SampleCount, "8"},
                        {keys::SampleQuality, "3"}}},
        AbsentPairCase{"HalfHeldTakesTheFallback",
                       "Video { Mode { Width 800 }  Multisample { SQuality 3 } }", false, false,
                       {{keys::ModeWidth, "1366"},
                        {keys::ModeHeight, "768"},
                        {keys::SampleCount, "2"},
                        {keys::SampleQuality, "0"}}},
        AbsentPairCase{"NoneHeldTakesTheFallback", "", false, false,
                       {{keys::ModeWidth, "1366"},
                        {keys::ModeHeight, "768"},
                        {keys::SampleCount, "2"},
                        {keys::SampleQuality, "0"}}},
        AbsentPairCase{"OfferedPairsReplaceHeldOnes",
                       "Video { Mode { Width 800  Height 600 }  Multisample { SCount 8  SQuality 3 } }",
                       true, true,
                       {{keys::ModeWidth, "1280"},
                        {keys::ModeHeight, "720"},
                        {keys::SampleCount, "4"},
                        {keys::SampleQuality, "1"}}},
        AbsentPairCase{"PairsAreIndependent",
                       "Video { Mode { Width 800  Height 600 } }", false, true,
                       {{keys::ModeWidth, "800"},
                        {keys::ModeHeight, "600"},
                        {keys::SampleCount, "4"},
                        {keys::SampleQuality, "1"}}}),
    [](const testing::TestParamInfo<AbsentPairCase>& info) { return info.param.name; });

} // namespace
