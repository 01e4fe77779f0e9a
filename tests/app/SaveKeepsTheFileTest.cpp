// The real program saving where the file must be written in place (a
// second name), on a disk that is full, and starting after a save that
// was killed halfway: the file holds its old bytes or the new ones under
// every name, never a mix.
#include "SaveInTheProgram.h"

#include <climits>
#include <sys/file.h>
#include <sys/mount.h>

using namespace program_test;
using namespace std::chrono_literals;

namespace {

// Another tool's block that Save must keep: close to 4 KiB, so that the
// keys Save adds take the file past its first page of the disk.
std::string OtherToolsBlock()
{
    std::string text = "OtherTool\n{\n";
    for (int i = 0; text.size() < 3900; ++i)
        text += "    Preset" + std::to_string(i) + " \"keep this value\"\n";
    return text + "}\n";
}

// The engine's keys and that block.
std::string OldContent()
{
    return PlayersSettings + OtherToolsBlock();
}

// A 64 KiB tmpfs, unmounted when the test ends.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& where) : m_path(where)
    {
        mkdir(m_path.c_str(), 0755);
        m_mounted = geteuid() == 0 && mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

    void Fill()
    {
        std::ofstream filler(m_path + "/filler", std::ios::binary);
        const std::string block(1024, 'x');
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    void Free() { unlink((m_path + "/filler").c_str()); }

private:
    std::string m_path;
    bool m_mounted = false;
};

// Where a player's screenshots of the window go, when asked for.
void Screenshot(const std::string& display, const char* name)
{
    if (const char* folder = std::getenv("SKARVANE_SCREENSHOTS"))
        std::system(("import -display " + display + " -window root '" + folder + "/" + name +
                     "' 2>/dev/null")
                        .c_str());
}

} // namespace

TEST_F(SaveInTheProgram, FullDiskIsToldAndEveryNameKeepsItsBytes)
{
    const std::string disk = folder + "/disk";
    SmallTmpfs tmpfs(disk);
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string path = disk + "/SkarvaneEngine.info";
    const std::string second = disk + "/second.info";
    const std::string old = OtherToolsBlock();
    std::ofstream(path, std::ios::binary) << old;
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    tmpfs.Fill();
    const Window window = StartAndWait(false, disk);
    ASSERT_NE(window, 0u) << "no window appeared";

    const Window message = ClickSaveUntilMessage(window);
    ASSERT_NE(message, 0u) << "no message appeared";
    Screenshot(DisplayName(), "failed-save-full-disk.png");
    EXPECT_TRUE(Shown(window));
    EXPECT_TRUE(ReadFile(path) == old) << ReadFile(path).size() << " bytes";
    EXPECT_TRUE(ReadFile(second) == old) << ReadFile(second).size() << " bytes";

    tmpfs.Free();
    CloseMessageThenWindow(message, window, true);
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("keep this value"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ShowCursor false"), std::string::npos) << saved;
    EXPECT_EQ(ReadFile(second), saved);
}

// The start after a save that was killed with half the new text in the
// file: the window shows, and Save keeps, what the file held before.
TEST_F(SaveInTheProgram, StartAfterACutOffSaveRestoresTheFile)
{
    const std::string old = OldContent();
    std::ofstream(settings(), std::ios::binary) << old;
    ASSERT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
    ASSERT_EQ(CutOffSave(SKARVANE_CUT_OFF_SAVE,
                         "Video\n{\n    AnisoFiltration 16\n    Mode\n    {\n}\n", 30),
              0);
    ASSERT_TRUE(ReadFile(settings()) != old) << "the save was cut off halfway";

    const Window window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared";
    EXPECT_TRUE(ReadFile(settings()) == old);
    EXPECT_TRUE(ReadFile(folder + "/second.info") == old);
    EXPECT_NE(access((settings() + ".before-save").c_str(), F_OK), 0) << "the copy is gone";

    EXPECT_TRUE(ClickSaveUntilExit(window));
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    program = {};
    const std::string saved = ReadFile(settings());
    for (const char* value : {"AnisoFiltration 4", "VSync true", "Far 7000", "x 120", "y 130"})
        EXPECT_NE(saved.find(value), std::string::npos) << value << " in\n" << saved;
    EXPECT_NE(saved.find("keep this value"), std::string::npos) << saved;
}

// The player's Save cut off in place, another tool writing the file since,
// the next start, which leaves the file as it is and tells where the copy
// is; the player saves again, and the start after that keeps what the
// player saved. The killed Save was writing x 50 (the slider's least)
// over x 49, and the player then saves x 59, a byte from each: were the
// copy ever applied again, it would take that for a cut-off mix.
TEST_F(SaveInTheProgram, StartAfterACutOffSaveOfAFileChangedSinceTellsWhereTheCopyIs)
{
    const auto withX = [](const char* x) {
        std::string text = OldContent();
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"Width 1024", "Width 1280"},
                                       {"Height 768", "Height 1024"}, {"x 120", x}})
            text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string old = withX("x 49");
    const std::string chosen = withX("x 59");
    const std::string since = chosen + "; written by another tool\n";
    Window window = StartAfterACutOffSaveAndAWriteSince(old, since);
    ASSERT_NE(window, 0u) << "no window after the cut-off save";
    const Window message = WaitForMessage(window, 30s);
    ASSERT_NE(message, 0u) << "the player was not told of the copy";
    Screenshot(DisplayName(), "interrupted-save-copy-kept.png");
    EXPECT_EQ(ReadFile(settings()), since);
    EXPECT_TRUE(ReadFile(settings() + ".before-save.kept").find("x 49") != std::string::npos)
        << "the copy is the player's, set aside";
    CloseMessageThenWindow(message, window, true);
    ASSERT_EQ(ReadFile(settings()), chosen) << "the player's Save writes what it read";

    window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared";
    EXPECT_TRUE(ReadFile(settings()) == chosen) << "the player's values stay";
    EXPECT_TRUE(ReadFile(folder + "/second.info") == chosen);
    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    program = {};
}

// A Save cut off before it cut the file to its new length left the new
// text followed by the old one's end (an unmatched "}"), and its copy.
// Another program reads the file under a shared lock when the player
// starts: the start cannot take the lock to undo the save and says so,
// and the load reads the cut-off mix, which does not parse. That is no
// damaged file to replace: once the reader lets go, the player's Save
// settles the copy, reads the file again and keeps every key it held.
TEST_F(SaveInTheProgram, ACutOffMixReadUnderAnotherProgramsLockLosesNoKey)
{
    const std::string old = OldContent();
    std::ofstream(settings(), std::ios::binary) << old;
    ASSERT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
    const std::string newText = "Video\n{\n    AnisoFiltration 16\n}\n";
    ASSERT_EQ(CutOffSave(SKARVANE_CUT_OFF_SAVE, newText, newText.size()), 0);
    ASSERT_EQ(ReadFile(settings()).substr(0, newText.size()), newText) << "a cut-off mix";

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        const int fd = open(settings().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_SH) != 0 || write(ready[1], "x", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const Window window = StartAndWait(false);
    const Window message = window ? WaitForMessage(window, 30s) : 0;
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    ASSERT_NE(window, 0u) << "no window appeared";
    ASSERT_NE(message, 0u) << "the player was not told that the file was busy";

    CloseMessageThenWindow(message, window, true);
    const std::string saved = ReadFile(settings());
    EXPECT_NE(saved.find("keep this value"), std::string::npos) << saved;
    EXPECT_NE(saved.find("x 120"), std::string::npos) << saved;
}

// A cut-off save's copy, and a file since changed into text that does not
// parse: the start sets the copy aside and tells where. That file may be
// a mix the start could not take for one, not damage: Save writes
// nothing from the empty tree, and says so again, while it stays so.
TEST_F(SaveInTheProgram, AFileThatDoesNotParseBesideACopySetAsideIsNotReplaced)
{
    std::ofstream(settings(), std::ios::binary) << OldContent();
    ASSERT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
    const std::string newText = "Video\n{\n    AnisoFiltration 16\n}\n";
    ASSERT_EQ(CutOffSave(SKARVANE_CUT_OFF_SAVE, newText, newText.size()), 0);
    const std::string since = OldContent() + "Broken\n{\n";
    std::ofstream(folder + "/second.info", std::ios::binary) << since;

    const Window window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared";
    const Window told = WaitForMessage(window, 30s);
    ASSERT_NE(told, 0u) << "the player was not told of the copy";
    Answer(told);
    const Window refused = ClickSaveUntilMessage(window);
    ASSERT_NE(refused, 0u) << "Save did not tell the player";
    EXPECT_EQ(ReadFile(settings()), since) << "Save wrote from the empty tree";
    Answer(refused);
    RequestClose(display, window);
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    program = {};
}

// Two kinds of copies at one start: a damaged copy in the state folder
// (set aside) and a cut-off save's copy that only a user with more rights
// may apply. The start tells of each in a message of its own; the second
// comes while the first still shows, over it. Once the player answers the
// upper one, the lower one still shows, and the window under it must
// still refuse its frame's close: deleted under the message, the program
// falls when that message is answered.
TEST_F(SaveInTheProgram, TwoMessagesOfTheStartKeepTheWindowUnderTheLowerOne)
{
    LeaveTwoKindsOfCopies(SKARVANE_CUT_OFF_SAVE, OldContent());
    if (HasFatalFailure() || IsSkipped())
        return;
    const Window window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared";
    const auto [upper, lower] = WaitForTwoMessages(window);
    ASSERT_NE(lower, 0u) << "two messages, one over the other";
    Screenshot(DisplayName(), "two-start-messages.png");
    Answer(upper);
    std::this_thread::sleep_for(1s);
    RequestClose(display, window);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Shown(lower)) << "the lower message went before the player answered it";
    EXPECT_TRUE(Shown(window)) << "the window went while its message still showed";

    AnswerAndEndWell(lower, window);
}
