#pragma once

// The real program on an X display of its own, so the test's clicks
// reach only it, in a folder of the test's own: Save clicked as a player
// clicks it, and its message box.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "ProgramDriver.h"
#include "PrivateDisplay.h"
#include "KillAtItsFirstWrite.h"
#include "PlayersSettings.h"

#include "settings/SaveCopy.h"

#include <X11/extensions/XTest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace program_test {

using namespace std::chrono_literals;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline const char* const Title = "Skarvane Configurator";
class SaveInTheProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (m_screen.Name().empty())
            GTEST_SKIP() << "cannot start an Xvfb of the test's own";
        XSetErrorHandler(IgnoreXError);
        display = XOpenDisplay(m_screen.Name().c_str());
        ASSERT_NE(display, nullptr);
        int event, error, major, minor;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            GTEST_SKIP() << "the X server cannot take the test's clicks (no XTEST)";
        char pattern[] = "/tmp/skarvane-save-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        if (m_immutable)
            std::system(("chattr -i '" + settings() + "'").c_str());
        if (program.pid > 0) {
            kill(program.pid, SIGKILL);
            waitpid(program.pid, nullptr, 0);
            close(program.output);
        }
        if (display)
            XCloseDisplay(display);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string settings() const { return folder + "/SkarvaneEngine.info"; }
    const std::string& DisplayName() const { return m_screen.Name(); }

    // Starts the program in the folder (the test's own unless named),
    // with a state folder of the test's own.
    Window StartAndWait(bool unprivileged, const std::string& in = {})
    {
        StartOptions options;
        options.display = m_screen.Name();
        options.unprivileged = unprivileged;
        options.environment = {{"XDG_STATE_HOME", folder + "/state"}};
        program = Start({}, in.empty() ? folder : in, options);
        return WaitForWindow(display, program.pid, Title, 60s);
    }

    // The left button, where the window shows Save (its lower left), in
    // root coordinates.
    std::pair<int, int> SaveButton(Window window)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 50, 605, &x, &y,
                              &child);
        return {x, y};
    }

    // Clicks Save until the message box shows: a click that comes before
    // the window is ready to take it is lost.
    Window ClickSaveUntilMessage(Window window)
    {
        const auto [x, y] = SaveButton(window);
        const auto deadline = Clock::now() + 60s;
        do {
            ClickAt(display, x, y);
            if (Window message = WaitForMessage(window, 3s))
                return message;
        } while (Clock::now() < deadline);
        return 0;
    }

    bool ClickSaveUntilExit(Window window)
    {
        const auto [x, y] = SaveButton(window);
        return ClickUntilExit(display, program.pid, x, y, 60s);
    }

    // The program's message box: its second window of that title.
    Window WaitForMessage(Window main, std::chrono::seconds bound)
    {
        const auto deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            for (Window window : WindowsOf(display, program.pid, Title))
                if (window != main)
                    return window;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    bool Shown(Window window)
    {
        for (Window shown : WindowsOf(display, program.pid, Title))
            if (shown == window)
                return true;
        return false;
    }

    // Closes the message box, then the window, by Save or through its
    // frame, and expects the program to end well.
    void CloseMessageThenWindow(Window message, Window window, bool bySave)
    {
        Answer(message);
        if (bySave) {
            EXPECT_TRUE(ClickSaveUntilExit(window));
        } else {
            RequestClose(display, window);
        }
        std::string output;
        EXPECT_EQ(Finish(program, output, 60s), 0) << output;
        program = {};
    }

    // The two messages the start shows one over the other, the upper
    // first (its window was made last); zeros when they do not come.
    std::pair<Window, Window> WaitForTwoMessages(Window main)
    {
        std::vector<Window> messages;
        for (const auto deadline = Clock::now() + 30s;
             messages.size() < 2 && Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
            messages.clear();
            for (Window shown : WindowsOf(display, program.pid, Title))
                if (shown != main)
                    messages.push_back(shown);
        }
        if (messages.size() != 2)
            return {0, 0};
        return {std::max(messages[0], messages[1]), std::min(messages[0], messages[1])};
    }

    // Two kinds of copies for the next start: a save cut off by the
    // cut-off tool, which only a user with more rights may undo (the file
    // is made immutable, which root too cannot write), and the same copy
    // one byte off in the state folder, which is set aside. Skips where
    // the file system keeps no such flag.
    // A save of newText in place (cutOffTool, the tests' cut_off_save),
    // killed once `bytes` of it are in the file; its status.
    int CutOffSave(const std::string& cutOffTool, const std::string& newText, std::size_t bytes)
    {
        std::ofstream(folder + "/new.info", std::ios::binary) << newText;
        return std::system((cutOffTool + " '" + settings() + "' '" + folder + "/new.info' " +
                            std::to_string(bytes))
                               .c_str());
    }

    void LeaveTwoKindsOfCopies(const std::string& cutOffTool, const std::string& old)
    {
        std::ofstream(settings(), std::ios::binary) << old;
        ASSERT_EQ(CutOffSave(cutOffTool, "Video\n{\n    AnisoFiltration 16\n    Mode\n    {\n}\n", 30), 0);
        const std::string copy = settings() + ".before-save";
        ASSERT_EQ(access(copy.c_str(), F_OK), 0) << "the cut-off save left its copy";
        const std::string state = folder + "/state/skarvane-configurator";
        ASSERT_EQ(std::system(("mkdir -p '" + state + "'").c_str()), 0);
        std::string damaged = ReadFile(copy);
        damaged.back() ^= 1;
        const std::string shared = state + "/" + SharedCopyName(settings(), "SkarvaneEngine.info");
        std::ofstream(shared, std::ios::binary) << damaged;
        chmod(shared.c_str(), 0600);
        if (geteuid() != 0 ||
            std::system(("chattr +i '" + settings() + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "cannot make the file immutable (needs root and a disk that can)";
        m_immutable = true;
    }

    // The file under two names, so that Save writes it in place, with
    // another program's shared lock on it, which makes Save wait and then
    // fail; the lock's descriptor, which lets go when closed.
    int LockedFileWithTwoNames()
    {
        std::ofstream(settings()) << OldSettings;
        EXPECT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
        const int reader = open(settings().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        EXPECT_EQ(flock(reader, LOCK_SH), 0);
        return reader;
    }

    // Starts the program and shows it takes clicks: a first Save waits for
    // the lock and says the file is busy, and its message is answered.
    // The window, or 0.
    Window StartTakingClicks()
    {
        const Window window = StartAndWait(false);
        if (!window)
            return 0;
        const Window message = ClickSaveUntilMessage(window);
        if (!message)
            return 0;
        Answer(message);
        return window;
    }

    // Save clicked, and waiting for the lock: the program holds the file
    // open only while it saves. Seen, not guessed from a sleep, so that a
    // slow machine does not press the test's key before Save has begun.
    void ClickSaveIntoTheWait(Window window)
    {
        const auto [x, y] = SaveButton(window);
        ClickAt(display, x, y);
        const auto deadline = Clock::now() + 30s;
        while (!ProgramHoldsTheFile() && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(ProgramHoldsTheFile()) << "Save did not begin after its click";
        std::this_thread::sleep_for(200ms);
    }

    bool ProgramHoldsTheFile() const
    {
        struct stat file {};
        const std::string descriptors = "/proc/" + std::to_string(program.pid) + "/fd";
        DIR* listing = opendir(descriptors.c_str());
        if (!listing || stat(settings().c_str(), &file) != 0) {
            if (listing)
                closedir(listing);
            return false;
        }
        bool holds = false;
        while (dirent* entry = readdir(listing)) {
            struct stat held {};
            if (stat((descriptors + "/" + entry->d_name).c_str(), &held) == 0 &&
                held.st_dev == file.st_dev && held.st_ino == file.st_ino)
                holds = true;
        }
        closedir(listing);
        return holds;
    }

    // The player answers the message; the program then ends by itself or
    // once its window is closed, either way well.
    void AnswerAndEndWell(Window message, Window window)
    {
        Answer(message);
        EndWell(window);
    }

    // The program ends by itself, or once its window is closed; well.
    void EndWell(Window window)
    {
        std::this_thread::sleep_for(2s);
        if (Shown(window))
            RequestClose(display, window);
        std::string output;
        const int status = Finish(program, output, 60s);
        program = {};
        EXPECT_EQ(status, 0) << output;
    }

    // The player answers a message (its frame's close, as Escape does),
    // and it goes.
    void Answer(Window message)
    {
        RequestClose(display, message);
        WaitUntilGone(message);
    }

    // Save clicked, and the program killed at its first write to the file
    // (it has the file's copy made by then).
    void SaveKilledAtItsFirstWrite(Window window)
    {
        KillAtItsFirstWrite strace(program.pid, settings(), folder + "/strace.log");
        ASSERT_TRUE(strace.Attached());
        EXPECT_TRUE(ClickSaveUntilExit(window));
        std::string output;
        EXPECT_EQ(Finish(program, output, 60s), 128 + SIGKILL) << output;
        program = {};
    }

    // The file under two names holding `old`, a Save of it killed at its
    // first write (its copy left), and `since` written through the second
    // name by another program; the next start's window, or 0.
    Window StartAfterACutOffSaveAndAWriteSince(const std::string& old, const std::string& since)
    {
        std::ofstream(settings(), std::ios::binary) << old;
        EXPECT_EQ(link(settings().c_str(), (folder + "/second.info").c_str()), 0);
        const Window window = StartAndWait(false);
        if (!window)
            return 0;
        SaveKilledAtItsFirstWrite(window);
        EXPECT_EQ(ReadFile(settings()), old) << "killed at its first write to the file";
        EXPECT_EQ(access((settings() + ".before-save").c_str(), F_OK), 0) << "no copy left";
        std::ofstream(folder + "/second.info", std::ios::binary) << since;
        return HasFailure() ? 0 : StartAndWait(false);
    }

    void WaitUntilGone(Window window)
    {
        const auto deadline = Clock::now() + 60s;
        while (Shown(window) && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }

    Display* display = nullptr;
    std::string folder;
    Started program;

private:
    PrivateDisplay m_screen;
    bool m_immutable = false;
};

} // namespace program_test
