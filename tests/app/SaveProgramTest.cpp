// Save in the real program where it cannot write: the user is told, the
// window stays, and Save works once the cause is gone.
#include "SaveInTheProgram.h"

#include <X11/keysym.h>

#include <sys/file.h>

using namespace program_test;
using namespace std::chrono_literals;

// As an ordinary user (root would write the file anyway).
TEST_F(SaveInTheProgram, ReadOnlyFileIsToldAndSaveWorksOnceItIsWritable)
{
    std::ofstream(settings()) << OldSettings;
    chmod(settings().c_str(), 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(settings().c_str(), 65534, 65534), 0);
    }
    const Window window = StartAndWait(true);
    ASSERT_NE(window, 0u) << "no window appeared";

    const Window message = ClickSaveUntilMessage(window);
    ASSERT_NE(message, 0u) << "no message appeared";
    EXPECT_TRUE(Shown(window));
    EXPECT_EQ(ReadFile(settings()), OldSettings);

    chmod(settings().c_str(), 0644);
    CloseMessageThenWindow(message, window, true);
    const std::string saved = ReadFile(settings());
    EXPECT_NE(saved.find("Foreign 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ShowCursor false"), std::string::npos) << saved;
}

// A FIFO with no writer would block whoever opens it for reading, and one
// with no reader whoever opens it for writing.
TEST_F(SaveInTheProgram, FifoInTheFilesPlaceNeitherBlocksNorIsReplaced)
{
    ASSERT_EQ(mkfifo(settings().c_str(), 0666), 0);
    // Generous for a machine under load; a blocked start never shows it.
    const Window window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared: the program blocked on the FIFO";

    const Window message = ClickSaveUntilMessage(window);
    ASSERT_NE(message, 0u) << "no message appeared: Save blocked on the FIFO";
    struct stat status {};
    ASSERT_EQ(lstat(settings().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    CloseMessageThenWindow(message, window, false);
}

// Another program holds the lock of a file Save must write in place (it
// has a second name): Save waits a few seconds, the window drawing
// meanwhile, and then says the file is busy. A request to close the
// window in that wait (the frame's close button) is refused, so the
// window does not vanish without telling how the save went.
TEST_F(SaveInTheProgram, CloseDuringSavesWaitForALockIsRefused)
{
    const int reader = LockedFileWithTwoNames();
    const Window window = StartTakingClicks();
    ASSERT_NE(window, 0u) << "no window, or no message from a first Save";

    ClickSaveIntoTheWait(window);
    RequestClose(display, window);
    Window message = WaitForMessage(window, 30s);
    ASSERT_NE(message, 0u) << "no message after the close in Save's wait";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Shown(window)) << "the close was taken while Save waited";
    EXPECT_EQ(ReadFile(settings()), OldSettings);

    close(reader);
    CloseMessageThenWindow(message, window, true);
    EXPECT_NE(ReadFile(settings()).find("Foreign 1"), std::string::npos);
}

namespace {

// A key pressed and let go through the X server, where the pointer is.
void PressKey(Display* display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

} // namespace

// Escape (the Cancel key) or Return pressed while Save waits for another
// program's lock: the keys wait meanwhile, and then must not answer the
// message that tells the save failed before the player has seen it.
class KeyDuringSavesWait : public SaveInTheProgram,
                           public testing::WithParamInterface<KeySym> {};

TEST_P(KeyDuringSavesWait, DoesNotDismissTheMessageUnseen)
{
    const int reader = LockedFileWithTwoNames();
    const Window window = StartTakingClicks();
    ASSERT_NE(window, 0u) << "no window, or no message from a first Save";

    ClickSaveIntoTheWait(window);
    PressKey(display, GetParam());
    Window message = WaitForMessage(window, 30s);
    EXPECT_NE(message, 0u) << "the message that Save failed never showed";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(message && Shown(message)) << "the key pressed in the wait dismissed the message";
    EXPECT_TRUE(Shown(window)) << "the window went";
    EXPECT_EQ(ReadFile(settings()), OldSettings);

    close(reader);
    if (message && Shown(message))
        CloseMessageThenWindow(message, window, false);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDuringSavesWait, testing::Values(XK_Escape, XK_Return, XK_a),
                         [](const testing::TestParamInfo<KeySym>& info) {
                             return info.param == XK_Escape ? "Escape" : info.param == XK_Return ? "Return" : "LetterA";
                         });

namespace {

// What makes Save fail once: another program's lock, which Save waits
// for before it tells, or a file only its owner may write, which it
// tells at once.
enum class SaveBlocker { OthersLock, ReadOnlyFile };

} // namespace

// Save clicked, its failure told and answered, the cause gone: the
// keyboard is still on Save, so Space tries it again, as after any other
// message the window shows. A Save that waited for a lock must leave the
// keyboard where it was, as one that failed at once does.
class KeyboardAfterSavesMessage : public SaveInTheProgram,
                                  public testing::WithParamInterface<SaveBlocker> {};

TEST_P(KeyboardAfterSavesMessage, SpaceTriesSaveAgain)
{
    std::ofstream(settings()) << OldSettings;
    int reader = -1;
    if (GetParam() == SaveBlocker::OthersLock) {
        ASSERT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
        reader = open(settings().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(flock(reader, LOCK_SH), 0);
    } else {
        chmod(settings().c_str(), 0444);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(settings().c_str(), 65534, 65534), 0);
        }
    }
    const Window window = StartAndWait(GetParam() == SaveBlocker::ReadOnlyFile);
    ASSERT_NE(window, 0u) << "no window appeared";

    // The click puts the keyboard on Save, as a click on a button does.
    const Window message = ClickSaveUntilMessage(window);
    ASSERT_NE(message, 0u) << "no message appeared";
    Answer(message);
    if (reader >= 0)
        close(reader);
    else
        chmod(settings().c_str(), 0644);
    std::this_thread::sleep_for(500ms);

    PressKey(display, XK_space);
    std::string output;
    const int status = Finish(program, output, 30s);
    program = {};
    EXPECT_EQ(status, 0) << "Space did not save: the keyboard left Save\n" << output;
    EXPECT_NE(ReadFile(settings()).find("ShowCursor false"), std::string::npos)
        << ReadFile(settings());
}

INSTANTIATE_TEST_SUITE_P(Blockers, KeyboardAfterSavesMessage,
                         testing::Values(SaveBlocker::OthersLock, SaveBlocker::ReadOnlyFile),
                         [](const testing::TestParamInfo<SaveBlocker>& info) {
                             return info.param == SaveBlocker::OthersLock ? "OthersLock"
                                                                          : "ReadOnlyFile";
                         });

// A second configurator started while the first writes the file in place
// (the new text written, the file not yet cut to it: the new text and the
// old one's tail). It finds the file held and opens without reading it;
// the first is then killed there. The second's Save settles the first's
// copy before it reads the file again: it writes the old text with the
// window's values, each key once, never the mix; the controls the player
// left as the window opened them (on its built-in values, the file unread)
// take the file's values.
TEST_F(SaveInTheProgram, ASecondStartDuringASaveInPlaceSavesNoMix)
{
    std::string old = PlayersSettings + "Other\n{\n";
    for (int i = 0; i < 100; ++i)
        old += std::string(40, ' ') + "Key" + std::to_string(i) + " 1234567890\n";
    old += "}\n";
    std::ofstream(settings(), std::ios::binary) << old;
    ASSERT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
    const Window first = StartAndWait(false);
    ASSERT_NE(first, 0u) << "no window appeared";
    Started writer = program;
    program = {};
    {
        KillAtItsFirstWrite held(writer.pid, settings(), folder + "/strace.log", "ftruncate",
                                 "delay_enter=20000000");
        ASSERT_TRUE(held.Attached());
        const auto [x, y] = SaveButton(first);
        const auto deadline = Clock::now() + 60s;
        while (ReadFile(settings()) == old && Clock::now() < deadline) {
            ClickAt(display, x, y);
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_NE(ReadFile(settings()), old) << "the first Save never wrote";

        // The first is held there 20 s (it dies only once strace lets go).
        const Window second = StartAndWait(false);
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, nullptr, 0);
        close(writer.output);
        ASSERT_NE(second, 0u) << "no second window appeared";
        EXPECT_TRUE(ClickSaveUntilExit(second));
    }
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    program = {};
    const std::string saved = ReadFile(settings());
    EXPECT_EQ(ReadFile(folder + "/second.info"), saved);
    for (int i = 0; i < 100; ++i) {
        const std::string key = "Key" + std::to_string(i) + " ";
        const std::size_t at = saved.find(key);
        EXPECT_TRUE(at != std::string::npos && saved.find(key, at + 1) == std::string::npos)
            << key << "is not there once:\n" << saved;
    }
    EXPECT_TRUE(HoldsThePlayersValues(saved)) << saved;
}

// Another program holds the file's lock while the program starts: the
// window opens after its wait without the file's values. Once the lock is
// let go, a Save with no control touched keeps the file's values rather
// than writing the window's built-in ones over them.
TEST_F(SaveInTheProgram, ASaveAfterAStartThatFoundTheFileHeldKeepsItsValues)
{
    std::ofstream(settings(), std::ios::binary) << PlayersSettings;
    const int holder = open(settings().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const Window window = StartAndWait(false);
    close(holder);
    ASSERT_NE(window, 0u) << "no window appeared";
    EXPECT_TRUE(ClickSaveUntilExit(window));
    std::string output;
    EXPECT_EQ(Finish(program, output, 60s), 0) << output;
    program = {};
    EXPECT_TRUE(HoldsThePlayersValues(ReadFile(settings()))) << ReadFile(settings());
}
