// What a save leaves beside the settings file on Windows: a temporary
// file that a killed save (its own or the elevated copy's) left goes at
// the next start, and only such a one; a replaced file is never open to
// more accounts, or for more, than the old one was.
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"

#include "TestFiles.h"
#include "WideFiles.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::wstring Sddl(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION what)
{
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what,
                                                              &text, nullptr))
        return L"?";
    const std::wstring sddl = text;
    LocalFree(text);
    return sddl;
}

// The file's access list, in the system's text form, and each account's
// grants in it.
struct AccessList {
    std::wstring sddl;
    std::vector<std::pair<std::wstring, ACCESS_MASK>> allowed, denied;
};

AccessList AccessOf(const std::wstring& path)
{
    AccessList list;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return list;
    list.sddl = Sddl(descriptor, DACL_SECURITY_INFORMATION);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* entry = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&entry)) ||
            (entry->AceFlags & INHERIT_ONLY_ACE))
            continue;
        // Allowed and denied entries share their layout.
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        wchar_t* sid = nullptr;
        if (!ConvertSidToStringSidW(&ace->SidStart, &sid))
            continue;
        const std::pair<std::wstring, ACCESS_MASK> grant{sid, ace->Mask};
        LocalFree(sid);
        if (entry->AceType == ACCESS_ALLOWED_ACE_TYPE)
            list.allowed.push_back(grant);
        else if (entry->AceType == ACCESS_DENIED_ACE_TYPE)
            list.denied.push_back(grant);
    }
    LocalFree(descriptor);
    return list;
}

// Whether the first list lets anyone do anything the second does not:
// a grant beyond the old ones, or a refusal dropped.
bool Wider(const AccessList& fresh, const AccessList& old)
{
    const auto covered = [](const std::pair<std::wstring, ACCESS_MASK>& grant,
                            const std::vector<std::pair<std::wstring, ACCESS_MASK>>& by) {
        ACCESS_MASK mask = 0;
        for (const auto& other : by)
            if (other.first == grant.first)
                mask |= other.second;
        return (grant.second & ~mask) == 0;
    };
    for (const auto& grant : fresh.allowed)
        if (!covered(grant, old.allowed))
            return true;
    for (const auto& refusal : old.denied)
        if (!covered(refusal, fresh.denied))
            return true;
    return false;
}

struct Protection {
    const char* label;
    // Set on the file before the save ($ME: this user); none: as the
    // folder gives it.
    const wchar_t* sddl;
};

std::wstring ThisUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return L"";
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    std::wstring user;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        user = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return user;
}

void PrintTo(const Protection& p, std::ostream* out)
{
    *out << p.label;
}

class Replaced : public testing::TestWithParam<Protection> {};

TEST_P(Replaced, IsNeverOpenToMoreThanTheOldFile)
{
    TestFolder folder;
    const std::string file = folder.File("SkarvaneEngine.info");
    WriteBytes(file, NativeText("Video\n{\n    AnisoFiltration 4\n}\n"));
    const std::wstring path = WideOf(file);
    if (GetParam().sddl) {
        std::wstring sddl = GetParam().sddl;
        for (std::size_t at; (at = sddl.find(L"$ME")) != std::wstring::npos;)
            sddl.replace(at, 3, ThisUser());
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
        ASSERT_TRUE(set);
    }
    const AccessList old = AccessOf(path);
    ASSERT_FALSE(old.sddl.empty());

    SettingsTree tree;
    tree.put("Video.AnisoFiltration", "16");
    ASSERT_NO_THROW(WriteSettingsFile(file, tree));
    ASSERT_NE(ReadBytes(file).find("AnisoFiltration 16"), std::string::npos);
    const AccessList fresh = AccessOf(path);
    RecordProperty("old", Utf8Of(old.sddl));
    RecordProperty("new", Utf8Of(fresh.sddl));
    EXPECT_FALSE(Wider(fresh, old)) << "old " << Utf8Of(old.sddl) << "\nnew "
                                    << Utf8Of(fresh.sddl);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Replaced,
    testing::Values(Protection{"AsTheFolderGivesIt", nullptr},
                    Protection{"UserAndReaders", L"D:P(A;;FA;;;$ME)(A;;FR;;;WD)"},
                    Protection{"UserAlone", L"D:P(A;;FA;;;$ME)(A;;FA;;;SY)"}),
    [](const testing::TestParamInfo<Protection>& info) { return info.param.label; });

// A temporary file of the save's name pattern, this user's: one a killed
// save left goes; one a running save holds, one of another pattern and a
// folder of that name stay. (One of another account's: below.)
TEST(LeftTemporaryFiles, GoAtTheNextStartUnlessASaveHoldsThem)
{
    TestFolder folder;
    const std::string file = folder.File("SkarvaneEngine.info");
    WriteBytes(file, "Video\r\n{\r\n}\r\n");
    const auto at = [&](const char* name) { return WideOf(folder.File(name)); };
    const std::wstring left = at(".SkarvaneEngine.info.00c0ffee12345678");
    const std::wstring held = at(".SkarvaneEngine.info.00c0ffee87654321");
    const std::wstring other = at(".SkarvaneEngine.info.notatempfile00");
    const std::wstring named = at(".SkarvaneEngine.info.00c0ffeeaaaaaaaa");
    for (const std::wstring& path : {left, held, other})
        ASSERT_TRUE(WriteWide(path, "part of a new text"));
    ASSERT_TRUE(CreateDirectoryW(named.c_str(), nullptr));
    // As a running save holds its temporary file until its rename.
    const HANDLE running = CreateFileW(held.c_str(), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    RecoverInterruptedSave(file);
    CloseHandle(running);
    EXPECT_EQ(GetFileAttributesW(left.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(held.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(named.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another account's file under the name a save's temporary file has,
// given by tests/desktops/with-wine-foreign-file in a folder of its own
// (Wine shows a file of another host user as another account's): the
// start leaves it.
TEST(LeftTemporaryFiles, OneOwnedByAnotherAccountStays)
{
    const char* given = std::getenv("SKARVANE_FOREIGN_FILE");
    if (!given)
        GTEST_SKIP() << "needs another account's file (tests/desktops/with-wine-foreign-file)";
    const std::wstring foreign = WideOf(given);
    const std::wstring folder = foreign.substr(0, foreign.find_last_of(L"\\/") + 1);
    const std::wstring temporary = folder + L".SkarvaneEngine.info.00c0ffee12345678";
    ASSERT_TRUE(MoveFileExW(foreign.c_str(), temporary.c_str(), 0));
    ASSERT_TRUE(WriteWide(folder + L"SkarvaneEngine.info", "Video\r\n{\r\n}\r\n"));

    RecoverInterruptedSave(Utf8Of(folder + L"SkarvaneEngine.info"));
    EXPECT_NE(GetFileAttributesW(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
    MoveFileExW(temporary.c_str(), foreign.c_str(), 0);
}

} // namespace
