// A copy of the settings file that another account could have written is
// never applied at the start: its "old" bytes would be that account's
// choice. Another account's copy, and one that others may write, stay
// where they are and the file is left alone; the user's own is applied.
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"

#include "TestFiles.h"
#include "WideFiles.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>

namespace {

const std::string OldContent = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\n";
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n}\n";

enum class Plant {
    Nothing,         // the user's own copy, as the program made it
    AnotherAccount,  // the copy's bytes in a file another account owns
    WritableByOthers // the copy, but everyone may write it
};

struct Planted {
    const char* label;
    Plant plant;
    bool applied;
};

void PrintTo(const Planted& planted, std::ostream* out)
{
    *out << planted.label;
}

// This process's user, in the security descriptor language.
std::wstring ThisUser()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    char user[512];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
    const std::wstring text = sid ? sid : L"";
    LocalFree(sid);
    return text;
}

// The security descriptor language's text made the file's; "{user}"
// stands for this user.
DWORD SetSecurity(const std::wstring& path, std::wstring sddl, SECURITY_INFORMATION parts)
{
    const auto user = sddl.find(L"{user}");
    if (user != std::wstring::npos)
        sddl.replace(user, 6, ThisUser());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PSID owner = nullptr;
    PACL access = nullptr;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted);
    std::wstring name = path;
    const DWORD error =
        SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, parts, owner, nullptr, access, nullptr);
    LocalFree(descriptor);
    return error;
}

// Another account's file, given by tests/desktops/with-wine-foreign-file;
// the settings file goes beside it. Empty without one.
std::wstring ForeignFile()
{
    const char* file = std::getenv("SKARVANE_FOREIGN_FILE");
    return file ? WideOf(file) : std::wstring();
}

// The copy's bytes moved into another account's file, which then takes
// the copy's place, keeping its owner.
bool GiveAway(const std::string& copy)
{
    const std::wstring foreign = ForeignFile();
    return WriteWide(foreign, ReadWide(WideOf(copy))) &&
           MoveFileExW(foreign.c_str(), WideOf(copy).c_str(), MOVEFILE_REPLACE_EXISTING);
}

class CopyOf : public testing::TestWithParam<Planted> {};

TEST_P(CopyOf, AppliedOnlyWhenTheUsersAlone)
{
    const Planted& planted = GetParam();
    if (planted.plant == Plant::AnotherAccount && ForeignFile().empty())
        GTEST_SKIP() << "needs another account's file (tests/desktops/with-wine-foreign-file)";
    TestFolder own;
    std::wstring folder = WideOf(own.Path());
    if (planted.plant == Plant::AnotherAccount)
        folder = ForeignFile().substr(0, ForeignFile().find_last_of(L"\\"));
    const std::wstring path = folder + L"\\SkarvaneEngine.info";
    ASSERT_TRUE(WriteWide(path, OldContent));
    const std::string copy = CutOffSave(Utf8Of(path), NewText);
    ASSERT_NE(copy, "");
    const std::string mix = ReadWide(path);
    ASSERT_NE(mix, OldContent);
    if (planted.plant == Plant::AnotherAccount) {
        ASSERT_TRUE(GiveAway(copy));
    }
    if (planted.plant == Plant::WritableByOthers) {
        // Wine keeps only what the file's mode holds: everyone's write is.
        ASSERT_EQ(SetSecurity(WideOf(copy), L"D:P(A;;FA;;;{user})(A;;FA;;;SY)(A;;FRFW;;;WD)",
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }

    const InterruptedSave found = RecoverInterruptedSave(Utf8Of(path));
    EXPECT_EQ(found.restored, planted.applied);
    EXPECT_EQ(ReadWide(path), planted.applied ? OldContent : mix);
    EXPECT_EQ(GetFileAttributesW(WideOf(copy).c_str()) != INVALID_FILE_ATTRIBUTES,
              !planted.applied)
        << "only an applied copy goes";
    DeleteFileW(WideOf(copy).c_str());
    DeleteFileW(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CopyOf,
    testing::Values(Planted{"TheUsersOwn", Plant::Nothing, true},
                    Planted{"OwnedByAnotherAccount", Plant::AnotherAccount, false},
                    Planted{"WritableByOthers", Plant::WritableByOthers, false}),
    [](const testing::TestParamInfo<Planted>& info) { return info.param.label; });

} // namespace
