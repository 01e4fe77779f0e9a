// What a later start does after a save was cut off, in cases the other
// tests leave out: texts another program wrote since, other names of
// the file, a retry after a failed save, a lock held by another program.
#include "settings/InterruptedSave.h"
#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"
#include "settings/SettingsFile.h"

#include "CutOffSave.h"
#include "TestFiles.h"
#include "TwoNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string OldText = "Input\n{\n    x 49\n}\n";

class AfterACutOffSave : public TwoNames {
protected:
    AfterACutOffSave() : TwoNames(OldText) {}
};

// The player's save of a longer text ("x 50" and a new block) ran its
// write and was killed before its copy went: the file is the whole new
// text. Before the next start the engine rewrites the file in place with
// a text that is the new one's beginning: the player's "x 50" without a
// block it does not know, or without the last line end. The new text
// cut off at a byte no write and no block ends at is no cut-off save's:
// the start keeps it.
TEST_F(AfterACutOffSave, AnotherProgramsBeginningOfTheNewTextIsKept)
{
    const std::string newText = "Input\n{\n    x 50\n}\nVsync\n{\n    On 1\n}\n";
    for (const std::string& later : {std::string("Input\n{\n    x 50\n}\n"),
                                    newText.substr(0, newText.size() - 1)}) {
        WriteBytes(path, OldText);
        ASSERT_TRUE(CutOffSave(path, newText, KillPoint::AfterTheFlush));
        ASSERT_EQ(ReadBytes(path), newText);
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, later.data(), later.size()), static_cast<ssize_t>(later.size()));
        close(fd);

        const InterruptedSave found = RecoverInterruptedSave(path);
        EXPECT_FALSE(found.restored) << later;
        EXPECT_EQ(ReadBytes(path), later);
        unlink((copy + ".kept").c_str());
    }
}

// A save through the first name cut off before it cut the file to its
// new length; the engine then saved through that name by a rename, so
// the first name leads to a new file and the second name alone still
// leads to the one the save wrote, which holds the new text followed by
// the old one's end. The start through the first name leaves the copy
// (its file may live on under another name, as the mark says); the start
// through the second name follows the mark and settles the copy of its
// own file there, whatever the first name leads to now, and the mark
// goes.
TEST_F(AfterACutOffSave, TheOtherNameIsUndoneWhenTheFirstIsReplaced)
{
    const std::string newText = "Input\n{\n    x 5\n}\n";
    ASSERT_TRUE(CutOffSave(path, newText, KillPoint::InTheWrite, newText.size()));
    ASSERT_EQ(ReadBytes(second), newText + "\n");
    WriteBytes(folder.File("engine.tmp"), "Input\n{\n    x 51\n}\n");
    ASSERT_EQ(rename(folder.File("engine.tmp").c_str(), path.c_str()), 0);

    RecoverInterruptedSave(path);
    RecoverInterruptedSave(second);
    const std::string now = ReadBytes(second);
    EXPECT_TRUE(now == OldText || now == newText) << now;
    EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{});
}

// A save failed on a disk that died halfway and could not put the old
// text back either: the file is a mix and its copy is kept (the player
// is told). The disk works again and the player presses Save once more,
// at once or after reading the message; that save is cut off too. The
// retry settles the kept copy before it copies the file (and before its
// claim for space stamps the file as changed), so its own copy's "old"
// text is no mix: the next start leaves a whole text.
class ARetryAfterAFailedSave : public AfterACutOffSave,
                               public testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(ARetryAfterAFailedSave, CutOffLeavesAWholeText)
{
    const std::string first = "Input\n{\n    x 50\n}\n";
    const std::string retry = "Input\n{\n    x 61\n}\n";
    ASSERT_EQ(SaveOnADyingDisk(path, first, 15), WriteOutcome::WriteFailedCopyKept);
    const std::string mix = ReadBytes(path);
    ASSERT_NE(mix, OldText);
    ASSERT_NE(mix, first);
    std::this_thread::sleep_for(GetParam());
    ASSERT_TRUE(CutOffSave(path, retry, KillPoint::InTheWrite, 15));

    RecoverInterruptedSave(path);
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == OldText || now == first || now == retry) << now;
}

INSTANTIATE_TEST_SUITE_P(Waits, ARetryAfterAFailedSave,
                         testing::Values(std::chrono::milliseconds(0),
                                         std::chrono::milliseconds(3500)),
                         [](const testing::TestParamInfo<std::chrono::milliseconds>& info) {
                             return info.param.count() ? "AfterTheMessageIsRead" : "AtOnce";
                         });

// Saves through seven other names of the file (hard links in folders of
// their own) were each cut off, and left a copy and a mark. Another
// program holds the file's lock. A start through the first name follows
// every mark, and waits for the lock once, not once per name.
TEST_F(AfterACutOffSave, AStartWaitsForAHeldLockOnceWhateverTheNames)
{
    std::vector<std::unique_ptr<TestFolder>> others;
    for (int name = 0; name < MarksPerFile - 1; ++name) {
        others.push_back(std::make_unique<TestFolder>());
        const std::string other = others.back()->File(SettingsFileName);
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        ASSERT_TRUE(CutOffSave(other, "Input\n{\n    x 50\n    y 1\n}\n",
                               KillPoint::InTheWrite, 10));
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const auto began = std::chrono::steady_clock::now();
    RecoverInterruptedSave(path);
    const auto took = std::chrono::steady_clock::now() - began;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_LT(took, std::chrono::seconds(LockWaitMs / 1000 + 10));
}

// The value's two digits on either side of the file's first 512 bytes:
// old "x 49", the player's "x 50". The save wrote its whole text and was
// killed before its copy went; seconds later the engine writes "x 59" in
// place. The new text's first block and the old one's second is a shape
// a power cut can leave, so only the time tells: a start allows a save's
// own writes a few seconds after the moment before its first write, and
// keeps the engine's text.
TEST_F(AfterACutOffSave, AnotherProgramsTextSplitAtABlockSecondsLaterIsKept)
{
    const auto withX = [](const std::string& x) {
        const std::string head = "Pad \"" + std::string(490, 'p') + "\"\n";
        std::string text = head + std::string(508 - head.size(), ' ') + "\nx " + x + "\n";
        return text + "Tail \"" + std::string(600, 't') + "\"\n";
    };
    ASSERT_EQ(withX("49").find("x 49") + 3, 512u);
    WriteBytes(path, withX("49"));
    ASSERT_TRUE(CutOffSave(path, withX("50"), KillPoint::AfterTheFlush));
    sleep(5);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string engine = withX("59");
    ASSERT_EQ(pwrite(fd, engine.data(), engine.size(), 0), static_cast<ssize_t>(engine.size()));
    close(fd);

    EXPECT_FALSE(RecoverInterruptedSave(path).restored);
    EXPECT_EQ(ReadBytes(path), engine);
}

} // namespace
