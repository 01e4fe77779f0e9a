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

namespace {

const std::string OldContent = "Video\r\n{\r\n    AnisoFiltration 4\r\n}\r\n";
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n}\n";

struct Planted {
    const char* label;
    // What the copy's security is made, in the system's own notation;
    // empty: as the program made it.
    const wchar_t* security;
    SECURITY_INFORMATION parts;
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

class CopyOf : public testing::TestWithParam<Planted> {};

TEST_P(CopyOf, AppliedOnlyWhenTheUsersAlone)
{
    const Planted& planted = GetParam();
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    ASSERT_TRUE(WriteWide(WideOf(path), OldContent));
    const std::string copy = CutOffSave(path, NewText);
    ASSERT_NE(copy, "");
    const std::string mix = ReadWide(WideOf(path));
    ASSERT_NE(mix, OldContent);
    if (*planted.security) {
        const DWORD error = SetSecurity(WideOf(copy), planted.security, planted.parts);
        ASSERT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    }

    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_EQ(found.restored, planted.applied);
    EXPECT_EQ(ReadWide(WideOf(path)), planted.applied ? OldContent : mix);
    EXPECT_EQ(GetFileAttributesW(WideOf(copy).c_str()) != INVALID_FILE_ATTRIBUTES,
              !planted.applied)
        << "only an applied copy goes";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CopyOf,
    testing::Values(
        Planted{"TheUsersOwn", L"", 0, true},
        // The well-known "Users" group: every account of the machine.
        Planted{"OwnedByAnother", L"O:BU", OWNER_SECURITY_INFORMATION, false},
        Planted{"WritableByEveryone", L"D:P(A;;FA;;;{user})(A;;FA;;;SY)(A;;FRFW;;;WD)",
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, false},
        Planted{"DeletableByUsers", L"D:P(A;;FA;;;{user})(A;;FRSD;;;BU)",
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, false},
        Planted{"NoAccessList", L"D:NO_ACCESS_CONTROL",
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, false}),
    [](const testing::TestParamInfo<Planted>& info) { return info.param.label; });

} // namespace
