#include "settings/windows/FileSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

// The process's own user, as a SID in a buffer of its own.
std::vector<char> ThisUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!got)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    std::vector<char> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

bool IsAdministrators(PSID sid)
{
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whose access to a copy does not matter: the user, the system, the
// administrators (who may do anything anyway) and the owner's own rights.
bool Trusted(PSID sid, PSID user)
{
    return EqualSid(sid, user) || IsAdministrators(sid) ||
           IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

constexpr ACCESS_MASK ChangesTheFile = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                       FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                       GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// True when the process runs with administrator rights (elevated).
bool Elevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool got =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    CloseHandle(token);
    return got && elevation.TokenIsElevated != 0;
}

SecurityDescriptor DescriptorFromText(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return SecurityDescriptor(descriptor);
}

} // namespace

SecurityDescriptor ThisUserAnd(const std::wstring& otherEntries)
{
    std::vector<char> user = ThisUser();
    wchar_t* sid = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &sid))
        return nullptr;
    const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")" + otherEntries;
    LocalFree(sid);
    return DescriptorFromText(sddl);
}

SecurityDescriptor OnlyThisUserAndAdministrators()
{
    // The elevated account may be another than the player's (its password
    // typed at the prompt): the player's next start must find the copy the
    // administrators' alone, and be able to read it.
    if (Elevated())
        return DescriptorFromText(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)");
    return ThisUserAnd(L"(A;;FA;;;SY)(A;;FA;;;BA)");
}

bool CarrySecurityOver(const std::wstring& from, const std::wstring& to, DWORD& error)
{
    PSID owner = nullptr, group = nullptr, newOwner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR old = nullptr, fresh = nullptr;
    error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION,
                                  &owner, &group, &access, nullptr, &old);
    if (error != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor oldHeld(old);
    error = GetNamedSecurityInfoW(to.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                  &newOwner, nullptr, nullptr, nullptr, &fresh);
    if (error != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor freshHeld(fresh);

    // The access list keeps what it inherits from the folder (the same
    // folder) unless it was cut off from it. Set before the owner: once
    // the file is another's, this user may no longer change it.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(old, &control, &revision);
    {
        // Opened for its protection alone: no one's sharing stands in the way.
        const HANDLE file = CreateFileW(to.c_str(), READ_CONTROL | WRITE_DAC,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
        const bool taken = TakeAccessList(file, access, (control & SE_DACL_PROTECTED) != 0, error);
        CloseHandle(file);
        if (!taken)
            return false;
    }
    std::wstring name = to;
    // The group matters to POSIX-minded tools only: kept where allowed.
    if (group)
        SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr,
                              group, nullptr, nullptr);
    if (owner && newOwner && !EqualSid(owner, newOwner))
        error = SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner,
                                      nullptr, nullptr, nullptr);
    return error == ERROR_SUCCESS;
}

bool OwnedByThisUserAlone(HANDLE file)
{
    std::vector<char> user = ThisUser();
    if (user.empty())
        return false;
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor held(descriptor);
    if (!owner || !(EqualSid(owner, user.data()) || IsAdministrators(owner)))
        return false;
    // No access list at all lets everyone do everything.
    if (!access)
        return false;
    for (DWORD i = 0; i < access->AceCount; ++i) {
        ACE_HEADER* entry = nullptr;
        if (!GetAce(access, i, reinterpret_cast<void**>(&entry)))
            return false;
        if (entry->AceFlags & INHERIT_ONLY_ACE)
            continue;
        if (entry->AceType == ACCESS_DENIED_ACE_TYPE || entry->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue;
        // Grants of other kinds (callback, object) are not read here:
        // a copy with one is refused.
        if (entry->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = &allowed->SidStart;
        if ((allowed->Mask & ChangesTheFile) && !Trusted(sid, user.data()))
            return false;
    }
    return true;
}

bool OwnedByThisUserOrAdministrators(HANDLE file)
{
    std::vector<char> user = ThisUser();
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor held(descriptor);
    return owner && (EqualSid(owner, user.data()) || IsAdministrators(owner));
}
