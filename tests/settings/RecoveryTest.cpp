// What the next start finds after a save in place was cut off, and what
// a good save leaves of the copies: only a file that the save itself left
// half written is put back, and a copy the player was told of stays theirs.
#include "InPlaceDisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

using namespace in_place;

// A copy that a cut-off save left, and a file that has changed since in
// some way. Only a file the save itself left half written is put back.
struct Found {
    const char* name;
    // Turns the cut-off state into the one the start finds.
    std::function<void(Disk&)> change;
    bool restored;
    bool kept;
    const char* path = nullptr; // the file's path as the start sees it
};

void PrintTo(const Found& param, std::ostream* out)
{
    *out << param.name;
}

class AtTheNextStart : public testing::TestWithParam<Found> {};

// The first step at which the file holds that many bytes of the new text.
long StepWithNewBytesInTheFile(std::size_t bytes)
{
    for (long at = 0; at < 10000; ++at) {
        Disk probe;
        probe.steps.killAt = at;
        try {
            probe.Write(LongerText);
        } catch (const Killed&) {
            if (probe.data->bytes.compare(0, bytes, LongerText, 0, bytes) == 0)
                return at;
        }
    }
    return -1;
}

TEST_P(AtTheNextStart, OnlyAHalfWrittenFileIsPutBack)
{
    const Found& c = GetParam();
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    c.change(disk);
    const std::string before = disk.data->bytes;

    const std::string copy = disk.copies.files["beside"]->bytes;
    const InterruptedSave recovered = disk.Recover(c.path ? c.path : Path);
    EXPECT_EQ(recovered.restored, c.restored);
    // A copy told of is set aside, the player's, and no start applies it.
    EXPECT_EQ(recovered.keptCopies, c.kept ? Places{"beside.kept"} : Places{});
    EXPECT_EQ(disk.Copies(), c.kept ? Places{"beside.kept"} : Places{});
    if (c.kept) {
        EXPECT_EQ(disk.copies.files["beside.kept"]->bytes, copy);
    }
    EXPECT_EQ(disk.data->bytes, c.restored ? OldText : before);
    EXPECT_EQ(disk.Recover(c.path ? c.path : Path).keptCopies, Places{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtTheNextStart,
    testing::Values(
        Found{"AsTheSaveLeftIt", [](Disk&) {}, true, false},
        Found{"FinishedByHand", [](Disk& d) { d.data->bytes = LongerText; }, false, false},
        Found{"PutBackByHand", [](Disk& d) { d.data->bytes = OldText; }, false, false},
        Found{"ChangedSince", [](Disk& d) { d.data->bytes = "Video\n{\n}\nNew 1\n"; }, false,
              true},
        Found{"GrownSince", [](Disk& d) { d.data->bytes += "More 1\n"; }, false, true},
        // The folder was copied elsewhere with the copy in it.
        Found{"AnotherFilesCopy", [](Disk& d) { d.data->identity = {1, 2}; }, false, true},
        Found{"AnotherPath", [](Disk&) {}, false, true, "/elsewhere/SkarvaneEngine.info"},
        Found{"DamagedCopy",
              [](Disk& d) {
                  std::string& copy = d.copies.files["beside"]->bytes;
                  copy[copy.size() - 3] ^= 1;
              },
              false, true},
        // Another writer's text: the new text's start and the old text's
        // end, split inside a piece, where no cut-off write stops.
        Found{"SplitInsideAPiece",
              // "AnisoFiltration 1", the "1" of "16" over the "4" of "4\n".
              [](Disk& d) { d.data->bytes = LongerText.substr(0, 29) + OldText.substr(29); }, false,
              true},
        // As the save left it, but changed long after the save began:
        // someone wrote the same bytes back later.
        Found{"ChangedLaterThanTheSaveCould",
              [](Disk& d) { d.data->changedAt += 4'000'000'000; }, false,
              true},
        // As the save left it, but with a time set back before the save
        // began (touch -d, cp -p): another program's.
        Found{"ChangedBeforeTheSaveBegan",
              [](Disk& d) { d.data->changedAt -= 3'600'000'000'000; }, false, true},
        // A cut-off undo: the old text's first pieces written back over
        // a cut-off save's.
        Found{"UndoCutOff",
              [](Disk& d) { d.data->bytes.replace(0, 10, OldText, 0, 10); }, true, false},
        Found{"CopyCutOffInItsHeader",
              [](Disk& d) {
                  d.data->bytes = OldText;
                  d.copies.files["beside"]->bytes.resize(20);
              },
              false, false}),
    [](const testing::TestParamInfo<Found>& info) { return info.param.name; });

TEST(AtTheNextStart, AFileOfThatNameThatIsNoCopyIsLeftAlone)
{
    Disk disk;
    unsigned long error = 0;
    auto copy = disk.copies.Create("beside", error);
    const std::string notes = "my own notes\n";
    ASSERT_TRUE(copy->WriteAt(0, notes.data(), notes.size()));
    const InterruptedSave recovered = disk.Recover();
    EXPECT_FALSE(recovered.restored);
    EXPECT_EQ(recovered.keptCopies, Places{});
    EXPECT_EQ(disk.copies.files["beside"]->bytes, notes);
    EXPECT_EQ(disk.data->bytes, OldText);
}

// The time taken just before the file's first write is on the disk
// before that write: after a slow copy flush and a power cut, the copy
// must not hold the earlier time, which would make the mix another
// writer's.
TEST(AtTheNextStart, ThePowerCutCopyHoldsTheTimeOfTheFirstWrite)
{
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    const MemoryData& copy = *disk.copies.files["beside"];
    EXPECT_EQ(copy.flushed, copy.bytes);
}

// A copy's header is a file anyone may have written: whatever sizes and
// time it claims, the time bounds reckoned from them do not overflow.
TEST(AtTheNextStart, ACopysClaimedSizesAndTimeOverflowNothing)
{
    SaveCopyHeader header;
    for (const int shift : {40, 61, 62, 63}) {
        header.oldSize = header.newSize = std::uint64_t{1} << shift;
        EXPECT_GT(SaveWritesWithinNs(header), 0) << shift;
        EXPECT_LE(SaveWritesWithinNs(header), std::int64_t{1} << 50) << shift;
    }
    const std::int64_t latest = std::numeric_limits<std::int64_t>::max() - 1;
    EXPECT_EQ(SaturatingAdd(latest, SaveWritesWithinNs(header)),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SaturatingAdd(std::numeric_limits<std::int64_t>::min() + 1, -3'000'000'000),
              std::numeric_limits<std::int64_t>::min());
}

TEST(AtTheNextStart, AMissingFileIsNotMadeAgain)
{
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    const InterruptedSave recovered = RecoverFromCopies(Path, nullptr, disk.copies);
    EXPECT_EQ(recovered.keptCopies, Places{"beside.kept"});
}

// The file holds a cut-off mix and this user may not write it: the copy
// stays where it is, for a start with the rights to apply it, and the
// player is told that, not that the file has changed since.
TEST(AtTheNextStart, AFileTheUserMayNotWriteIsToldAsNeedingRights)
{
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    const std::string cut = disk.data->bytes;
    Faults readOnly;
    readOnly.readOnly = true;
    const InterruptedSave recovered = disk.Recover(Path, readOnly);
    EXPECT_EQ(recovered.copiesNeedingRights, Places{"beside"});
    EXPECT_EQ(recovered.keptCopies, Places{});
    EXPECT_EQ(disk.data->bytes, cut);
    EXPECT_EQ(disk.Copies(), Places{"beside"});

    EXPECT_TRUE(disk.Recover().restored) << "a start that may write the file puts it back";
    EXPECT_EQ(disk.data->bytes, OldText);
}

// A copy told of stays the player's even where no new file fits beside
// it (a full drive): a start that finds the file back as the cut-off
// save left it, another tool's change undone, applies nothing.
TEST(AtTheNextStart, ACopyToldOfWithNoRoomBesideIsNeverAppliedLater)
{
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    const std::string cut = disk.data->bytes;
    disk.copies.refused.insert("beside.kept");
    for (int number = 2; number <= 20; ++number)
        disk.copies.refused.insert("beside.kept-" + std::to_string(number));
    disk.data->bytes = cut + "More 1\n";
    EXPECT_EQ(disk.Recover().keptCopies, Places{"beside.kept"});

    disk.data->bytes = cut;
    const InterruptedSave later = disk.Recover();
    EXPECT_FALSE(later.restored);
    EXPECT_EQ(disk.data->bytes, cut);
    EXPECT_EQ(disk.Copies(), Places{"beside.kept"});
}

// Another account that may create files beside the settings file takes
// every ".kept" name first: the copy told of still leaves its place.
TEST(AtTheNextStart, ACopyToldOfLeavesItsPlaceWhenItsKeptNamesAreTaken)
{
    Disk disk;
    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    const std::string cut = disk.data->bytes;
    for (int number = 1; number <= 20; ++number) {
        unsigned long error = 0;
        disk.copies.Create("beside.kept" + (number == 1 ? "" : "-" + std::to_string(number)),
                           error);
    }
    disk.data->bytes = cut + "More 1\n";
    const InterruptedSave told = disk.Recover();
    ASSERT_EQ(told.keptCopies.size(), 1u);
    EXPECT_NE(told.keptCopies[0], "beside");
    EXPECT_EQ(disk.copies.files.count("beside"), 0u);

    disk.data->bytes = cut;
    EXPECT_FALSE(disk.Recover().restored);
    EXPECT_EQ(disk.data->bytes, cut);
}

// Another program holds the file's lock past the wait: the save writes
// nothing and says so; a start leaves the file as it is and its copy for
// the next start.
TEST(AnotherProgramHoldsTheFile, NothingIsWrittenAndTheCopyWaits)
{
    Disk disk;
    Faults held;
    held.heldByAnother = true;
    EXPECT_EQ(disk.Write(LongerText, held).outcome, WriteOutcome::Busy);
    EXPECT_EQ(disk.data->bytes, OldText);
    EXPECT_EQ(disk.Copies(), Places{});

    disk.steps.killAt = StepWithNewBytesInTheFile(30);
    ASSERT_THROW(disk.Write(LongerText), Killed);
    disk.steps.killAt.reset();
    const std::string cut = disk.data->bytes;
    const InterruptedSave busy = disk.Recover(Path, held);
    EXPECT_EQ(busy.copiesWaitingForFile, Places{"beside"});
    EXPECT_FALSE(busy.restored);
    EXPECT_EQ(disk.data->bytes, cut);
    EXPECT_EQ(disk.Copies(), Places{"beside"});
    EXPECT_TRUE(disk.Recover().restored) << "the next start, the file let go, puts it back";
    EXPECT_EQ(disk.data->bytes, OldText);
}

// What a good save leaves of the copies: none of the file's, cut off,
// kept or damaged; a file there that is no copy, and another file's copy,
// stay.
TEST(AfterAGoodSave, EveryCopyOfTheFileIsRetired)
{
    Disk disk;
    Faults dying = IoErrorAfter(40);
    dying.failuresStick = true;
    ASSERT_EQ(disk.Write(LongerText, dying).outcome, WriteOutcome::WriteFailedCopyKept);
    ASSERT_EQ(disk.Copies(), Places{"beside"});
    // As after a good save by a rename.
    RetireCopies(Path, disk.copies);
    EXPECT_EQ(disk.Copies(), Places{});
    // A good save in place retires it itself.
    ASSERT_EQ(disk.Write(LongerText, dying).outcome, WriteOutcome::WriteFailedCopyKept);
    ASSERT_EQ(disk.Copies(), Places{"beside"});
    ASSERT_EQ(disk.Write(ShorterText).outcome, WriteOutcome::Written);
    EXPECT_EQ(disk.Copies(), Places{});
    EXPECT_EQ(disk.data->bytes, ShorterText);

    Disk other;
    ASSERT_EQ(other.Write(LongerText, dying).outcome, WriteOutcome::WriteFailedCopyKept);
    unsigned long error = 0;
    auto notes = other.copies.Create("state", error);
    ASSERT_TRUE(notes->WriteAt(0, "my notes\n", 9));
    RetireCopies("/elsewhere/SkarvaneEngine.info", other.copies);
    EXPECT_EQ(other.Copies(), (Places{"beside", "state"}));
}

} // namespace
