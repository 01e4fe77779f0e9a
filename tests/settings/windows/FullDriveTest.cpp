// Save on a drive that is full, for real: a small tmpfs that a Wine
// prefix of the test's own has as its drive T: (run through
// tests/desktops/with-wine-small-drive). Whichever way Save takes, a
// replacement or a write in place through a second name, every name of
// the file keeps its old bytes, and once there is room Save writes the
// new ones under every name.
#include "settings/SettingsFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::string OldContent()
{
    std::string text = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\nOtherTool\r\n{\r\n";
    for (int i = 0; text.size() < 3900; ++i)
        text += "    Preset" + std::to_string(i) + " \"keep this value\"\r\n";
    return text + "}\r\n";
}

std::wstring Wide(const std::string& path)
{
    return std::filesystem::path(path).wstring();
}

// Writes until the drive refuses another byte.
void Fill(const std::string& filler)
{
    const HANDLE file = CreateFileW(Wide(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string block(4096, 'x');
    DWORD written = 0;
    for (std::size_t size : {block.size(), std::size_t{1}})
        while (WriteFile(file, block.data(), static_cast<DWORD>(size), &written, nullptr) &&
               written == size) {
        }
    CloseHandle(file);
}

class FullDrive : public testing::TestWithParam<bool> {};

TEST_P(FullDrive, EveryNameKeepsItsBytesUntilThereIsRoom)
{
    const char* drive = std::getenv("SKARVANE_TEST_DRIVE");
    if (!drive)
        GTEST_SKIP() << "needs a small drive of its own (tests/desktops/with-wine-small-drive)";
    const bool hardLink = GetParam();
    const std::string folder = std::string(drive) + "/engine-" + (hardLink ? "link" : "alone");
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
    const std::string path = folder + "/" + SettingsFileName;
    const std::string old = OldContent();
    WriteBytes(path, old);
    std::vector<std::string> names{path};
    if (hardLink) {
        names.push_back(folder + "/second.info");
        ASSERT_TRUE(CreateHardLinkW(Wide(names.back()).c_str(), Wide(path).c_str(), nullptr));
    }
    SettingsTree tree;
    ReadSettingsFile(path, tree);
    EngineSettings values;
    values.anisotropy = 16;
    values.screenMode = std::make_pair(1920u, 1080u);
    PutEngineSettings(tree, values, SettingsFallbacks{});
    const auto entries = FolderEntries(folder);
    const std::string filler = std::string(drive) + "/filler";
    Fill(filler);

    try {
        WriteSettingsFile(path, tree);
        ADD_FAILURE() << "saved on a full drive";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.kind(), SettingsWriteError::Kind::WriteFailed);
        EXPECT_TRUE(error.systemError() == ERROR_DISK_FULL ||
                    error.systemError() == ERROR_HANDLE_DISK_FULL)
            << error.systemError();
    }
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(name) == old) << name << " holds " << ReadBytes(name).size()
                                            << " bytes, not the old " << old.size();
    EXPECT_EQ(FolderEntries(folder), entries);

    ASSERT_TRUE(DeleteFileW(Wide(filler).c_str()));
    EXPECT_NO_THROW(WriteSettingsFile(path, tree));
    const std::string now = ReadBytes(path);
    EXPECT_NE(now.find("AnisoFiltration 16"), std::string::npos);
    EXPECT_NE(now.find("keep this value"), std::string::npos);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(name) == now) << name;
    EXPECT_EQ(FolderEntries(folder), entries);
}

INSTANTIATE_TEST_SUITE_P(Ways, FullDrive, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HardLink" : "Replaced";
                         });

} // namespace
