// What a start takes for a save cut off in place, through the Windows
// files themselves: only whole pieces of the new text over the old one,
// as a killed write leaves them, are undone. A later writer's text that
// mixes the two at any other byte (the engine writing "x 59" after a
// cut-off "x 50" over "x 49") is kept, and the copy set aside.
#include "settings/InterruptedSave.h"

#include "TestFiles.h"
#include "WideFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Short(const char* value)
{
    return std::string("Video\r\n{\r\n    x ") + value + "\r\n}\r\n";
}

// Longer than a few pieces of 512 bytes.
std::string Long(char filler)
{
    return "Video\r\n{\r\n    Note " + std::string(1500, filler) + "\r\n}\r\n";
}

struct Case {
    const char* label;
    std::string old, fresh;
    std::size_t written; // of the new text, before the save was cut off
    std::string later;   // what another writer leaves in place after it; empty: nothing
    bool restored;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

class CutOffMix : public testing::TestWithParam<Case> {};

TEST_P(CutOffMix, OnlyWholePiecesOfTheNewTextAreUndone)
{
    const Case& c = GetParam();
    TestFolder folder;
    const std::string file = folder.File("SkarvaneEngine.info");
    WriteBytes(file, c.old);
    const std::string copy = CutOffSave(file, c.fresh, c.written);
    ASSERT_NE(copy, "") << "the save was not cut off with its copy kept";
    if (!c.later.empty()) {
        ASSERT_EQ(c.later.size(), c.old.size()) << "the later writer writes in place";
        ASSERT_TRUE(WriteWide(WideOf(file), c.later));
    }
    const std::string before = ReadBytes(file);

    const InterruptedSave found = RecoverInterruptedSave(file);
    EXPECT_EQ(found.restored, c.restored);
    EXPECT_EQ(ReadBytes(file), c.restored ? c.old : before);
    EXPECT_EQ(found.keptCopies.size(), c.restored ? 0u : 1u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(copy))) << copy;
}

const std::string OldLong = Long('a');
const std::string NewLong = Long('b');

INSTANTIATE_TEST_SUITE_P(
    Windows, CutOffMix,
    testing::Values(
        Case{"EnginesTextAfterACutOffSaveIsKept", Short("49"), Short("50"), 0, Short("59"),
             false},
        Case{"TwoWholePiecesOfTheNewTextAreUndone", OldLong, NewLong, 1024, "", true},
        Case{"AMixSplitInsideAPieceIsKept", OldLong, NewLong, 1024,
             NewLong.substr(0, 1000) + OldLong.substr(1000), false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

} // namespace
