// The engine's folder named outside the ANSI code page: in Chinese, in
// Cyrillic (on a Western Windows) and with a character beyond the Basic
// Multilingual Plane. The program saves there as in any folder, and a
// save cut off in place there is undone at the next start.
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"

#include "TestFiles.h"
#include "WideFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const std::string OldContent = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\n";
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n}\n";
const std::string NewContent = "Video\r\n{\r\n    AnisoFiltration 16\r\n}\r\n";

struct Name {
    const char* label;
    const wchar_t* folder;
};

void PrintTo(const Name& name, std::ostream* out)
{
    *out << name.label;
}

// The program works in its current folder, by the file's bare name.
class InFolder : public testing::TestWithParam<Name> {
protected:
    void SetUp() override
    {
        m_folder = WideOf(m_base.Path()) + L"\\" + GetParam().folder;
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        wchar_t current[MAX_PATH * 4];
        m_previous.assign(current, GetCurrentDirectoryW(MAX_PATH * 4, current));
        ASSERT_TRUE(SetCurrentDirectoryW(m_folder.c_str()));
        ASSERT_TRUE(WriteWide(File(), OldContent));
    }
    void TearDown() override { SetCurrentDirectoryW(m_previous.c_str()); }

    std::wstring File(const wchar_t* name = L"SkarvaneEngine.info") const
    {
        return m_folder + L"\\" + name;
    }

    TestFolder m_base;
    std::wstring m_folder, m_previous;
};

TEST_P(InFolder, SaveCutOffInPlaceIsUndoneAtTheNextStart)
{
    const std::string copy = CutOffSave(SettingsFileName, NewText);
    ASSERT_NE(copy, "") << "the copy went elsewhere or was not written";
    const std::string mix = ReadWide(File());
    ASSERT_NE(mix, OldContent);
    ASSERT_NE(mix, NewContent);

    const InterruptedSave found = RecoverInterruptedSave(SettingsFileName);
    EXPECT_TRUE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadWide(File()), OldContent);
    EXPECT_EQ(GetFileAttributesW(WideOf(copy).c_str()), INVALID_FILE_ATTRIBUTES) << copy;
}

// The file marked read-only holds a cut-off mix: a start without the
// right to write it leaves the copy where it is and says so; the start
// after the right is back puts the old text back.
TEST_P(InFolder, ACopyTheUserMayNotApplyWaitsForTheRights)
{
    const std::string copy = CutOffSave(SettingsFileName, NewText);
    ASSERT_NE(copy, "");
    const std::string mix = ReadWide(File());
    const DWORD attributes = GetFileAttributesW(File().c_str());
    ASSERT_TRUE(SetFileAttributesW(File().c_str(), attributes | FILE_ATTRIBUTE_READONLY));
    const HANDLE writer = CreateFileW(File().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
        SetFileAttributesW(File().c_str(), attributes);
        GTEST_SKIP() << "a file marked read-only opens for writing here (Wine as the host's "
                        "root): settings_without_rights runs this as an unprivileged user";
    }

    const InterruptedSave withoutRights = RecoverInterruptedSave(SettingsFileName);
    EXPECT_FALSE(withoutRights.restored);
    EXPECT_EQ(withoutRights.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(withoutRights.copiesNeedingRights.size(), 1u);
    EXPECT_EQ(ReadWide(File()), mix);
    EXPECT_NE(GetFileAttributesW(WideOf(copy).c_str()), INVALID_FILE_ATTRIBUTES) << "the copy stays";

    ASSERT_TRUE(SetFileAttributesW(File().c_str(), attributes));
    EXPECT_TRUE(RecoverInterruptedSave(SettingsFileName).restored);
    EXPECT_EQ(ReadWide(File()), OldContent);
}

// In place through a second name, then by a replacement.
TEST_P(InFolder, SavesUnderEveryName)
{
    ASSERT_TRUE(CreateHardLinkW(File(L"second.info").c_str(), File().c_str(), nullptr));
    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    EXPECT_NO_THROW(WriteSettingsFile(SettingsFileName, tree));
    EXPECT_EQ(ReadWide(File()), NewContent);
    EXPECT_EQ(ReadWide(File(L"second.info")), NewContent);

    ASSERT_TRUE(DeleteFileW(File(L"second.info").c_str()));
    tree.put("Video.AnisoFiltration", "8");
    EXPECT_NO_THROW(WriteSettingsFile(SettingsFileName, tree));
    EXPECT_NE(ReadWide(File()).find("AnisoFiltration 8"), std::string::npos);
    std::vector<std::wstring> entries;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(m_folder)))
        entries.push_back(entry.path().filename().wstring());
    EXPECT_EQ(entries, std::vector<std::wstring>{L"SkarvaneEngine.info"});
}

INSTANTIATE_TEST_SUITE_P(Named, InFolder,
                         testing::Values(Name{"Chinese", L"\u6e38\u620f"},
                                         Name{"Cyrillic", L"\u0418\u0433\u0440\u044b"},
                                         Name{"BeyondTheBmp", L"\U0001F3AE"}),
                         [](const testing::TestParamInfo<Name>& info) { return info.param.label; });

} // namespace
