// A screen reader presses the window's buttons through AT-SPI, which the
// window's thread serves even while Save waits for another program's lock
// (the keyboard and mouse wait then). Cancel pressed so, while Save waits
// or while its message says the file is busy, must neither lose the
// message nor bring the program down.
#include "tests/app/SaveInTheProgram.h"

#include "res/Texts.h"

#include <atspi/atspi.h>

#include <sys/file.h>

using namespace program_test;
using namespace std::chrono_literals;

namespace {

// The program's push button of that name, searched depth first; null
// while it is not on the accessibility bus.
AtspiAccessible* FindButton(AtspiAccessible* accessible, const std::string& name, int depth)
{
    if (atspi_accessible_get_role(accessible, nullptr) == ATSPI_ROLE_PUSH_BUTTON) {
        gchar* own = atspi_accessible_get_name(accessible, nullptr);
        const bool found = own && name == own;
        g_free(own);
        if (found)
            return static_cast<AtspiAccessible*>(g_object_ref(accessible));
    }
    if (depth > 12)
        return nullptr;
    const gint count = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
        if (!child)
            continue;
        AtspiAccessible* found = FindButton(child, name, depth + 1);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

AtspiAccessible* ButtonOf(pid_t pid, const std::string& name)
{
    AtspiAccessible* found = nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            atspi_accessible_clear_cache(application);
            found = FindButton(application, name, 0);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

// The button once the program has put it on the bus; none after a minute.
AtspiAccessible* WaitForButton(pid_t pid, const std::string& name)
{
    AtspiAccessible* button = nullptr;
    for (const auto deadline = Clock::now() + 60s; !button && Clock::now() < deadline;
         std::this_thread::sleep_for(200ms))
        button = ButtonOf(pid, name);
    return button;
}

// The button's action, as Orca's "click" runs it; false when not taken.
bool Press(AtspiAccessible* button)
{
    AtspiAction* action = atspi_accessible_get_action_iface(button);
    if (!action)
        return false;
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    if (error)
        g_error_free(error);
    g_object_unref(action);
    return done;
}

class ScreenReaderDuringSavesWait : public SaveInTheProgram,
                                    public testing::WithParamInterface<bool> {};

} // namespace

// Param: Cancel is pressed while the message shows (true), or in the
// wait before it (false).
TEST_P(ScreenReaderDuringSavesWait, CancelKeepsTheMessageAndEndsWell)
{
    if (std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "no accessibility bus: run under tests/desktops/with-accessibility-bus";
    ASSERT_LE(atspi_init(), 1) << "cannot reach the accessibility bus";
    const int reader = LockedFileWithTwoNames();
    const Window window = StartTakingClicks();
    ASSERT_NE(window, 0u) << "no window, or no message from a first Save";
    AtspiAccessible* cancel = WaitForButton(program.pid, texts::CancelButton);
    ASSERT_NE(cancel, nullptr) << "Cancel is not on the accessibility bus";

    ClickSaveIntoTheWait(window);
    const bool duringMessage = GetParam();
    if (!duringMessage) {
        // Taken at once: the wait serves the accessibility bus.
        EXPECT_TRUE(Press(cancel));
    }
    Window message = WaitForMessage(window, 30s);
    ASSERT_NE(message, 0u) << "no message after Save's wait";
    if (duringMessage) {
        EXPECT_TRUE(Press(cancel));
    }
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Shown(message)) << "the message went before the player answered it";
    // The message runs inside the window's Save: the window must outlive it
    // (deleted under it, Save's return runs in freed memory).
    EXPECT_TRUE(Shown(window)) << "the window went while its message still showed";
    g_object_unref(cancel);
    EXPECT_EQ(ReadFile(settings()), OldSettings);
    close(reader);

    // The player answers the message. Cancel was asked for: the program
    // ends then, or stays until its window is closed; either way well.
    AnswerAndEndWell(message, window);
    EXPECT_EQ(ReadFile(settings()), OldSettings);
}

INSTANTIATE_TEST_SUITE_P(When, ScreenReaderDuringSavesWait, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileTheMessageShows" : "InTheWait";
                         });

// A Save cut off at its first write, the file changed by another tool
// since: the next start tells where the copy was set aside, in a message
// over the window. Cancel, or Save, pressed through the accessibility bus
// while that message shows must not take the window from under it: the
// message stays until the player answers it, and the program ends well.
class ScreenReaderDuringStartsMessage : public SaveInTheProgram,
                                        public testing::WithParamInterface<const char*> {};

TEST_P(ScreenReaderDuringStartsMessage, KeepsTheMessageAndEndsWell)
{
    if (std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "no accessibility bus: run under tests/desktops/with-accessibility-bus";
    ASSERT_LE(atspi_init(), 1) << "cannot reach the accessibility bus";
    const std::string since = OldSettings + "WrittenSince 1\n";
    const Window window = StartAfterACutOffSaveAndAWriteSince(OldSettings, since);
    ASSERT_NE(window, 0u) << "no window after the cut-off save";
    const Window message = WaitForMessage(window, 30s);
    ASSERT_NE(message, 0u) << "the start told of no copy";
    AtspiAccessible* button = WaitForButton(program.pid, GetParam());
    ASSERT_NE(button, nullptr) << GetParam() << " is not on the accessibility bus";
    EXPECT_TRUE(Press(button));
    g_object_unref(button);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Shown(message)) << "the message went before the player answered it";
    EXPECT_TRUE(Shown(window)) << "the window went while its message still showed";

    AnswerAndEndWell(message, window);
    if (std::string(GetParam()) == texts::CancelButton) {
        EXPECT_EQ(ReadFile(settings()), since);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ScreenReaderDuringStartsMessage,
                         testing::Values(texts::CancelButton, texts::SaveButton),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == texts::CancelButton ? "Cancel"
                                                                                   : "Save";
                         });

// Two messages of the start, one over the other (a copy set aside, a copy
// that needs more rights). The player answers the upper one; Cancel, or
// Save, pressed through the accessibility bus while the lower one still
// shows must not take the window from under it.
TEST_P(ScreenReaderDuringStartsMessage, UnderTheLowerOfTwoKeepsTheMessageAndEndsWell)
{
    if (std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "no accessibility bus: run under tests/desktops/with-accessibility-bus";
    ASSERT_LE(atspi_init(), 1) << "cannot reach the accessibility bus";
    LeaveTwoKindsOfCopies(SKARVANE_CUT_OFF_SAVE, OldSettings + std::string(200, '\n'));
    if (HasFatalFailure() || IsSkipped())
        return;
    const Window window = StartAndWait(false);
    ASSERT_NE(window, 0u) << "no window appeared";
    const auto [upper, lower] = WaitForTwoMessages(window);
    ASSERT_NE(lower, 0u) << "two messages, one over the other";
    AtspiAccessible* button = WaitForButton(program.pid, GetParam());
    ASSERT_NE(button, nullptr) << GetParam() << " is not on the accessibility bus";
    Answer(upper);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Press(button));
    g_object_unref(button);
    std::this_thread::sleep_for(2s);
    if (const char* shots = std::getenv("SKARVANE_SCREENSHOTS"))
        std::system(("import -display " + DisplayName() + " -window root '" + shots +
                     "/under-the-lower-of-two.png' 2>/dev/null")
                        .c_str());
    EXPECT_TRUE(Shown(lower)) << "the lower message went before the player answered it";
    EXPECT_TRUE(Shown(window)) << "the window went while its message still showed";
    EXPECT_EQ(WindowsOf(display, program.pid, Title).size(), 2u)
        << "a message of the pressed button's came over the start's";

    // Every message answered, the upper first, then the window closed.
    for (int left = 3; left > 0; --left) {
        Window top = 0;
        for (Window shown : WindowsOf(display, program.pid, Title))
            if (shown != window)
                top = std::max(top, shown);
        if (!top)
            break;
        Answer(top);
    }
    EndWell(window);
}
