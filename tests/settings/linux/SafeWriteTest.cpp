/*
 * Runs saves and loads on real files in temporary folders and compares what is there before and
 * after: bytes, owner, mode, link count and folder entries. Most tests are table driven: a row's
 * maker function sets the folder up and often returns the path to check, then one shared test body
 * saves SmallTree and compares. Saves that need another user or might block run in a child
 * process, so their outcome comes back as a report. The kill test forks its own child, polls the
 * folder from the parent and kills the save at chosen moments. Umask and user identity belong to
 * the whole process, so tests that change the umask restore it through a scoped object.
 */
#include "settings/SettingsFile.h"

#include "Saving.h"
#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pt = boost::property_tree;

namespace {

// Longer than the new text on purpose or not, the lengths matter: this is 42 bytes and NewContent
// 33, so a write in place that did not shorten the file would leave 9 old bytes at its end. The
// Keep entry is not in SmallTree, so its presence afterwards marks the old text.
const std::string OldContent = "Video\n{\n    AnisoFiltration 4\n}\nKeep \"me\"\n";

// Makes the tree whose saved form is NewContent, byte for byte, so tests can compare whole files.
SettingsTree SmallTree()
{
    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    return tree;
}

struct FileState {
    bool exists = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    ino_t inode = 0;
};

// Uses lstat, so a symbolic link is described itself, not its target. When lstat fails the result
// is the default state with exists false, which is how a missing file is told from a present one.
FileState StateOf(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return {};
    return {true, status.st_uid, status.st_gid, status.st_mode, status.st_nlink, status.st_ino};
}

// Follows links, unlike StateOf. The mask drops the file type bits and keeps the permissions with
// setuid, setgid and sticky. If stat fails the test is marked failed and the zeroed status gives
// mode 0.
mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Restores the process's umask when the test ends.
class ScopedUmask {
public:
    // umask can only be read by setting it, so the one call both installs the new mask and yields
    // the old one to put back.
    explicit ScopedUmask(mode_t mask) : m_previous(umask(mask)) {}
    ~ScopedUmask() { umask(m_previous); }

private:
    mode_t m_previous;
};

const std::string NewContent = "Video\n{\n    AnisoFiltration 16\n}\n";

struct UserCase {
    const char* name;
    // Sets the folder up (as root, when we are) and names the settings
    // file; "other" names the file's second name, if it has one.
    std::function<std::string(const TestFolder&)> make;
    // When this is Saved the file must end with NewContent; with any other value it must still
    // hold OldContent, if it existed.
    SaveResult expect;
    // Compared only when expect is not Saved, so rows that succeed simply give 0.
    int error; // errno expected with a failure
    const char* other = nullptr;
    bool needsRoot = false; // another user's file: only root can make one
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; otherwise it would
// dump the struct's raw bytes in failure messages.
void PrintTo(const UserCase& param, std::ostream* out)
{
    *out << param.name;
}

// A user saving where real users keep the file. The safe replacement
// must not turn a save that the file allows into a failure, nor change
// what the file is; a save the file forbids fails and changes nothing.
class AsAUser : public testing::TestWithParam<UserCase> {};

// The maker runs first, then the state is recorded, then the save runs as the unprivileged user,
// and only then is everything compared. Recording before the maker had finished would make its own
// changes look like the save's.
TEST_P(AsAUser, SavesWhereTheFileAllowsAndKeepsWhatItIs)
{
    const UserCase& c = GetParam();
    if (c.needsRoot && !Root())
        GTEST_SKIP() << "only root can give a file to another user";
    TestFolder folder;
    const std::string path = c.make(folder);
    const FileState before = StateOf(path);
    const auto entriesBefore = FolderEntries(folder.Path());
    // A separate folder for the save's state, given to the user because the child must be able to
    // write there. It is expected to be empty again at the end.
    TestFolder state;
    ASSERT_TRUE(GiveToUnprivileged(state.Path()));

    const SaveReport report = SaveInAChild(path, SmallTree(), {true, state.Path(), nullptr});
    // Some makers leave the folder at 0555, in which a user other than root can remove nothing.
    // This stands before the skip below so that the folder is opened up on that path too.
    chmod(folder.Path().c_str(), 0700);
    if (report.result == NotRun)
        GTEST_SKIP() << "cannot switch to the unprivileged user " << UnprivilegedUid();

    EXPECT_EQ(report.result, c.expect) << strerror(static_cast<int>(report.error));
    if (c.expect != Saved) {
        EXPECT_EQ(report.error, static_cast<unsigned long>(c.error))
            << strerror(static_cast<int>(report.error));
    }
    // One expected text serves both outcomes. It is not compared when the file was missing and the
    // save had to fail, since there is then nothing to read.
    const std::string expected = c.expect == Saved ? NewContent : OldContent;
    if (before.exists || c.expect == Saved) {
        EXPECT_EQ(ReadBytes(path), expected);
    }
    // The second name must show the same bytes as the first, which holds only if both still lead
    // to one file.
    if (c.other) {
        EXPECT_EQ(ReadBytes(folder.File(c.other)), expected);
    }
    // The same file still, or a new one that is what the old one was.
    const FileState after = StateOf(path);
    // The inode is not compared, because a replacement by rename is allowed as long as owner,
    // group, mode and link count come out the same.
    if (before.exists) {
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.links, before.links);
    }
    std::vector<std::string> entries = entriesBefore;
    if (!before.exists && c.expect == Saved)
        entries = {SettingsFileName};
    EXPECT_EQ(FolderEntries(folder.Path()), entries) << "no temporary file is left";
    // Looks in the state folder as well, as a leftover there would not show in the settings
    // folder's list.
    EXPECT_EQ(FilesUnder(state.Path()), std::vector<std::string>{}) << "no copy is left";
}

// Sets a file with the old content up and gives it to the unprivileged
// user.
std::string UsersFile(const TestFolder& f, mode_t mode)
{
    const std::string path = f.File(SettingsFileName);
    WriteBytes(path, OldContent);
    // The mode is set after the content is written: with 0444 first, a user other than root could
    // not open the file for writing. Giving the file away comes last, as only its owner or root
    // may change its mode.
    chmod(path.c_str(), mode);
    EXPECT_TRUE(GiveToUnprivileged(path));
    return path;
}

// Each row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores. Rows with needsRoot leave the file with the account running the test;
// unless that is root, the file would be the saving user's own and the case would not arise.
INSTANTIATE_TEST_SUITE_P(
    Files, AsAUser,
    testing::Values(
        // A shared install: the engine's folder is not the user's, its
        // settings file is.
        UserCase{"WritableFileInReadOnlyFolder",
                 [](const TestFolder& f) {
                     const std::string path = UsersFile(f, 0644);
                     // Last, because once the folder is 0555 a user other than root can add no
                     // file to it. The file's own 0644 still lets its owner write it in place.
                     chmod(f.Path().c_str(), 0555);
                     return path;
                 },
                 Saved, 0},
        // Like /tmp: anyone may add files, only their owner rename them.
        UserCase{"OthersWritableFileInStickyFolder",
                 [](const TestFolder& f) {
                     const std::string path = f.File(SettingsFileName);
                     WriteBytes(path, OldContent);
                     chmod(path.c_str(), 0666);
                     chmod(f.Path().c_str(), 01777);
                     return path;
                 },
                 Saved, 0, nullptr, true},
        // Another user's writable file in the user's own folder: a
        // rename would work but give the file to the user.
        UserCase{"OthersWritableFileInUsersFolder",
                 [](const TestFolder& f) {
                     const std::string path = f.File(SettingsFileName);
                     WriteBytes(path, OldContent);
                     chmod(path.c_str(), 0666);
                     // Only the folder changes hands. The file keeps its owner, and its 0666 is
                     // what lets the user write it; the uid comparison in the test then catches a
                     // file replaced by one of the user's.
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     return path;
                 },
                 Saved, 0, nullptr, true},
        // Both names must see the new settings.
        UserCase{"HardLink",
                 [](const TestFolder& f) {
                     const std::string path = UsersFile(f, 0644);
                     mkdir(f.File("engine").c_str(), 0755);
                     // The link count is now 2. A rename over the first name would leave each name
                     // with a file of its own and a count of 1, which the links comparison and the
                     // second read would both show.
                     link(path.c_str(), f.File("engine/settings.info").c_str());
                     EXPECT_TRUE(GiveToUnprivileged(f.File("engine")));
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     return path;
                 },
                 Saved, 0, "engine/settings.info"},
        UserCase{"ReadOnlyFile",
                 [](const TestFolder& f) {
                     // Mode 0444 refuses writing even to the owner. The folder is the user's, so a
                     // rename would succeed there; the save has to fail with EACCES because of the
                     // file, not the folder.
                     const std::string path = UsersFile(f, 0444);
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     return path;
                 },
                 CannotOpen, EACCES},
        // A rename in the user's folder would replace a file the user
        // may not write.
        UserCase{"OthersReadOnlyFileInUsersFolder",
                 [](const TestFolder& f) {
                     const std::string path = f.File(SettingsFileName);
                     WriteBytes(path, OldContent);
                     chmod(path.c_str(), 0644);
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     return path;
                 },
                 CannotOpen, EACCES, nullptr, true},
        UserCase{"NewFileInReadOnlyFolder",
                 [](const TestFolder& f) {
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     // Follows the change of owner, since 0555 denies new entries to the folder's
                     // owner too. With no file there beforehand, the test checks the error and
                     // that the folder stays empty.
                     chmod(f.Path().c_str(), 0555);
                     return f.File(SettingsFileName);
                 },
                 CannotOpen, EACCES},
        UserCase{"NewFileInMissingFolder",
                 [](const TestFolder& f) {
                     EXPECT_TRUE(GiveToUnprivileged(f.Path()));
                     // The parent folder is never made, so the error is ENOENT, not EACCES,
                     // although the user could write to the outer folder. The save must not create
                     // the missing folder, as the entry list is compared.
                     return f.File("missing/") + SettingsFileName;
                 },
                 CannotOpen, ENOENT}),
    [](const testing::TestParamInfo<UserCase>& info) { return info.param.name; });

struct SpecialCase {
    const char* name;
    // Puts something that is not a plain file at the settings file's name.
    std::function<void(const std::string& path)> make;
    // Because lstat does not follow links, the row with a link to a device expects S_IFLNK here,
    // even though the save's answer, NotAFile, comes from what the link leads to.
    mode_t type; // as lstat sees it afterwards
};

void PrintTo(const SpecialCase& param, std::ostream* out)
{
    *out << param.name;
}

// A FIFO with no reader, a device, a socket or a folder at the file's
// name: Save ends at once, says so, and leaves it as it is.
class NotAFileInItsPlace : public testing::TestWithParam<SpecialCase> {};

TEST_P(NotAFileInItsPlace, SaveTellsWithoutBlockingAndLeavesIt)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    GetParam().make(path);
    const auto entriesBefore = FolderEntries(folder.Path());

    // An ordinary open for writing on a FIFO without a reader waits for one, so the mere return of
    // a NotAFile report is part of what is tested.
    const SaveReport report = SaveInAChild(path, SmallTree(), {});

    EXPECT_EQ(report.result, NotAFile);
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(FolderEntries(folder.Path()), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NotAFileInItsPlace,
    testing::Values(SpecialCase{"Fifo", [](const std::string& p) { mkfifo(p.c_str(), 0666); },
                                S_IFIFO},
                    SpecialCase{"Folder", [](const std::string& p) { mkdir(p.c_str(), 0755); },
                                S_IFDIR},
                    // A link leads to the device, which is left alone.
                    SpecialCase{"LinkToADevice",
                                [](const std::string& p) { symlink("/dev/null", p.c_str()); },
                                S_IFLNK},
                    SpecialCase{"Socket",
                                [](const std::string& p) {
                                    // Binding the socket is what creates its entry in the folder.
                                    // Closing the descriptor does not remove that entry, so a
                                    // socket nobody listens on stays at the name.
                                    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                                    sockaddr_un address{};
                                    address.sun_family = AF_UNIX;
                                    // Copies at most 107 bytes on Linux, and the zeroed structure
                                    // supplies the terminator. The path has to fit: a longer one
                                    // would be cut and the socket made under another name.
                                    p.copy(address.sun_path, sizeof address.sun_path - 1);
                                    bind(fd, reinterpret_cast<sockaddr*>(&address),
                                         sizeof address);
                                    close(fd);
                                },
                                S_IFSOCK}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

// Returns the link's text as stored, without resolving it. readlink adds no terminator, so the
// string is built from the returned length; a failure, such as a name that is no link, gives an
// empty string.
std::string LinkTarget(const std::string& link)
{
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

struct LinkCase {
    const char* name;
    // Makes the link at the settings file's place and names the file it
    // leads to.
    std::function<std::string(const TestFolder&)> make;
};

void PrintTo(const LinkCase& param, std::ostream* out)
{
    *out << param.name;
}

class SymbolicLink : public testing::TestWithParam<LinkCase> {};

// Compares the link's stored text before and after, not just that it is still a link, so a link
// rewritten from a relative to an absolute target would also be noticed.
TEST_P(SymbolicLink, StaysALinkAndItsTargetGetsTheContent)
{
    TestFolder folder;
    // Made before the maker runs, because the makers put their files and links inside it.
    ASSERT_EQ(mkdir(folder.File("real").c_str(), 0755), 0);
    const std::string link = folder.File(SettingsFileName);
    const std::string target = GetParam().make(folder);
    const std::string linkText = LinkTarget(link);

    ASSERT_EQ(Save(link, SmallTree()).result, Saved);

    struct stat status {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(LinkTarget(link), linkText);
    EXPECT_EQ(ReadBytes(target), "Video\n{\n    AnisoFiltration 16\n}\n");
    // Nothing but the link, the target and what was there before.
    for (const std::string& name : FolderEntries(folder.Path()))
        EXPECT_NE(name[0], '.') << name;
    // The target's own folder is searched too, since a temporary file for a replacement of the
    // target may be made beside it. Temporary names begin with a dot, as the kill test below
    // checks.
    for (const std::string& name : FolderEntries(folder.File("real")))
        EXPECT_NE(name[0], '.') << name;
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLink,
    testing::Values(
        LinkCase{"Absolute",
                 [](const TestFolder& f) {
                     WriteBytes(f.File("real/engine.info"), OldContent);
                     symlink(f.File("real/engine.info").c_str(), f.File(SettingsFileName).c_str());
                     return f.File("real/engine.info");
                 }},
        // Relative to the link's folder, which is not the working one.
        LinkCase{"Relative",
                 [](const TestFolder& f) {
                     WriteBytes(f.File("real/engine.info"), OldContent);
                     symlink("real/engine.info", f.File(SettingsFileName).c_str());
                     return f.File("real/engine.info");
                 }},
        LinkCase{"LinkToALink",
                 [](const TestFolder& f) {
                     WriteBytes(f.File("real/engine.info"), OldContent);
                     // Each link's text counts from the folder that link is in. The chain goes
                     // from the settings name to real/middle.info, whose text engine.info then
                     // means real/engine.info; joined to the first link's folder it would name a
                     // file in the outer folder instead.
                     symlink("engine.info", f.File("real/middle.info").c_str());
                     symlink("real/middle.info", f.File(SettingsFileName).c_str());
                     return f.File("real/engine.info");
                 }},
        LinkCase{"ToAFileNotYetThere",
                 [](const TestFolder& f) {
                     // The link dangles when the save starts. The save must create
                     // real/engine.info through it, not put a plain file in the link's place.
                     symlink("real/engine.info", f.File(SettingsFileName).c_str());
                     return f.File("real/engine.info");
                 }}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(WriteSettingsFile, LinkThatLoopsCannotBeOpened)
{
    TestFolder folder;
    // The link's text is its own name, so following it leads back to itself and the system gives
    // up with ELOOP. The link must survive the failed save.
    symlink(SettingsFileName, folder.File(SettingsFileName).c_str());
    const SaveReport report = Save(folder.File(SettingsFileName), SmallTree());
    EXPECT_EQ(report.result, CannotOpen);
    EXPECT_EQ(report.error, static_cast<unsigned long>(ELOOP));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

class PermissionBits : public testing::TestWithParam<mode_t> {};

TEST_P(PermissionBits, AreKeptByTheNewFile)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    ASSERT_EQ(chmod(path.c_str(), GetParam()), 0);
    // Would narrow a newly created file's mode: 0664 and 0666 would both come out as 0644. Those
    // two rows thus pass only if the mode is set apart from creation, while 0600, 0640 and 0604
    // show up a new file left at the default 0644. chmod above is not affected by the mask.
    ScopedUmask mask(022);

    ASSERT_EQ(Save(path, SmallTree()).result, Saved);
    EXPECT_EQ(ModeOf(path), GetParam());
}

// Pads to four digits, so 022 gives 0022 and 0 gives 0000. The width applies only to the next
// value written, which is why it is set right before the mode.
std::string Octal(mode_t mode)
{
    std::ostringstream out;
    out << std::oct << std::setw(4) << std::setfill('0') << mode;
    return out.str();
}

INSTANTIATE_TEST_SUITE_P(Modes, PermissionBits, testing::Values(0640, 0600, 0604, 0664, 0666),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return "Mode" + Octal(info.param);
                         });

struct UmaskCase {
    mode_t mask;
    // The mode a file requested as 0666 gets once the mask's bits are removed: 0666 without 022 is
    // 0644, and without 077 it is 0600.
    mode_t mode;
};

void PrintTo(const UmaskCase& param, std::ostream* out)
{
    *out << "umask " << Octal(param.mask);
}

class NewFileMode : public testing::TestWithParam<UmaskCase> {};

TEST_P(NewFileMode, FollowsTheUmask)
{
    TestFolder folder;
    // Declared after the folder, so it is destroyed first and the old mask is back before the
    // folder is cleaned up.
    ScopedUmask mask(GetParam().mask);
    ASSERT_EQ(Save(folder.File(SettingsFileName), SmallTree()).result, Saved);
    EXPECT_EQ(ModeOf(folder.File(SettingsFileName)), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Masks, NewFileMode,
                         testing::Values(UmaskCase{022, 0644}, UmaskCase{077, 0600},
                                         UmaskCase{002, 0664}, UmaskCase{0, 0666}),
                         [](const testing::TestParamInfo<UmaskCase>& info) {
                             return "Umask" + Octal(info.param.mask);
                         });

TEST(WriteSettingsFile, OwnerIsKeptWhenRootSaves)
{
    if (!Root())
        GTEST_SKIP() << "only root can give a file to another user";
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    // Moves the file to an owner other than root. A file that root creates belongs to root, so a
    // replacement has to be given this owner and group explicitly for the checks below to hold.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);

    ASSERT_EQ(Save(path, SmallTree()).result, Saved);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
}

// What a folder holds, as seen from outside: names, sizes, change times.
std::string FolderState(const std::string& folder)
{
    std::string state;
    for (const std::string& name : FolderEntries(folder)) {
        // Zeroed because a temporary file can vanish between the listing and this lstat. The name
        // is then recorded with zeros, which still differs from the earlier state and so still
        // counts as a change.
        struct stat status {};
        lstat((folder + "/" + name).c_str(), &status);
        state += name + " " + std::to_string(status.st_size) + " " +
                 std::to_string(status.st_mtim.tv_sec) + "." +
                 std::to_string(status.st_mtim.tv_nsec) + "\n";
    }
    return state;
}

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

struct ChildSave {
    Micros untilFirstChange{0}; // zero when the folder never changed
    Micros total{0};
};

// Runs a save in a child process and kills it after the delay, counted
// from its start or from the first change it makes to the folder, unless
// it ends first.
ChildSave SaveInChild(const std::string& folder, const std::string& path,
                      const SettingsTree& tree, Micros delay, bool fromFirstChange)
{
    // Taken before the fork, so that even the child's very first change differs from it.
    const std::string before = FolderState(folder);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        WriteSettingsFile(path, tree);
        // Ends the child without running exit handlers or flushing output buffers copied from the
        // parent, which would otherwise print the test's pending output twice.
        _exit(0);
    }
    ChildSave save;
    bool ended = false;
    // Counting from the first change, the deadline is unknown at the start and stays at the
    // maximum until a change is seen. A save that never changes the folder is then waited for
    // until it ends by itself.
    auto deadline = fromFirstChange ? Clock::time_point::max() : start + delay;
    int status = 0;
    while (!ended && Clock::now() < deadline) {
        // With WNOHANG this returns 0 while the child runs and its pid once it has ended. That
        // also reaps the child, so it must not be killed or waited for again below.
        ended = waitpid(child, &status, WNOHANG) == child;
        // Also runs in the pass that finds the child ended, so a change made just before the end
        // is still noted.
        if (save.untilFirstChange == Micros(0) && FolderState(folder) != before) {
            const auto now = Clock::now();
            save.untilFirstChange = std::chrono::duration_cast<Micros>(now - start);
            if (fromFirstChange)
                deadline = now + delay;
        }
        std::this_thread::sleep_for(Micros(100));
    }
    if (!ended) {
        kill(child, SIGKILL);
        // After this returns the child can write no more, so the caller reads a folder at rest. A
        // child that ended between the last poll and the kill is reaped here as well.
        waitpid(child, &status, 0);
    }
    save.total = std::chrono::duration_cast<Micros>(Clock::now() - start);
    return save;
}

// A save killed at any moment leaves the old file or the new one, whole,
// and at most its own temporary file besides. Half the kills are spread
// over the whole save, half over the part that touches the disk.
TEST(WriteSettingsFile, KilledSaveLeavesOldOrNewContent)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    SettingsTree big;
    // Spreads 50000 keys over 100 sections, 500 in each, to make the save last long enough for
    // kills to land inside it.
    for (int i = 0; i < 50000; ++i)
        big.add("Section" + std::to_string(i % 100) + ".Key" + std::to_string(i),
                "value " + std::to_string(i));
    ASSERT_EQ(Save(path, big).result, Saved);
    const std::string newContent = ReadBytes(path);

    WriteBytes(path, OldContent);
    // An undisturbed save through the same child path, to measure how long it takes and when it
    // first touches the folder. The minute is only an upper bound; the content check below
    // confirms that it finished.
    const ChildSave whole = SaveInChild(folder.Path(), path, big, std::chrono::minutes(1), false);
    ASSERT_TRUE(ReadBytes(path) == newContent);
    ASSERT_GT(whole.untilFirstChange, Micros(0));
    const Micros onDisk = whole.total - whole.untilFirstChange;

    constexpr int rounds = 12;
    // The fixed seed repeats the same shares of the span in each run, though the actual timing
    // still varies with the machine.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    int old = 0;
    int replaced = 0;
    for (int round = 0; round < 2 * rounds; ++round) {
        // Rounds 0 to 11 count the delay from the start over the whole time; rounds 12 to 23 count
        // it from the first change over the time on disk.
        const bool fromFirstChange = round >= rounds;
        const Micros span = fromFirstChange ? onDisk : whole.total;
        // Gives each round its own slice, a tenth of the span wide, with a random point in it:
        // slice 0 covers 0 to 0.1 of the span, slice 11 covers 1.1 to 1.2. Going past 1 allows for
        // saves slower than the measured one and lets some finish.
        const double share = (round % rounds + within(random)) / rounds * 1.2;
        WriteBytes(path, OldContent);
        SaveInChild(folder.Path(), path, big, Micros(static_cast<long>(share * span.count())),
                    fromFirstChange);

        const std::string content = ReadBytes(path);
        EXPECT_TRUE(content == OldContent || content == newContent)
            << "round " << round << ": " << content.size() << " bytes, a mix";
        (content == OldContent ? old : replaced) += 1;
        const auto entries = FolderEntries(folder.Path());
        EXPECT_LE(entries.size(), 2u);
        for (const std::string& name : entries) {
            if (name != SettingsFileName) {
                // rfind from position 0 equals 0 only when the name starts with the given text,
                // here a dot, the settings file's name and another dot.
                EXPECT_EQ(name.rfind(std::string(".") + SettingsFileName + ".", 0), 0u) << name;
                // Removed so that the next round's limit of two entries counts only what that
                // round's save left.
                unlink(folder.File(name).c_str());
            }
        }
    }
    // Only reported, not checked: how the kills divide between old and new depends on the
    // machine's speed.
    std::cout << "        killed saves: " << old << " left the old file, " << replaced
              << " the new one (a save takes " << whole.total.count() << " us, "
              << onDisk.count() << " of them on disk)\n";
}

TEST(WriteSettingsFile, SuccessfulSaveLeavesOnlyTheFile)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    ASSERT_EQ(Save(path, SmallTree()).result, Saved);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
    EXPECT_EQ(ReadBytes(path), "Video\n{\n    AnisoFiltration 16\n}\n");
}

// A FIFO would block the reader until some writer came along.
TEST(ReadSettingsFile, FifoIsUnreadableWithoutBlocking)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    SettingsTree tree;
    // The type Boost's own info parser throws, so callers can handle a name that cannot be read as
    // they handle a malformed file.
    EXPECT_THROW(ReadSettingsFile(path, tree), pt::info_parser_error);
}

} // namespace
