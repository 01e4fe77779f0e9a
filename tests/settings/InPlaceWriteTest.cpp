// Writing the settings file in place, on files that fail or die exactly
// where each case says: the file ends with its old bytes or the new
// ones, whole, and a copy outlives the save only when it is needed.
#include "InPlaceDisk.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace in_place;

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

} // namespace
