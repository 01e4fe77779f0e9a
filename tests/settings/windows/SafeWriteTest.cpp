#include "settings/SettingsFile.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace pt = boost::property_tree;

namespace {

const std::string OldContent = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\n";
const std::string NewContent = "Video\r\n{\r\n    AnisoFiltration 16\r\n}\r\n";

SettingsTree SmallTree()
{
    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    return tree;
}

std::string SaveError(const std::string& path)
{
    try {
        WriteSettingsFile(path, SmallTree());
        return "";
    } catch (const pt::info_parser_error& error) {
        return error.message();
    }
}

std::wstring Wide(const std::string& path)
{
    return std::filesystem::path(path).wstring();
}

TEST(WriteSettingsFile, ReplacesTheFileWithCrLfLines)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    EXPECT_EQ(SaveError(path), "");
    EXPECT_EQ(ReadBytes(path), NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

TEST(WriteSettingsFile, ReadOnlyFileCannotBeOpened)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(SaveError(path), "cannot open file for writing");
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(path), OldContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

TEST(WriteSettingsFile, FolderInTheFilesPlaceCannotBeOpened)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(SaveError(path), "cannot open file for writing");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

// Opens the file as another program would that reads it and lets no one
// delete or rename it meanwhile.
HANDLE Hold(const std::string& path)
{
    return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WriteSettingsFile, WaitsForAProgramHoldingTheFileBriefly)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    const HANDLE held = Hold(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(held);
    });

    const std::string error = SaveError(path);
    release.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadBytes(path), NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

TEST(WriteSettingsFile, GivesUpOnAProgramHoldingTheFileForLong)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    const HANDLE held = Hold(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const std::string error = SaveError(path);
    CloseHandle(held);
    EXPECT_EQ(error, "cannot open file for writing");
    EXPECT_EQ(ReadBytes(path), OldContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

} // namespace
