// Two volumes cloned from one disk: the same serial number, and the same
// file index for the file in each. A good save of one never retires the
// copy that the other's cut-off save left for its next start.
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"

#include "WideFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const std::string OldContent = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\n";
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n}\n";

// The engine's folder on the drive, its file with a second name (so
// that Save writes it in place); the file's index on the volume.
unsigned long long MakeEngineFolder(const std::string& drive)
{
    CreateDirectoryW(WideOf(drive + "\\engine").c_str(), nullptr);
    const std::wstring file = WideOf(drive + "\\engine\\SkarvaneEngine.info");
    WriteWide(file, OldContent);
    CreateHardLinkW(WideOf(drive + "\\engine\\second.info").c_str(), file.c_str(), nullptr);
    const HANDLE opened = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(opened, &information);
    CloseHandle(opened);
    return (static_cast<unsigned long long>(information.dwVolumeSerialNumber) << 32) ^
           (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) ^
           information.nFileIndexLow;
}

TEST(TwinDrives, AGoodSaveOnOneKeepsTheOthersCopy)
{
    const char* drives = std::getenv("SKARVANE_TWIN_DRIVES");
    if (!drives)
        GTEST_SKIP() << "needs two drives of its own (tests/desktops/with-wine-twin-drives)";
    const std::string first = std::string(drives).substr(0, 2);
    const std::string second = std::string(drives).substr(3, 2);
    ASSERT_EQ(MakeEngineFolder(first), MakeEngineFolder(second)) << "the files look alike";
    const std::string cut = first + "\\engine\\SkarvaneEngine.info";
    ASSERT_NE(CutOffSave(cut, NewText), "");

    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "8");
    ASSERT_NO_THROW(WriteSettingsFile(second + "\\engine\\second.info", tree));

    EXPECT_TRUE(RecoverInterruptedSave(cut).restored);
    EXPECT_EQ(ReadWide(WideOf(cut)), OldContent);
}

} // namespace
