// Save on a file system that is full, for real: a small tmpfs, and an
// ext2 image on a loop device, which cannot claim space ahead, so there
// the write itself fails part way. Whichever way Save takes, every name
// of the file keeps its old bytes, and once there is room again Save
// writes the new ones under every name.
#include "settings/SettingsFile.h"

#include "Saving.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine's own keys and a block of another tool's, which Save must
// keep: about 4 KB, as players' files are.
std::string OldContent()
{
    std::string text = "Video\n{\n    AnisoFiltration 4\n    Mode\n    {\n        Width 1280\n"
                       "        Height 720\n    }\n}\nOtherTool\n{\n";
    for (int i = 0; text.size() < 3900; ++i)
        text += "    Preset" + std::to_string(i) + " \"keep this value, number " +
                std::to_string(i) + "\"\n";
    return text + "}\n";
}

// What Save writes from that file: its tree with the window's values.
SettingsTree NewTree(const std::string& oldFile)
{
    SettingsTree tree;
    ReadSettingsFile(oldFile, tree);
    EngineSettings values;
    values.anisotropy = 16;
    values.screenMode = std::make_pair(1920u, 1080u);
    values.multisample = std::make_pair(4u, 0u);
    values.viewDistance = 5000;
    values.mouseSensitivityX = values.mouseSensitivityY = 150;
    PutEngineSettings(tree, values, SettingsFallbacks{});
    return tree;
}

enum class Disk { Tmpfs, Ext2 };

// A small file system mounted in the test's folder, unmounted with it.
class SmallDisk {
public:
    SmallDisk(Disk disk, const TestFolder& folder) : m_path(folder.File("disk"))
    {
        if (!Root()) {
            m_why = "mounting a file system needs root";
            return;
        }
        mkdir(m_path.c_str(), 0755);
        if (disk == Disk::Tmpfs) {
            if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") != 0) {
                m_why = std::string("cannot mount a tmpfs here: ") + strerror(errno);
                return;
            }
        } else {
            const std::string image = folder.File("disk.img");
            const std::string command = "truncate -s 1M '" + image + "' && mkfs.ext2 -q -F -m 0 '" +
                                        image + "' && mount -o loop '" + image + "' '" + m_path +
                                        "'";
            if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
                m_why = "cannot mount an ext2 image on a loop device here";
                return;
            }
        }
        m_mounted = true;
        chmod(m_path.c_str(), 0755);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }

    // Writes until the file system refuses another byte.
    void Fill()
    {
        const int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    void Free() { unlink(Filler().c_str()); }

private:
    std::string Filler() const { return m_path + "/filler"; }

    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};

enum class Way {
    Renamed,        // the file alone in a folder the user may write
    HardLink,       // a second name: written in place
    ReadOnlyFolder  // the user's file in a folder that is not: in place, as nobody
};

struct DiskCase {
    const char* name;
    Disk disk;
    Way way;
};

void PrintTo(const DiskCase& param, std::ostream* out)
{
    *out << param.name;
}

class OnAFullDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(OnAFullDisk, EveryNameKeepsItsBytesUntilThereIsRoom)
{
    const DiskCase& c = GetParam();
    TestFolder folder;
    chmod(folder.Path().c_str(), 0755);
    SmallDisk disk(c.disk, folder);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string engine = disk.Path() + "/engine";
    ASSERT_EQ(mkdir(engine.c_str(), 0755), 0);
    const std::string path = engine + "/" + SettingsFileName;
    const std::string old = OldContent();
    WriteBytes(path, old);
    std::vector<std::string> names{path};
    if (c.way == Way::HardLink) {
        names.push_back(disk.Path() + "/second.info");
        ASSERT_EQ(link(path.c_str(), names.back().c_str()), 0);
    }
    const SettingsTree tree = NewTree(path);
    const bool unprivileged = c.way == Way::ReadOnlyFolder;
    if (unprivileged) {
        ASSERT_TRUE(GiveToUnprivileged(path));
        ASSERT_TRUE(GiveToUnprivileged(engine));
        chmod(engine.c_str(), 0555);
    }
    // The state folder, for a copy the file's folder cannot take, is on
    // another file system.
    TestFolder state;
    ASSERT_TRUE(GiveToUnprivileged(state.Path()));
    const ChildSave how{unprivileged, state.Path(), nullptr};
    const auto entries = FolderEntries(engine);
    disk.Fill();

    const SaveReport failed = SaveInAChild(path, tree, how);
    EXPECT_EQ(failed.result, WriteError);
    EXPECT_EQ(failed.error, static_cast<unsigned long>(ENOSPC)) << strerror(static_cast<int>(failed.error));
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(name) == old) << name << " holds " << ReadBytes(name).size()
                                            << " bytes, not the old " << old.size();
    EXPECT_EQ(FolderEntries(engine), entries);
    EXPECT_EQ(FilesUnder(state.Path()), std::vector<std::string>{});

    disk.Free();
    const SaveReport saved = SaveInAChild(path, tree, how);
    EXPECT_EQ(saved.result, Saved) << strerror(static_cast<int>(saved.error));
    const std::string now = ReadBytes(path);
    EXPECT_NE(now, old);
    EXPECT_NE(now.find("keep this value, number 7"), std::string::npos);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(name) == now) << name;
    EXPECT_EQ(FolderEntries(engine), entries);
    EXPECT_EQ(FilesUnder(state.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Disks, OnAFullDisk,
    testing::Values(DiskCase{"TmpfsRenamed", Disk::Tmpfs, Way::Renamed},
                    DiskCase{"TmpfsHardLink", Disk::Tmpfs, Way::HardLink},
                    DiskCase{"TmpfsReadOnlyFolder", Disk::Tmpfs, Way::ReadOnlyFolder},
                    DiskCase{"Ext2Renamed", Disk::Ext2, Way::Renamed},
                    DiskCase{"Ext2HardLink", Disk::Ext2, Way::HardLink},
                    DiskCase{"Ext2ReadOnlyFolder", Disk::Ext2, Way::ReadOnlyFolder}),
    [](const testing::TestParamInfo<DiskCase>& info) { return info.param.name; });

TEST(OnAFullDisk, NewFileIsNotLeftHalfWritten)
{
    TestFolder folder;
    SmallDisk disk(Disk::Tmpfs, folder);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    disk.Fill();
    SettingsTree big;
    for (int i = 0; i < 5000; ++i)
        big.add("Key" + std::to_string(i), "some value to fill the disk");
    const SaveReport report = Save(disk.Path() + "/" + SettingsFileName, big);
    EXPECT_EQ(report.result, WriteError);
    EXPECT_EQ(report.error, static_cast<unsigned long>(ENOSPC));
    EXPECT_EQ(FolderEntries(disk.Path()), std::vector<std::string>{"filler"});
}

// Where nothing can be mounted, a limit on the size of any file this
// process writes makes the write fail part way just the same.
class OverTheFileSizeLimit : public testing::TestWithParam<Way> {};

TEST_P(OverTheFileSizeLimit, EveryNameKeepsItsBytes)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    const std::string old = OldContent();
    WriteBytes(path, old);
    std::vector<std::string> names{path};
    if (GetParam() == Way::HardLink) {
        names.push_back(folder.File("second.info"));
        ASSERT_EQ(link(path.c_str(), names.back().c_str()), 0);
    }
    SettingsTree tree = NewTree(path);
    for (int i = 0; i < 100; ++i)
        tree.add("More.Key" + std::to_string(i), "a value that makes the file longer");
    TestFolder state;
    const auto entries = FolderEntries(folder.Path());
    const rlim_t limit = old.size() + 1000;
    ChildSave limited{false, state.Path(), [limit] {
                          signal(SIGXFSZ, SIG_IGN);
                          const rlimit size{limit, limit};
                          setrlimit(RLIMIT_FSIZE, &size);
                      }};

    const SaveReport failed = SaveInAChild(path, tree, limited);
    EXPECT_EQ(failed.result, WriteError);
    EXPECT_EQ(failed.error, static_cast<unsigned long>(EFBIG));
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(name) == old) << name;
    EXPECT_EQ(FolderEntries(folder.Path()), entries);
    EXPECT_EQ(FilesUnder(state.Path()), std::vector<std::string>{});

    EXPECT_EQ(SaveInAChild(path, tree, {false, state.Path(), nullptr}).result, Saved);
    for (const std::string& name : names)
        EXPECT_GT(ReadBytes(name).size(), limit) << name;
}

INSTANTIATE_TEST_SUITE_P(Ways, OverTheFileSizeLimit, testing::Values(Way::Renamed, Way::HardLink),
                         [](const testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Renamed ? "Renamed" : "HardLink";
                         });

} // namespace
