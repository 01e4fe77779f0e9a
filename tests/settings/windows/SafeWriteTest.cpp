#include "settings/FileBytes.h"
#include "settings/SettingsFile.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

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

struct SaveReport {
    std::string message; // empty when saved
    unsigned long error = 0;
};

SaveReport Save(const std::string& path)
{
    try {
        WriteSettingsFile(path, SmallTree());
        return {};
    } catch (const SettingsWriteError& error) {
        return {error.message(), error.systemError()};
    }
}

std::string SaveError(const std::string& path)
{
    return Save(path).message;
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

struct FileCase {
    const char* name;
    // Sets the folder up and names the settings file.
    std::function<std::string(const TestFolder&)> make;
    const char* message; // empty: saved
    unsigned long error;
    const char* other = nullptr; // the file's second name
};

void PrintTo(const FileCase& param, std::ostream* out)
{
    *out << param.name;
}

class Files : public testing::TestWithParam<FileCase> {};

// Saved wherever the file allows, keeping what it is; refused otherwise,
// changing nothing.
TEST_P(Files, SavedWhereAllowedKeepingWhatTheFileIs)
{
    const FileCase& c = GetParam();
    TestFolder folder;
    const std::string path = c.make(folder);
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    const auto entries = FolderEntries(folder.Path());

    const SaveReport report = Save(path);
    const DWORD attributesAfter = GetFileAttributesW(Wide(path).c_str());
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(attributesAfter, attributes);
    const bool saved = std::string(c.message).empty();
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        EXPECT_EQ(ReadBytes(path), saved ? NewContent : OldContent);
    }
    if (c.other) {
        EXPECT_EQ(ReadBytes(folder.File(c.other)), saved ? NewContent : OldContent);
    }
    EXPECT_EQ(FolderEntries(folder.Path()), entries) << "no temporary file is left";
}

std::string WithOldFile(const TestFolder& f, DWORD attributes)
{
    const std::string path = f.File(SettingsFileName);
    WriteBytes(path, OldContent);
    SetFileAttributesW(Wide(path).c_str(), attributes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Files,
    testing::Values(
        FileCase{"ReadOnlyFile",
                 [](const TestFolder& f) { return WithOldFile(f, FILE_ATTRIBUTE_READONLY); },
                 "cannot open file for writing", ERROR_ACCESS_DENIED},
        // The replacement takes over the old file's attributes.
        FileCase{"HiddenFile",
                 [](const TestFolder& f) {
                     return WithOldFile(f, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
                 },
                 "", 0},
        FileCase{"HardLink",
                 [](const TestFolder& f) {
                     const std::string path = WithOldFile(f, FILE_ATTRIBUTE_ARCHIVE);
                     CreateHardLinkW(Wide(f.File("second.info")).c_str(), Wide(path).c_str(),
                                     nullptr);
                     return path;
                 },
                 "", 0, "second.info"},
        FileCase{"Folder",
                 [](const TestFolder& f) {
                     std::filesystem::create_directory(f.File(SettingsFileName));
                     return f.File(SettingsFileName);
                 },
                 "not a regular file", 0},
        FileCase{"NewFileInMissingFolder",
                 [](const TestFolder& f) { return f.File("missing/") + SettingsFileName; },
                 "cannot open file for writing", ERROR_PATH_NOT_FOUND}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Opens the file as another program would that reads it and lets no one
// write, delete or rename it meanwhile.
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

    const SaveReport report = Save(path);
    CloseHandle(held);
    EXPECT_EQ(report.message, "cannot open file for writing");
    EXPECT_EQ(report.error, static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadBytes(path), OldContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

// Another program (hold_file) with the file open for reading and
// writing but not for deleting, holding the save's lock too where asked,
// until this goes.
class HeldByAnotherProgram {
public:
    HeldByAnotherProgram(const std::string& path, bool locked)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childOut = nullptr, childIn = nullptr;
        if (!CreatePipe(&m_fromChild, &childOut, &inherit, 0) ||
            !CreatePipe(&childIn, &m_toChild, &inherit, 0))
            return;
        SetHandleInformation(m_fromChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_toChild, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childOut;
        std::wstring command = L"\"" + Wide(SKARVANE_HOLD_FILE) + L"\" \"" + Wide(path) + L"\"" +
                               (locked ? L" lock" : L"");
        const bool started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &m_holder);
        CloseHandle(childOut);
        CloseHandle(childIn);
        if (!started)
            return;
        char said[16] = {};
        DWORD got = 0;
        // Returns once the holder has the file (or has ended).
        ReadFile(m_fromChild, said, sizeof said - 1, &got, nullptr);
        m_holding = std::string(said, 4) == "held";
    }
    ~HeldByAnotherProgram()
    {
        CloseHandle(m_toChild); // the holder lets go
        if (m_holder.hProcess) {
            WaitForSingleObject(m_holder.hProcess, 30000);
            CloseHandle(m_holder.hProcess);
            CloseHandle(m_holder.hThread);
        }
        CloseHandle(m_fromChild);
    }
    bool Holding() const { return m_holding; }

private:
    HANDLE m_fromChild = nullptr;
    HANDLE m_toChild = nullptr;
    PROCESS_INFORMATION m_holder{};
    bool m_holding = false;
};

// Another process with the file open for reading and writing but not
// for deleting (an editor, the engine): the file cannot be replaced, it
// is written in place.
TEST(WriteSettingsFile, WritesInPlaceWhileAnotherProgramHoldsTheFile)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);

    SaveReport report;
    std::string content;
    {
        const HeldByAnotherProgram holder(path, false);
        ASSERT_TRUE(holder.Holding());
        report = Save(path);
        content = ReadBytes(path);
    }

    EXPECT_EQ(report.message, "");
    EXPECT_EQ(content, NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

// The same program holding the lock a save in place takes, as any program
// that may read the file can: the save waits a few seconds, then writes
// nothing and says the file is in use.
TEST(WriteSettingsFile, GivesUpOnAnotherProgramsLockAfterAFewSeconds)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    SaveReport report;
    const DWORD start = GetTickCount();
    DWORD took = 0;
    {
        const HeldByAnotherProgram holder(path, true);
        ASSERT_TRUE(holder.Holding());
        report = Save(path);
        took = GetTickCount() - start;
    }
    EXPECT_EQ(report.message, "file in use by another program");
    EXPECT_LT(took, static_cast<DWORD>(LockWaitMs + 20000));
    EXPECT_EQ(ReadBytes(path), OldContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

// Which file the name leads to, by its index on the volume.
unsigned long long FileIndex(const std::string& path)
{
    const HANDLE file = CreateFileW(Wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
           information.nFileIndexLow;
}

// A program that looks for the file while Save runs (the engine starting,
// a scanner) always finds it: the new file takes the old one's name in
// one step, with nothing in between.
TEST(WriteSettingsFile, TheNameIsNeverMissingWhileSaving)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    // A file system may give a later file the number of a removed one:
    // only the first save tells a replacement from a write in place.
    const unsigned long long before = FileIndex(path);
    ASSERT_EQ(SaveError(path), "");
    EXPECT_NE(FileIndex(path), before) << "replaced, not written in place";
    const std::wstring name = Wide(path);
    std::atomic<bool> saving{true};
    std::atomic<long> looks{0}, missing{0};
    std::thread watcher([&] {
        while (saving) {
            ++looks;
            if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
                ++missing;
        }
    });
    constexpr int Saves = 200;
    int saved = 0;
    for (int i = 0; i < Saves; ++i)
        saved += SaveError(path).empty() ? 1 : 0;
    saving = false;
    watcher.join();

    EXPECT_EQ(saved, Saves);
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(missing.load(), 0) << "missing in " << missing << " of " << looks << " looks";
    EXPECT_EQ(ReadBytes(path), NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
}

// Everyone's rights on a file, as the system reports them.
ACCESS_MASK EveryonesRights(const std::string& path)
{
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    ACCESS_MASK rights = 0;
    for (DWORD i = 0; access && i < access->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        if (GetAce(access, i, reinterpret_cast<void**>(&entry)) &&
            entry->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            IsWellKnownSid(&entry->SidStart, WinWorldSid))
            rights |= entry->Mask;
    }
    LocalFree(descriptor);
    return rights;
}

// Whom the file lets write it is the file's, not the new text's: a
// replacement keeps it (under Wine, as far as the file's mode can say).
TEST(WriteSettingsFile, ReplacementKeepsWhoMayWriteTheFile)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldContent);
    const unsigned long long before = FileIndex(path);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;CO)(A;;FRFW;;;WD)", SDDL_REVISION_1, &descriptor,
        nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL access = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted);
    std::wstring name = Wide(path);
    ASSERT_EQ(SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, access, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(descriptor);
    const ACCESS_MASK rights = EveryonesRights(path);
    ASSERT_TRUE(rights & FILE_WRITE_DATA) << std::hex << rights;

    EXPECT_EQ(SaveError(path), "");
    EXPECT_NE(FileIndex(path), before) << "replaced, not written in place";
    EXPECT_EQ(EveryonesRights(path), rights);
    EXPECT_EQ(ReadBytes(path), NewContent);
}

} // namespace
