// What a later start does after a save was cut off, in cases the other
// tests leave out. Each is DISABLED_ while it fails: it shows a fault in
// the save or the start, and goes live with the fix.
#include "settings/InterruptedSave.h"
#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"
#include "settings/SettingsFile.h"

#include "CutOffSave.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string OldText = "Input\n{\n    x 49\n}\n";

class AfterACutOffSave : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        WriteBytes(path, OldText);
        // Two names: written in place.
        ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    TestFolder m_state;
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    const std::string second = folder.File("second.info");
    const std::string copy = path + ".before-save";
};

// The player's save of a longer text ("x 50" and a new block) ran its
// write and was killed before its copy went: the file is the whole new
// text. Before the next start the engine rewrites the file in place with
// a text that is the new one's beginning: the player's "x 50" without a
// block it does not know, or without the last line end. The new text
// cut off at a byte no write and no block ends at is no cut-off save's,
// yet the start takes it for one and puts "x 49" back, silently: both
// the player's choice and the engine's write are lost.
// CompareWithCopy (CutOffMix.cpp) accepts any length between the old and
// the new text's, and a last piece of the new text that ends at the
// file's end wherever that is.
TEST_F(AfterACutOffSave, DISABLED_AnotherProgramsBeginningOfTheNewTextIsKept)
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
// the old one's end. The start through the first name sets the copy
// aside (another file is there now); the start through the second name
// follows the save's mark to the first name, finds another file there
// and does nothing: the second name holds the cut-off mix for good, and
// its mark stays in the state folder.
// SettleThroughMarks (InterruptedSave.cpp) settles a copy only while the
// marked name still leads to the file; Settle sets aside a copy whose
// file is gone from its name instead of leaving it to the file's other
// names.
TEST_F(AfterACutOffSave, DISABLED_TheOtherNameIsUndoneWhenTheFirstIsReplaced)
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
// is told). The disk works again and the player presses Save once more;
// that save is cut off too. The next start sets the first copy aside and
// applies the second, whose "old" text is the first save's mix ("x 59"
// of "x 49" and "x 50"; the retry wrote "x 61"): the file
// ends neither the old text nor any save's new one, for good.
// WriteInPlace (InPlaceWrite.cpp) makes its copy of the file as it is,
// a kept mix included, instead of first settling the copy kept for it.
TEST_F(AfterACutOffSave, DISABLED_ARetryAfterAFailedSaveCutOffLeavesAWholeText)
{
    const std::string first = "Input\n{\n    x 50\n}\n";
    const std::string retry = "Input\n{\n    x 61\n}\n";
    ASSERT_EQ(SaveOnADyingDisk(path, first, 15), WriteOutcome::WriteFailedCopyKept);
    const std::string mix = ReadBytes(path);
    ASSERT_NE(mix, OldText);
    ASSERT_NE(mix, first);
    ASSERT_TRUE(CutOffSave(path, retry, KillPoint::InTheWrite, 15));

    RecoverInterruptedSave(path);
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == OldText || now == first || now == retry) << now;
}

// Saves through seven other names of the file (hard links in folders of
// their own) were each cut off, and left a copy and a mark. Another
// program holds the file's lock. A start through the first name follows
// every mark and waits the whole bound for the same lock once per name:
// seven times three seconds before the window can show, where one bound
// was promised. SettleThroughMarks (InterruptedSave.cpp) calls
// RecoverFromCopies, which takes the lock anew, for each mark, and goes
// on after the lock was found held.
TEST_F(AfterACutOffSave, DISABLED_AStartWaitsForAHeldLockOnceWhateverTheNames)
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
// a power cut can leave, so only the time tells, and the start allows a
// save's own writes a whole minute after it began where they take
// milliseconds: it puts "x 49" back, silently, and the engine's value is
// lost. SaveWritesWithinNs (SaveCopy.h), used in CompareWithCopy
// (CutOffMix.cpp).
TEST_F(AfterACutOffSave, DISABLED_AnotherProgramsTextSplitAtABlockSecondsLaterIsKept)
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

// A save whose copy's flush took over a minute (a slow or busy disk, the
// machine suspended meanwhile) and that was then killed before it cut
// the file to its new length. Its copy says it began to write before
// that flush, so the next start takes the file, changed "more than a
// minute after", for another writer's: it sets the copy aside and the
// cut-off mix stays for good. WriteSaveCopy (SaveCopy.cpp) stamps
// `began` before the copy's and the mark's flushes, and the start's rule
// is a fixed minute of wall-clock time. Takes a minute.
TEST(ASlowSaveCutOff, DISABLED_IsStillUndone)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    TestFolder state;
    TestFolder folder;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string path = folder.File(SettingsFileName);
    const std::string text = folder.File("text");
    const std::string old = "Input\n{\n    x 49\n    y 1\n}\n";
    WriteBytes(path, old);
    ASSERT_EQ(link(path.c_str(), folder.File("second.info").c_str()), 0);
    WriteBytes(text, "Input\n{\n    x 50\n}\n");
    const std::string step = SKARVANE_SETTINGS_STEP;
    // The save's second fsync is its copy's; the first, the folder's.
    std::system(("strace -f -o /dev/null -e trace=fsync,ftruncate "
                 "-e inject=fsync:delay_exit=61000000:when=2 "
                 "-e inject=ftruncate:signal=KILL:when=1 " +
                 step + " save " + path + " " + text + " >/dev/null 2>&1")
                    .c_str());
    ASSERT_NE(ReadBytes(path), old) << "the save was cut off";
    ASSERT_EQ(std::system((step + " start " + path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), old);
    unsetenv("XDG_STATE_HOME");
}

// A save by a rename (the file has one name) killed after it made its
// temporary file: ".SkarvaneEngine.info.XXXXXX", with the new text and
// the old file's mode, stays in the game's folder for good; no start
// removes it. TempFile (linux/ReplaceFile.cpp) removes it only from its
// destructor, which a kill never runs, and no start looks for it.
TEST(ARenameSaveCutOff, DISABLED_LeavesNoTemporaryFile)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    TestFolder state;
    TestFolder folder;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string path = folder.File(SettingsFileName);
    const std::string text = folder.File("text");
    WriteBytes(path, OldText);
    WriteBytes(text, "Input\n{\n    x 50\n}\n");
    const std::string step = SKARVANE_SETTINGS_STEP;
    // The temporary file's flush is the save's first fsync.
    const int status = std::system(("strace -f -o /dev/null -e trace=fsync "
                                    "-e inject=fsync:signal=KILL:when=1 " +
                                    step + " save " + path + " " + text + " >/dev/null 2>&1")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    ASSERT_EQ(std::system((step + " start " + path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(FolderEntries(folder.Path()),
              (std::vector<std::string>{SettingsFileName, "text"}));
    unsetenv("XDG_STATE_HOME");
}

// Root saves in a folder another account owns (not a shared sticky one),
// by a rename. While the rename is under way the owner swaps the folder
// for a link to a folder only root may write, where root's own earlier
// save of another file was cut off and its copy waits. After the rename
// Save retires "earlier copies" through the path looked up anew, so it
// removes that other file's copy: its cut-off mix is never undone.
// WriteSettingsFile (SettingsFile.cpp) calls RetireCopiesOf(path)
// (RetiredCopies.cpp), which resolves the path and walks to its folder
// again instead of using the folder the save held.
TEST(ARootSaveInAnotherAccountsFolder, DISABLED_RetiresNoCopyThroughASwappedLink)
{
    if (geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0 ||
        std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, setpriv and strace";
    TestFolder top;
    TestFolder state;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    chmod(top.Path().c_str(), 0755);
    const std::string owners = top.File("owner");
    const std::string game = owners + "/game";
    const std::string rootOnly = top.File("root-only");
    ASSERT_EQ(mkdir(owners.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0755), 0);
    WriteBytes(game + "/" + SettingsFileName, "Width 1\n");
    ASSERT_EQ(std::system(("chown -R nobody '" + owners + "'").c_str()), 0);

    // Root's cut-off save of the file in its own folder, which has two names.
    const std::string other = rootOnly + "/" + SettingsFileName;
    const std::string old = "Input\n{\n    x 49\n    y 1\n}\n";
    WriteBytes(other, old);
    ASSERT_EQ(link(other.c_str(), (rootOnly + "/second.info").c_str()), 0);
    ASSERT_TRUE(CutOffSave(other, "Input\n{\n    x 50\n}\n", KillPoint::InTheWrite, 20));
    const std::string mix = ReadBytes(other);
    ASSERT_NE(mix, old);

    const std::string step = SKARVANE_SETTINGS_STEP;
    const pid_t save = fork();
    if (save == 0)
        _exit(std::system(("strace -f -o /dev/null -e trace=renameat "
                           "-e inject=renameat:delay_exit=2000000:when=1 " +
                           step + " write " + game + "/" + SettingsFileName + " >/dev/null 2>&1")
                              .c_str()) == 0
                  ? 0
                  : 1);
    sleep(1);
    EXPECT_EQ(std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c \"mv '" +
                           game + "' '" + game + ".old' && ln -s '" + rootOnly + "' '" + game +
                           "'\"")
                              .c_str()),
              0);
    int status = 0;
    waitpid(save, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(std::system((step + " start " + other).c_str()), 0);
    EXPECT_EQ(ReadBytes(other), old) << "the copy of root's own file was removed";
    unsetenv("XDG_STATE_HOME");
}

} // namespace
