// Save by root in a sticky folder that anyone may write (/tmp): links
// there are followed as the kernel's fs.protected_symlinks follows them,
// whatever the system's own setting, since the program follows them
// itself. Another user's link is not followed, and nothing is written.
#include "Saving.h"
#include "TestFiles.h"
#include "settings/SystemFiles.h"
#include "settings/InterruptedSave.h"

#include "CutOffSave.h"
#include "InAChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LinkCase {
    const char* name;
    mode_t folderMode;
    bool othersLink; // the link is nobody's, not the saving user's
    bool followed;
    // The link names the file's folder rather than the file: the kernel
    // applies its rule to every link on the way.
    bool linksFolder = false;
};

void PrintTo(const LinkCase& param, std::ostream* out)
{
    *out << param.name;
}

std::string NameOfLink(const std::string& link)
{
    return link.substr(link.find_last_of('/') + 1);
}

class LinkInASharedFolder : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkInASharedFolder, IsFollowedOnlyAsTheKernelWould)
{
    const LinkCase& c = GetParam();
    if (!Root())
        GTEST_SKIP() << "giving a link to another user needs root";
    TestFolder test;
    const std::string shared = test.File("tmp");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    const std::string rootOnly = test.File("root-only");
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
    const std::string target = c.linksFolder ? rootOnly + "/" + SettingsFileName : rootOnly + "/file";
    WriteBytes(target, "secret 1\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = shared + "/" + (c.linksFolder ? "game" : SettingsFileName);
    ASSERT_EQ(symlink(c.linksFolder ? rootOnly.c_str() : target.c_str(), link.c_str()), 0);
    if (c.othersLink) {
        ASSERT_TRUE(GiveToUnprivileged(link));
    }

    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    const SaveReport report =
        Save(c.linksFolder ? link + "/" + SettingsFileName : link, tree);
    if (c.followed) {
        EXPECT_EQ(report.result, Saved);
        EXPECT_NE(ReadBytes(target).find("AnisoFiltration 16"), std::string::npos);
    } else {
        EXPECT_EQ(report.result, CannotOpen);
        EXPECT_EQ(report.error, static_cast<unsigned long>(EACCES));
        EXPECT_EQ(ReadBytes(target), "secret 1\n");
    }
    struct stat status;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
    EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{NameOfLink(link)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkInASharedFolder,
    testing::Values(LinkCase{"OthersLinkInStickyWorldWritable", 01777, true, false},
                    LinkCase{"OwnLinkInStickyWorldWritable", 01777, false, true},
                    LinkCase{"OthersLinkInStickyFolderOthersCannotWrite", 01775, true, true},
                    LinkCase{"OthersLinkInWorldWritableNotSticky", 0777, true, true},
                    LinkCase{"OthersFolderLinkInStickyWorldWritable", 01777, true, false, true},
                    LinkCase{"OwnFolderLinkInStickyWorldWritable", 01777, false, true, true}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The other user's move: their own file or folder on the way is put
// aside, and a link made ready beforehand takes its name.
char swapped[4096];
char putAside[4096];
char readyLink[4096];
extern "C" void SwapInTheLink(int)
{
    rename(swapped, putAside);
    rename(readyLink, swapped);
}

// strace attached to this process: right after the program's check for
// links on the file's path (its look at the whole path), it is sent
// SIGUSR1, which swaps the link in.
bool SwapAfterTheCheck(const std::string& path)
{
    signal(SIGUSR1, SwapInTheLink);
    const std::string self = std::to_string(getpid());
    const pid_t tracer = fork();
    if (tracer == 0) {
        execlp("strace", "strace", "-o", "/dev/null", "-p", self.c_str(), "-P", path.c_str(),
               "-e", "trace=newfstatat", "-e", "inject=newfstatat:signal=USR1:when=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Traced once the status names a tracer.
    for (;;) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0 && line.find_first_not_of("\t 0", 10) != std::string::npos)
                return true;
        if (waitpid(tracer, nullptr, WNOHANG) != 0)
            return false;
        usleep(10000);
    }
}

class SwappedIn : public testing::TestWithParam<bool /* a folder on the way */> {};

TEST_P(SwappedIn, AfterTheCheckALinkIsNotFollowed)
{
    const bool folderSwapped = GetParam();
    if (!Root())
        GTEST_SKIP() << "giving a file to another user needs root";
    TestFolder test;
    const std::string shared = test.File("tmp");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string rootOnly = test.File("root-only");
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
    const std::string target = rootOnly + "/" + SettingsFileName;
    WriteBytes(target, "secret 1\n");
    // A second name: the file would be written in place.
    ASSERT_EQ(link(target.c_str(), (rootOnly + "/second").c_str()), 0);
    const std::string game = shared + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    const std::string path = game + "/" + SettingsFileName;
    WriteBytes(path, "Video\n{\n}\n");
    const std::string ready = shared + "/ready";
    ASSERT_EQ(symlink(folderSwapped ? rootOnly.c_str() : target.c_str(), ready.c_str()), 0);
    ASSERT_TRUE(GiveToUnprivileged(game) && GiveToUnprivileged(path) && GiveToUnprivileged(ready));
    std::snprintf(swapped, sizeof swapped, "%s", (folderSwapped ? game : path).c_str());
    std::snprintf(putAside, sizeof putAside, "%s", (shared + "/aside").c_str());
    std::snprintf(readyLink, sizeof readyLink, "%s", ready.c_str());

    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    ChildSave how;
    how.prepare = [&] { SwapAfterTheCheck(path); };
    const SaveReport report = SaveInAChild(path, tree, how);
    EXPECT_EQ(ReadBytes(target), "secret 1\n");
    EXPECT_NE(report.result, Saved);
    struct stat status;
    ASSERT_EQ(lstat(swapped, &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was swapped in";
}

INSTANTIATE_TEST_SUITE_P(Cases, SwappedIn, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AFolderOnTheWay" : "TheFile";
                         });

std::string ReadWhole(FileBytes& file)
{
    char buffer[256];
    std::size_t got = 0;
    return file.ReadAt(0, buffer, sizeof buffer, got) ? std::string(buffer, got) : "(unread)";
}

// A start opens the file through the folder it holds, as it holds the
// copies there: the folder swapped for a link to another one since, or
// a link put at the file's name since, leads it nowhere else.
TEST(FileThroughTheHeldFolder, ALinkSwappedInSinceIsNotFollowed)
{
    TestFolder test;
    const std::string game = test.File("game");
    const std::string other = test.File("other");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    const std::string path = game + "/" + SettingsFileName;
    WriteBytes(path, "Video\n{\n}\n");
    WriteBytes(other + "/" + SettingsFileName, "secret 1\n");

    const auto copies = system_files::CopiesOf(path);
    ASSERT_EQ(rename(game.c_str(), test.File("aside").c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), game.c_str()), 0);
    bool there = false;
    auto file = copies->OpenFile(there);
    ASSERT_TRUE(file) << "the file in the folder held";
    EXPECT_EQ(ReadWhole(*file), "Video\n{\n}\n");

    const std::string aside = test.File("aside/") + SettingsFileName;
    ASSERT_EQ(rename(aside.c_str(), test.File("aside/moved").c_str()), 0);
    ASSERT_EQ(symlink((other + "/" + SettingsFileName).c_str(), aside.c_str()), 0);
    file = copies->OpenFile(there);
    EXPECT_FALSE(file) << "opened through a link put at the file's name: " << ReadWhole(*file);
    EXPECT_TRUE(there) << "a link in the file's place leaves its copies waiting";
}

} // namespace

namespace {

// What a start found, counted, as it crosses the pipe from its child.
struct StartCounts {
    int kept = -1, waiting = -1, notYet = -1, needingRights = -1;
};

} // namespace

// A save's copy of a file whose folder took no copy beside it went to
// the user's state folder, and the save was cut off: the file is a mix.
// At the next start another program moves the game folder aside and puts
// a link to it in its place, after the start looked at the path and
// before the store holds the folder. The file is still there behind the
// link: its copy is not set aside for good, and the next start, which
// follows the link, undoes the mix through the save's mark.
TEST(FileThroughTheHeldFolder, AFolderSwappedForALinkBeforeItIsHeldLosesNoCopy)
{
    TestFolder state;
    TestFolder test;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string game = test.File("game");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    const std::string path = game + "/" + SettingsFileName;
    const std::string oldText = "Input\n{\n    x 49\n}\n";
    WriteBytes(path, oldText);
    ASSERT_EQ(link(path.c_str(), (game + "/second.info").c_str()), 0);
    // The place beside the file is taken: the copy goes to the state folder.
    ASSERT_EQ(mkdir((path + ".before-save").c_str(), 0755), 0);
    ASSERT_TRUE(CutOffSave(path, "Input\n{\n    x 5000\n    y 1\n}\n", KillPoint::InTheWrite, 15));
    const std::string mix = ReadBytes(path);
    ASSERT_NE(mix, oldText);
    ASSERT_FALSE(FilesUnder(state.Path()).empty()) << "no copy in the state folder";

    const std::string aside = test.File("aside");
    const std::string ready = test.File("ready");
    ASSERT_EQ(symlink(aside.c_str(), ready.c_str()), 0);
    std::snprintf(swapped, sizeof swapped, "%s", game.c_str());
    std::snprintf(putAside, sizeof putAside, "%s", aside.c_str());
    std::snprintf(readyLink, sizeof readyLink, "%s", ready.c_str());
    const auto counts = InAChild<StartCounts>([&] {
        StartCounts counts;
        if (!SwapAfterTheCheck(path))
            return counts;
        const InterruptedSave found = RecoverInterruptedSave(path);
        counts.kept = static_cast<int>(found.keptCopies.size());
        counts.waiting = static_cast<int>(found.copiesWaitingForFile.size());
        counts.notYet = static_cast<int>(found.copiesNotAppliedYet.size());
        counts.needingRights = static_cast<int>(found.copiesNeedingRights.size());
        return counts;
    });
    ASSERT_TRUE(counts);
    struct stat status;
    ASSERT_EQ(lstat(game.c_str(), &status), 0);
    ASSERT_TRUE(S_ISLNK(status.st_mode)) << "the link was not swapped in";
    EXPECT_EQ(counts->kept, 0) << "the copy was set aside for good";
    // The next start, through the link, finds the copy through its mark.
    RecoverInterruptedSave(path);
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ReadBytes(aside + "/" + SettingsFileName), oldText);
    EXPECT_EQ(FilesUnder(state.Path()), std::vector<std::string>{});
}
