/*
 * Checks how the screen-mode and MSAA catalogues are filled and searched, with scripted answers in
 * place of a real graphics system. The catalogue tests set up a platform, install it through a
 * PlatformScope, run EnumerateScreenModes or ProbeMultisampleModes, and then read the global name
 * lists and tables those functions fill. These globals outlive a single test, so a fill has to
 * replace whatever an earlier one left. A last test covers the number formatting under a changed
 * global locale.
 */
#include "caps/Catalogue.h"
#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "res/Texts.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using caps::DisplayMode;
using caps::DriverType;
using testing_support::PlatformScope;
using testing_support::ScriptedPlatform;

namespace {

// Joins a listed name with its looked-up pair, so that one vector comparison checks the order, the
// names and the values together.
struct Entry {
    std::string name;
    NamePair value;
    bool operator==(const Entry& other) const
    {
        return name == other.name && value == other.value;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Entry's namespace. A
// failure then prints an entry as "MSAA  2x" (2, 0).
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << '"' << entry.name << "\" (" << entry.value.first << ", " << entry.value.second << ')';
}

// The names in order, each with what the table maps it to.
std::vector<Entry> Entries(const CatalogueNames& names, const CatalogueTable& table)
{
    std::vector<Entry> entries;
    // A listed name with no table entry shows up as (0, 0) and fails the comparison. A table entry
    // with no listed name goes unseen here, which is why some tests also check the table's size.
    for (const std::string& name : names)
        entries.push_back({name, LookupName(table, name)});
    return entries;
}

std::vector<Entry> MsaaEntries() { return Entries(MsaaModeNames, MsaaModeSettings); }

// Leaves stale entries behind so each fill must start afresh.
void FillWithStaleEntries()
{
    // None of these values occurs in an expected result, so a leftover is sure to show.
    ScreenModeNames = {"1x1"};
    ScreenModeSizes = {{"1x1", {1, 1}}};
    MsaaModeNames = {"stale"};
    MsaaModeSettings = {{"stale", {3, 3}}};
}

TEST(ScreenModeCatalogue, FillsFromTheListedModes)
{
    struct Case {
        const char* what;
        // nullopt scripts a query that fails, an empty vector one that succeeds with no modes.
        // Both must leave the catalogue empty.
        std::optional<std::vector<DisplayMode>> modes;
        CatalogueNames names;
        CatalogueTable table;
    };
    // A size is dropped from the names only when it directly follows itself: three times 1920x1080
    // gives one name, but 800x600, 1024x768, 800x600 keeps all three. The table still holds each
    // size once, two entries in that second case.
    const Case cases[] = {
        {"one size at three refresh rates",
         std::vector<DisplayMode>{{1920, 1080}, {1920, 1080}, {1920, 1080}},
         {"1920x1080"},
         {{"1920x1080", {1920, 1080}}}},
        {"a size that comes back after another",
         std::vector<DisplayMode>{{800, 600}, {1024, 768}, {800, 600}},
         {"800x600", "1024x768", "800x600"},
         {{"800x600", {800, 600}}, {"1024x768", {1024, 768}}}},
        {"a single mode", std::vector<DisplayMode>{{640, 480}}, {"640x480"}, {{"640x480", {640, 480}}}},
        {"sizes that differ in one dimension only",
         std::vector<DisplayMode>{{1280, 720}, {1280, 1024}, {1024, 1024}},
         {"1280x720", "1280x1024", "1024x1024"},
         {{"1280x720", {1280, 720}}, {"1280x1024", {1280, 1024}}, {"1024x1024", {1024, 1024}}}},
        {"the largest numbers",
         std::vector<DisplayMode>{{4294967295u, 1}},
         {"4294967295x1"},
         {{"4294967295x1", {4294967295u, 1}}}},
        {"an empty list", std::vector<DisplayMode>{}, {}, {}},
        {"a failed query", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPlatform platform;
        platform.modes = c.modes;
        // Declared after the platform, so it is destroyed first and the platform outlives it.
        PlatformScope scope(platform);
        FillWithStaleEntries();

        EnumerateScreenModes();

        EXPECT_EQ(ScreenModeNames, c.names);
        EXPECT_EQ(ScreenModeSizes, c.table);
        EXPECT_EQ(platform.modeQueries, 1);
    }
}

TEST(MsaaCatalogue, ClimbsTheDoublingLadderUntilAZeroAnswer)
{
    ScriptedPlatform platform;
    // Maps a sample count to its number of quality levels. The 32 entry lies behind the zero at 16
    // and must not be reached.
    platform.levels = {{2, 1}, {4, 3}, {8, 2}, {16, 0}, {32, 4}};
    PlatformScope scope(platform);

    ProbeMultisampleModes();

    // With n levels the plain entry takes quality (n - 1) / 2, rounded down, and the Quality entry
    // n - 1. The three levels at 4x therefore give 1 and 2.
    const std::vector<Entry> expected = {
        {texts::MsaaOff, {1, 0}},
        {"MSAA  2x", {2, 0}},
        {"MSAA  4x", {4, 1}},
        {"MSAA  4x (Quality)", {4, 2}},
        {"MSAA  8x", {8, 0}},
        {"MSAA  8x (Quality)", {8, 1}},
    };
    EXPECT_EQ(MsaaEntries(), expected);
    // Catches table entries that no listed name leads to.
    EXPECT_EQ(MsaaModeSettings.size(), expected.size());
    // 16 is asked because its zero is what ends the climb; 32 is not.
    EXPECT_EQ(platform.askedSampleCounts, (std::vector<std::uint32_t>{2, 4, 8, 16}));
}

TEST(MsaaCatalogue, QualityLevelsSplitIntoPlainAndQualityEntries)
{
    struct Case {
        std::uint32_t levels;
        std::vector<Entry> twoSampleEntries;
    };
    // One level gives only the plain entry, as both qualities would be 0. Four levels give 3 / 2 =
    // 1 and 3; five give 4 / 2 = 2 and 4.
    const Case cases[] = {
        {1, {{"MSAA  2x", {2, 0}}}},
        {2, {{"MSAA  2x", {2, 0}}, {"MSAA  2x (Quality)", {2, 1}}}},
        {4, {{"MSAA  2x", {2, 1}}, {"MSAA  2x (Quality)", {2, 3}}}},
        {5, {{"MSAA  2x", {2, 2}}, {"MSAA  2x (Quality)", {2, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("levels " + std::to_string(c.levels));
        ScriptedPlatform platform;
        // 4x is left unscripted, which ends the ladder after the 2x entries.
        platform.levels = {{2, c.levels}};
        PlatformScope scope(platform);

        ProbeMultisampleModes();

        std::vector<Entry> expected = {{texts::MsaaOff, {1, 0}}};
        expected.insert(expected.end(), c.twoSampleEntries.begin(), c.twoSampleEntries.end());
        EXPECT_EQ(MsaaEntries(), expected);
    }
}

TEST(MsaaCatalogue, NoSupportAtTwoSamplesLeavesOnlyTheOffEntry)
{
    // 4x support behind a missing 2x is never reached: the ladder stops at
    // the first count without a quality level.
    for (const auto& levels : {std::map<std::uint32_t, std::uint32_t>{},
                               std::map<std::uint32_t, std::uint32_t>{{4, 1}, {8, 1}}}) {
        ScriptedPlatform platform;
        platform.levels = levels;
        PlatformScope scope(platform);
        FillWithStaleEntries();

        ProbeMultisampleModes();

        EXPECT_EQ(MsaaEntries(), (std::vector<Entry>{{texts::MsaaOff, {1, 0}}}));
        EXPECT_EQ(MsaaModeSettings.size(), 1u);
        EXPECT_EQ(platform.askedSampleCounts, (std::vector<std::uint32_t>{2}));
    }
}

TEST(MsaaCatalogue, UsesTheFirstDriverTypeThatGivesADevice)
{
    struct Case {
        const char* what;
        std::vector<DriverType> working;
        // The driver types in the order they must be tried, ending with the first that works.
        std::vector<DriverType> asked;
        bool filled;
    };
    const Case cases[] = {
        {"hardware works", {DriverType::Hardware, DriverType::Software}, {DriverType::Hardware}, true},
        {"only software works",
         {DriverType::Software, DriverType::Reference},
         {DriverType::Hardware, DriverType::Software},
         true},
        {"only the reference works",
         {DriverType::Reference},
         {DriverType::Hardware, DriverType::Software, DriverType::Reference},
         true},
        {"none works",
         {},
         {DriverType::Hardware, DriverType::Software, DriverType::Reference},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPlatform platform;
        platform.workingDrivers = c.working;
        platform.levels = {{2, 1}};
        PlatformScope scope(platform);
        FillWithStaleEntries();

        ProbeMultisampleModes();

        EXPECT_EQ(platform.askedDrivers, c.asked);
        // Without a device not even the Off entry is listed, and the stale entries must be gone
        // too.
        if (c.filled)
            EXPECT_EQ(MsaaEntries(),
                      (std::vector<Entry>{{texts::MsaaOff, {1, 0}}, {"MSAA  2x", {2, 0}}}));
        else
            EXPECT_TRUE(MsaaModeNames.empty() && MsaaModeSettings.empty());
    }
}

// Supports every sample count it is asked about.
class BoundlessPlatform : public caps::GraphicsPlatform {
public:
    // Kept in the platform because the device belongs to the caller of CreateDevice and may be
    // gone when the test reads the counts.
    std::vector<std::uint32_t> asked;

    bool ListDisplayModes(std::vector<DisplayMode>&) override { return false; }
    std::unique_ptr<caps::GraphicsDevice> CreateDevice(DriverType) override
    {
        return std::make_unique<Device>(asked);
    }

private:
    class Device : public caps::GraphicsDevice {
    public:
        explicit Device(std::vector<std::uint32_t>& asked) : m_asked(asked) {}
        std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) override
        {
            m_asked.push_back(sampleCount);
            // One level adds exactly one entry per count, which keeps the expected total easy to
            // derive.
            return 1;
        }

    private:
        std::vector<std::uint32_t>& m_asked;
    };
};

TEST(MsaaCatalogue, ADeviceClaimingEveryCountStopsBeforeTheCountOverflows)
{
    BoundlessPlatform platform;
    PlatformScope scope(platform);

    ProbeMultisampleModes();

    // 2, 4, ... 2^31: thirty-one counts, then the next would wrap to 0.
    ASSERT_EQ(platform.asked.size(), 31u);
    EXPECT_EQ(platform.asked.front(), 2u);
    EXPECT_EQ(platform.asked.back(), 2147483648u);
    // Thirty-one plain entries and the Off entry.
    ASSERT_EQ(MsaaModeNames.size(), 32u);
    EXPECT_EQ(MsaaModeNames.back(), "MSAA  2147483648x");
    EXPECT_EQ(LookupName(MsaaModeSettings, "MSAA  2147483648x"), NamePair(2147483648u, 0));
}

TEST(Catalogue, UnknownNamesLookUpAsZeroWithoutGrowingTheTable)
{
    ScriptedPlatform platform;
    platform.modes = std::vector<DisplayMode>{{800, 600}, {1024, 768}};
    // 4x gets a single level, so its Quality name is missing although the plain one exists.
    platform.levels = {{2, 2}, {4, 1}};
    PlatformScope scope(platform);
    EnumerateScreenModes();
    ProbeMultisampleModes();

    struct Case {
        // Refers to the global table itself, so the size check below would notice a lookup that
        // inserts the missing key.
        const CatalogueTable& table;
        const char* name;
    };
    // Mostly near misses: one space instead of two, a trailing space, a capital X. Names must
    // match exactly.
    const Case cases[] = {
        {MsaaModeSettings, "MSAA  3x"},
        {MsaaModeSettings, "MSAA 2x"},
        {MsaaModeSettings, "MSAA  4x (Quality)"},
        {MsaaModeSettings, ""},
        {ScreenModeSizes, "0x0"},
        {ScreenModeSizes, "800x600 "},
        {ScreenModeSizes, "800X600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = c.table.size();
        EXPECT_EQ(LookupName(c.table, c.name), NamePair(0, 0));
        EXPECT_EQ(c.table.size(), size);
    }
    // Names that are present still give their values, so the zeros above are not the answer to
    // everything.
    EXPECT_EQ(LookupName(MsaaModeSettings, "MSAA  2x (Quality)"), NamePair(2, 1));
    EXPECT_EQ(LookupName(ScreenModeSizes, "1024x768"), NamePair(1024, 768));
}

// Groups thousands with a dot, as many locales do.
struct GroupingPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // A single char of value 3, not the digit: groups of three, repeated. A stream using this
    // locale would write 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Catalogue, ToStringIsPlainDecimalWhateverTheGlobalLocale)
{
    // The locale owns the facet and deletes it, so the new needs no matching delete.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));

    EXPECT_EQ(ToString(std::uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(ToString(std::uint32_t{0}), "0");
    EXPECT_EQ(ToString(std::int32_t{-5}), "-5");
    // The lowest value has no positive counterpart in 32 bits, so negating it before formatting
    // would overflow.
    EXPECT_EQ(ToString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(ToString(std::int32_t{1234567}), "1234567");

    // The global locale is shared by the whole process. The checks above are EXPECTs, which do not
    // return on failure, so this line is still reached.
    std::locale::global(previous);
}

} // namespace
