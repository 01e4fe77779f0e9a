// Other programs and the settings file on real files: another writer's
// text after a cut-off save is never undone, another program's lock is
// waited for only a few seconds, and a load never reads a save's write
// halfway.
#include "settings/BoundedWait.h"
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"
#include "settings/linux/FdBytes.h"

#include "CutOffSave.h"
#include "Saving.h"
#include "TestFiles.h"
#include "TwoNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Writes the bytes over the file's start, in place, as the engine or an
// editor that keeps the file does.
void WriteInPlaceAsAnotherProgram(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    close(fd);
}

class LaterWriter : public TwoNames {
protected:
    LaterWriter() : TwoNames("Input\n{\n    x 49\n}\n") {}
};

// The save of "x 50" was cut off with its copy still there; the engine
// then wrote "x 59" in place. Each of its bytes is one of the old text's
// or the cut-off save's at the same place, but no cut-off write splits
// "50" into "5" and "9": it is the engine's, and stays.
TEST_F(LaterWriter, AnotherProgramsTextAfterACutOffSaveIsKept)
{
    ASSERT_TRUE(CutOffSave(path, "Input\n{\n    x 50\n}\n", KillPoint::AfterTheFlush));
    ASSERT_EQ(access(copy.c_str(), F_OK), 0);
    WriteInPlaceAsAnotherProgram(path, "Input\n{\n    x 59\n}\n");

    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_FALSE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{copy + ".kept"});
    EXPECT_EQ(ReadBytes(path), "Input\n{\n    x 59\n}\n");
}

// Another program may set the file's time to any moment (touch -d, cp -p):
// a start still sees when its bytes last changed.
TEST_F(LaterWriter, AFileTimeSetBackIsNotTakenForWhenItChanged)
{
    const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0);
    FdBytes file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto changed = file.LastChanged();
    ASSERT_TRUE(changed);
    EXPECT_GT(*changed, SaveClockNow() - 60'000'000'000);
}

// A process holding the file's lock: another account's that may only
// read the file (nobody's, where the test runs as root), until killed.
class LockHolder {
public:
    LockHolder(const std::string& path, int operation)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            if (geteuid() == 0)
                if (const passwd* nobody = getpwnam("nobody"))
                    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                        _exit(1);
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, operation) != 0)
                _exit(1);
            if (write(ready[1], "x", 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char byte;
        m_holding = m_child > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    bool Holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

// Any account that may read the file may hold its lock. A save waits a
// few seconds for it, then says the file is in use and writes nothing; a
// start leaves the file as it is and the copy for the next start.
TEST_F(LaterWriter, AnotherAccountsLockIsWaitedForAFewSecondsOnly)
{
    chmod(path.c_str(), 0644);
    chmod(folder.Path().c_str(), 0755);
    const std::string before = ReadBytes(path);
    {
        LockHolder holder(path, LOCK_SH);
        ASSERT_TRUE(holder.Holding());
        const auto start = Clock::now();
        EXPECT_EQ(Save(path, SettingsTree()).result, Busy);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(LockWaitMs / 1000 + 10));
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(FolderEntries(folder.Path()),
                  (std::vector<std::string>{SettingsFileName, "second.info"}));
    }

    ASSERT_TRUE(CutOffSave(path, "Input\n{\n    x 50\n    y 1\n}\n", KillPoint::InTheWrite, 20));
    const std::string cut = ReadBytes(path);
    {
        LockHolder holder(path, LOCK_SH);
        ASSERT_TRUE(holder.Holding());
        const InterruptedSave found = RecoverInterruptedSave(path);
        EXPECT_EQ(found.copiesWaitingForFile, std::vector<std::string>{copy});
        EXPECT_FALSE(found.restored);
        EXPECT_EQ(ReadBytes(path), cut);
    }
    EXPECT_TRUE(RecoverInterruptedSave(path).restored) << "once it is let go";
    EXPECT_EQ(ReadBytes(path), before);
}

// A load while a save writes the file in place (it holds the lock) waits
// for the save's end and reads its whole text; a load that waits too
// long says the file was not read whole, which a damaged file never says.
TEST_F(LaterWriter, ALoadNeverReadsASaveHalfway)
{
    const std::string whole = "Input\n{\n    x 50\n}\nOther\n{\n    Keep 1\n}\n";
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_EQ(pwrite(fd, whole.data(), 10, 0), 10); // halfway
    std::thread save([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pwrite(fd, whole.data(), whole.size(), 0);
        flock(fd, LOCK_UN);
    });
    SettingsTree tree;
    ReadSettingsFile(path, tree);
    save.join();
    close(fd);
    EXPECT_EQ(tree.get<std::string>("Other.Keep"), "1");

    chmod(path.c_str(), 0644);
    chmod(folder.Path().c_str(), 0755);
    LockHolder holder(path, LOCK_EX);
    ASSERT_TRUE(holder.Holding());
    EXPECT_THROW(ReadSettingsFile(path, tree), SettingsReadIncomplete);

    WriteBytes(folder.File("damaged.info"), "Input\n{\n");
    try {
        ReadSettingsFile(folder.File("damaged.info"), tree);
        ADD_FAILURE() << "a damaged file reads";
    } catch (const SettingsReadIncomplete&) {
        ADD_FAILURE() << "a damaged file taken for one not read whole";
    } catch (const boost::property_tree::file_parser_error&) {
    }
}

} // namespace

namespace {

// Root saves in place in a folder another account owns, inside a sticky
// folder anyone may write. The owner holds the file's lock, so that
// root's save waits, swaps the folder for a link to a folder only root
// may write, and lets go. Root's copy is made in the folder it held, and
// nothing ever appears in root's folder.
TEST(FolderHeldBySave, ASwappedInLinkRedirectsNoCopy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's folder and root's save need root";
    TestFolder test;
    setenv("XDG_STATE_HOME", test.File("state").c_str(), 1);
    const std::string shared = test.File("tmp");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    chmod(test.Path().c_str(), 0755);
    const std::string rootOnly = test.File("root-only");
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
    const std::string game = shared + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    const std::string path = game + "/" + SettingsFileName;
    WriteBytes(path, "Input\n{\n    x 49\n}\n");
    ASSERT_EQ(link(path.c_str(), (game + "/second.info").c_str()), 0); // written in place
    ASSERT_TRUE(GiveToUnprivileged(path));
    ASSERT_TRUE(GiveToUnprivileged(game));
    chmod(path.c_str(), 0644);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, rootOnly.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    {
        auto holder = std::make_unique<LockHolder>(path, LOCK_SH);
        ASSERT_TRUE(holder->Holding());
        static std::atomic<bool> waiting{false};
        waiting = false;
        bounded_wait::SetWhileWaiting([] { waiting = true; });
        SaveResult result = NotRun;
        std::thread save([&] { result = Save(path, SettingsTree()).result; });
        while (!waiting)
            std::this_thread::yield();
        // The owner's swap (root's hand here stands for it).
        ASSERT_EQ(rename(game.c_str(), (shared + "/game.old").c_str()), 0);
        ASSERT_EQ(symlink(rootOnly.c_str(), game.c_str()), 0);
        holder.reset();
        save.join();
        EXPECT_EQ(result, Saved);
    }
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "something was made in root's folder";
    close(watch);
    EXPECT_EQ(FolderEntries(rootOnly), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(shared + "/game.old"),
              (std::vector<std::string>{SettingsFileName, "second.info"}));
    unsetenv("XDG_STATE_HOME");
}

} // namespace

namespace {

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A save cut off on a disk that then comes back under another device
// number (a loop image attached anew while its first device is still
// taken, as a USB disk enumerated in another order): the next start still
// knows the file, and puts the old text back.
TEST(ADiskBack, UnderAnotherDeviceNumberIsStillTheSame)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting an image needs root";
    TestFolder test;
    const std::string image = test.File("disk.img");
    const std::string mountPoint = test.File("disk");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    if (std::system(("truncate -s 4M '" + image + "' && mkfs.ext4 -q '" + image +
                     "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "cannot make an ext4 image here";
    const std::string first = Output("losetup -f --show '" + image + "' 2>/dev/null");
    if (first.empty() || std::system(("mount '" + first + "' '" + mountPoint + "'").c_str()) != 0) {
        if (!first.empty())
            std::system(("losetup -d " + first).c_str());
        GTEST_SKIP() << "cannot mount a loop device here";
    }
    setenv("XDG_STATE_HOME", test.File("state").c_str(), 1);
    const std::string path = mountPoint + "/" + SettingsFileName;
    const std::string old = "Input\n{\n    x 49\n}\n";
    WriteBytes(path, old);
    ASSERT_EQ(link(path.c_str(), (mountPoint + "/second.info").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const bool cut = CutOffSave(path, "Input\n{\n    x 50\n    y 7\n}\n", KillPoint::InTheWrite, 20);

    std::system(("umount '" + mountPoint + "'").c_str());
    const std::string second = Output("losetup -f --show '" + image + "' 2>/dev/null");
    std::system(("losetup -d " + first).c_str());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(std::system(("mount '" + second + "' '" + mountPoint + "'").c_str()), 0);
    struct stat after;
    stat(path.c_str(), &after);
    EXPECT_TRUE(cut);
    EXPECT_NE(after.st_dev, before.st_dev) << "the disk came back under its old number";
    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_TRUE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), old);

    std::system(("umount '" + mountPoint + "'").c_str());
    std::system(("losetup -d " + second).c_str());
    unsetenv("XDG_STATE_HOME");
}

} // namespace
