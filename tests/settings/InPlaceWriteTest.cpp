// Writing the settings file in place, on files that fail or die exactly
// where each case says: the file ends with its old bytes or the new
// ones, whole, and a copy outlives the save only when it is needed.
#include "settings/InPlaceWrite.h"
#include "settings/InterruptedSave.h"

#include "MemoryFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string Path = "/games/skarvane/SkarvaneEngine.info";
const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\nOtherTool\n{\n    Keep \"me\"\n}\n";
const std::string LongerText =
    "Video\n{\n    AnisoFiltration 16\n    Mode\n    {\n        Width 1920\n    }\n}\n"
    "OtherTool\n{\n    Keep \"me\"\n}\n";
const std::string ShorterText = "Video\n{\n}\n";

struct Disk {
    Steps steps;
    std::shared_ptr<MemoryData> data = std::make_shared<MemoryData>();
    MemoryCopies copies{steps};

    explicit Disk(const std::string& old = OldText) { data->bytes = data->flushed = old; }

    WriteResult Write(const std::string& text, Faults faults = {})
    {
        MemoryFile file(data, steps, faults);
        return WriteInPlace(file, Path, text, copies);
    }

    InterruptedSave Recover(const std::string& path = Path, Faults faults = {})
    {
        MemoryFile file(data, steps, faults);
        return RecoverFromCopies(path, &file, copies);
    }

    std::vector<std::string> Copies() const
    {
        std::vector<std::string> places;
        for (const auto& entry : copies.files)
            places.push_back(entry.first);
        return places;
    }
};

using Places = std::vector<std::string>;

TEST(WriteInPlace, WritesTheTextAndLeavesNoCopy)
{
    for (const std::string& text : {LongerText, ShorterText, OldText}) {
        Disk disk;
        const WriteResult result = disk.Write(text);
        EXPECT_EQ(result.outcome, WriteOutcome::Written);
        EXPECT_EQ(disk.data->flushed, text);
        EXPECT_EQ(disk.Copies(), Places{});
    }
}

// A full disk or a quota, known before the first byte changes.
TEST(WriteInPlace, RefusedReservationChangesNothing)
{
    Disk disk;
    Faults faults;
    faults.reservation = FileBytes::Reservation::Refused;
    faults.reserveError = 28;
    const WriteResult result = disk.Write(LongerText, faults);
    EXPECT_EQ(result.outcome, WriteOutcome::WriteFailed);
    EXPECT_EQ(result.systemError, 28u);
    EXPECT_EQ(disk.data->bytes, OldText);
    EXPECT_EQ(disk.steps.count, 0) << "nothing was written anywhere";
    EXPECT_EQ(disk.Copies(), Places{});
}

struct FailureCase {
    const char* name;
    std::string text;
    Faults faults;
    unsigned long error;
};

void PrintTo(const FailureCase& param, std::ostream* out)
{
    *out << param.name;
}

// Where the space could not be claimed ahead, a write that fails part
// way is undone from the copy, whatever the point it failed at.
class FailedWrite : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedWrite, IsUndone)
{
    const FailureCase& c = GetParam();
    Disk disk;
    const WriteResult result = disk.Write(c.text, c.faults);
    EXPECT_EQ(result.outcome, WriteOutcome::WriteFailed);
    EXPECT_EQ(result.systemError, c.error);
    EXPECT_EQ(disk.data->bytes, OldText);
    EXPECT_EQ(disk.data->flushed, OldText);
    EXPECT_EQ(disk.Copies(), Places{});
}

Faults FullAfter(std::size_t bytes)
{
    Faults faults;
    faults.space = bytes;
    return faults;
}

Faults IoErrorAfter(std::size_t bytes)
{
    Faults faults;
    faults.ioErrorAfter = bytes;
    return faults;
}

std::vector<FailureCase> FailureCases()
{
    std::vector<FailureCase> cases;
    // Full once the file has grown by 0, 1, ... bytes: the old length is
    // overwritten, the growth fails.
    for (std::size_t growth = 0; growth < LongerText.size() - OldText.size(); growth += 7)
        cases.push_back({"DiskFull", LongerText, FullAfter(growth), 28});
    for (std::size_t written = 0; written < ShorterText.size(); written += 3)
        cases.push_back({"IoErrorShrinking", ShorterText, IoErrorAfter(written), 5});
    Faults resize;
    resize.resizeFails = true;
    cases.push_back({"ResizeFails", ShorterText, resize, 5});
    Faults flush;
    flush.flushFails = true;
    cases.push_back({"FlushFails", LongerText, flush, 5});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedWrite, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name) + std::to_string(info.index);
                         });

// A disk that fails for good: the old bytes cannot go back now, so their
// copy stays, is named, and the next start puts them back.
TEST(WriteInPlace, UndoThatFailsKeepsTheCopyForTheNextStart)
{
    Disk disk;
    Faults faults = IoErrorAfter(40);
    faults.failuresStick = true;
    const WriteResult result = disk.Write(LongerText, faults);
    EXPECT_EQ(result.outcome, WriteOutcome::WriteFailedCopyKept);
    EXPECT_EQ(result.systemError, 5u);
    EXPECT_EQ(result.keptCopy, "beside");
    EXPECT_EQ(disk.Copies(), Places{"beside"});
    EXPECT_NE(disk.data->bytes, OldText);

    const InterruptedSave recovered = disk.Recover();
    EXPECT_TRUE(recovered.restored);
    EXPECT_EQ(recovered.keptCopies, Places{});
    EXPECT_EQ(disk.data->flushed, OldText);
    EXPECT_EQ(disk.Copies(), Places{});
}

TEST(WriteInPlace, CopyGoesToTheNextPlaceThatTakesIt)
{
    {
        Disk disk; // a folder the user may not write
        disk.copies.refused.insert("beside");
        EXPECT_EQ(disk.Write(LongerText, FullAfter(3)).outcome, WriteOutcome::WriteFailed);
        EXPECT_EQ(disk.data->bytes, OldText);
        EXPECT_EQ(disk.Copies(), Places{});
    }
    {
        Disk disk; // the file's disk is full, the user's home is not
        disk.copies.faults["beside"] = FullAfter(10);
        EXPECT_EQ(disk.Write(LongerText).outcome, WriteOutcome::Written);
        EXPECT_EQ(disk.data->bytes, LongerText);
        EXPECT_EQ(disk.Copies(), Places{});
    }
}

TEST(WriteInPlace, NoPlaceForTheCopyLeavesTheFileUntouched)
{
    Disk disk;
    disk.copies.refused.insert("beside");
    disk.copies.faults["state"] = FullAfter(0);
    const WriteResult result = disk.Write(LongerText);
    EXPECT_EQ(result.outcome, WriteOutcome::WriteFailed);
    EXPECT_EQ(result.systemError, 28u);
    EXPECT_EQ(disk.data->bytes, OldText);
    EXPECT_EQ(disk.Copies(), Places{});
}

// The process killed, or the power cut, at every step of a save, the
// undoing of a failed one included: the next start leaves the file with
// its old bytes or the new ones, and no copy behind. After a power cut
// a file holds what was flushed, or more: the system may have written
// some of the rest already, here all of the settings file's and none of
// the copy's, or none of either.
TEST(WriteInPlace, KilledAtAnyStepTheNextStartLeavesOldOrNew)
{
    struct Save {
        const char* name;
        std::string text;
        Faults faults;
    };
    const Save saves[] = {{"Longer", LongerText, {}},
                          {"Shorter", ShorterText, {}},
                          {"FailingAndUndone", LongerText, FullAfter(8)}};
    for (const Save& save : saves) {
        enum Cut { ProcessKilled, PowerCutFileWritten, PowerCut };
        for (const Cut cut : {ProcessKilled, PowerCutFileWritten, PowerCut}) {
            long steps = 0;
            for (long killAt = 0;; ++killAt) {
                Disk disk;
                disk.steps.killAt = killAt;
                bool killed = false;
                try {
                    disk.Write(save.text, save.faults);
                } catch (const Killed&) {
                    killed = true;
                }
                if (!killed) {
                    steps = killAt;
                    break;
                }
                if (cut == PowerCut)
                    disk.data->bytes = disk.data->flushed;
                if (cut != ProcessKilled)
                    disk.copies.CutThePower();
                disk.steps.killAt.reset();
                const InterruptedSave recovered = disk.Recover();
                const std::string& now = disk.data->bytes;
                EXPECT_TRUE(now == OldText || now == save.text)
                    << save.name << ", cut " << cut << " at step "
                    << killAt << ": " << now;
                EXPECT_EQ(recovered.keptCopies, Places{}) << save.name << " at step " << killAt;
                EXPECT_EQ(disk.Copies(), Places{}) << save.name << " at step " << killAt;
            }
            EXPECT_GT(steps, 20) << save.name;
        }
    }
}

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
