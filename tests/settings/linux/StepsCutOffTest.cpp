// Saves in a process of their own (settings_step), slowed or cut off by
// strace at a chosen system call, and the start after them.
#include "settings/SettingsFile.h"

#include "CutOffSave.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string OldText = "Input\n{\n    x 49\n}\n";

// The settings step run under strace, whose options (the calls traced,
// what is injected) come first; its status as std::system gives it.
int StepUnderStrace(const std::string& strace, const std::string& arguments)
{
    return std::system(("strace -f -o /dev/null " + strace + " " + SKARVANE_SETTINGS_STEP + " " +
                        arguments + " >/dev/null 2>&1")
                           .c_str());
}

// The engine's folder, and a state folder of the test's own; skipped
// where strace cannot trace.
class StepsUnderStrace : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace cannot trace here";
        setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    TestFolder state;
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    const std::string step = SKARVANE_SETTINGS_STEP;
};
class ASlowSaveCutOff : public StepsUnderStrace {};
class AStartsUndoCutOff : public StepsUnderStrace {};
class ARenameSaveCutOff : public StepsUnderStrace {};

// A save whose copy's flush took seconds (a slow or busy disk, the
// machine suspended meanwhile: 6 s here, past the few seconds a start
// allows a save's own writes) and that was then killed before it cut the
// file to its new length. The time the copy records is taken after its
// flushes, just before the file's first write, so the next start still
// takes the file for that save's cut-off mix and puts the old text back.
TEST_F(ASlowSaveCutOff, IsStillUndone)
{
    const std::string text = folder.File("text");
    const std::string old = "Input\n{\n    x 49\n    y 1\n}\n";
    WriteBytes(path, old);
    ASSERT_EQ(link(path.c_str(), folder.File("second.info").c_str()), 0);
    WriteBytes(text, "Input\n{\n    x 50\n}\n");
    // The save's second fsync is its copy's; the first, the folder's.
    StepUnderStrace("-e trace=fsync,ftruncate -e inject=fsync:delay_exit=6000000:when=2 "
                    "-e inject=ftruncate:signal=KILL:when=1",
                    "save " + path + " " + text);
    ASSERT_NE(ReadBytes(path), old) << "the save was cut off";
    ASSERT_EQ(std::system((step + " start " + path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), old);
}

// A save of a longer text cut off after two blocks, then a start's undo
// of it killed before it cut the file back to the old length: the old
// text, then the new text's from the middle of a block, where the undo's
// write ended. The next start still takes it for the undo it is and
// leaves the old text.
TEST_F(AStartsUndoCutOff, IsUndoneByTheNextStart)
{
    WriteBytes(path, OldText);
    ASSERT_EQ(link(path.c_str(), folder.File("second.info").c_str()), 0);
    const std::string longer = "Input\n{\n    x 50\n}\nTail \"" + std::string(1200, 't') + "\"\n";
    ASSERT_TRUE(CutOffSave(path, longer, KillPoint::InTheWrite, 1024));
    // As a power cut leaves it on a disk of 512-byte blocks: the copy says
    // so (the save above was cut off byte-exact).
    std::string copy = ReadBytes(path + ".before-save");
    const std::string one = "piece " + std::string(19, '0') + "1\n";
    ASSERT_NE(copy.find(one), std::string::npos);
    copy.replace(copy.find(one), one.size(), "piece " + std::string(17, '0') + "512\n");
    WriteBytes(path + ".before-save", copy);
    StepUnderStrace("-e trace=ftruncate -e inject=ftruncate:signal=KILL:when=1", "start " + path);
    ASSERT_EQ(ReadBytes(path).substr(0, OldText.size()), OldText) << "the undo was cut off";
    ASSERT_EQ(ReadBytes(path).size(), 1024u) << "before it cut the file";
    ASSERT_EQ(std::system((step + " start " + path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), OldText);
}

// A save by a rename (the file has one name) killed after it made its
// temporary file (".SkarvaneEngine.info.XXXXXX", with the new text and
// the old file's mode): the next start removes it.
TEST_F(ARenameSaveCutOff, LeavesNoTemporaryFile)
{
    const std::string text = folder.File("text");
    WriteBytes(path, OldText);
    WriteBytes(text, "Input\n{\n    x 50\n}\n");
    // The temporary file's flush is the save's first fsync.
    const int status = StepUnderStrace("-e trace=fsync -e inject=fsync:signal=KILL:when=1",
                                       "save " + path + " " + text);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    ASSERT_EQ(std::system((step + " start " + path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(FolderEntries(folder.Path()),
              (std::vector<std::string>{SettingsFileName, "text"}));
}

// Root saves in a folder another account owns (not a shared sticky one),
// by a rename. While the rename is under way the owner swaps the folder
// for a link to a folder only root may write, where root's own earlier
// save of another file was cut off and its copy waits. After the rename
// Save retires earlier copies through the folder it held, not the path
// looked up anew: the other file's copy stays, and its start undoes the
// cut-off mix.
TEST(ARootSaveInAnotherAccountsFolder, RetiresNoCopyThroughASwappedLink)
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
        // LeakSanitizer cannot work under ptrace: the save under strace
        // leaves leak checks to the runs that need no tracer.
        _exit(std::system(("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                           "strace -f -o /dev/null -e trace=renameat "
                           "-e inject=renameat:delay_exit=2000000:when=1 " +
                           step + " write " + game + "/" + SettingsFileName + " >/dev/null 2>&1")
                              .c_str()) == 0
                  ? 0
                  : 1);
    // The owner swaps the folder once the rename has been made, while the
    // save is held before it retires earlier copies (a slow start, as under
    // a sanitizer, must not let the swap come first).
    for (int tries = 0; tries < 1000 && ReadBytes(game + "/" + SettingsFileName) == "Width 1\n";
         ++tries)
        usleep(10000);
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
