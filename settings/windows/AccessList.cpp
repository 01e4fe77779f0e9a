#include "settings/windows/AccessList.h"

#include "settings/windows/FileSecurity.h"

#include <aclapi.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Every right the mask grants on a file, generic ones spelt out.
ACCESS_MASK FileRights(ACCESS_MASK mask)
{
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

// What the list grants (or refuses) each account on the file itself.
struct Entries {
    std::vector<std::pair<PSID, ACCESS_MASK>> allowed, denied;
    bool unread = false; // a grant of a kind not read here
};

Entries EntriesOf(PACL list)
{
    Entries entries;
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        ACE_HEADER* entry = nullptr;
        if (!GetAce(list, i, reinterpret_cast<void**>(&entry))) {
            entries.unread = true;
            continue;
        }
        if (entry->AceFlags & INHERIT_ONLY_ACE)
            continue;
        // Allowed and denied entries share their layout.
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (entry->AceType == ACCESS_ALLOWED_ACE_TYPE)
            entries.allowed.emplace_back(&ace->SidStart, FileRights(ace->Mask));
        else if (entry->AceType == ACCESS_DENIED_ACE_TYPE)
            entries.denied.emplace_back(&ace->SidStart, FileRights(ace->Mask));
        else if (entry->AceType != SYSTEM_AUDIT_ACE_TYPE)
            entries.unread = true;
    }
    return entries;
}

// Whether every right of the entry is among those `by` has for its account.
bool Covered(const std::pair<PSID, ACCESS_MASK>& entry,
             const std::vector<std::pair<PSID, ACCESS_MASK>>& by)
{
    ACCESS_MASK rights = 0;
    for (const auto& other : by)
        if (EqualSid(other.first, entry.first))
            rights |= other.second;
    return (entry.second & ~rights) == 0;
}

} // namespace

bool WiderThan(PACL fresh, PACL old)
{
    if (!fresh)
        return old != nullptr;
    const Entries now = EntriesOf(fresh), before = EntriesOf(old);
    if (now.unread)
        return true;
    for (const auto& grant : now.allowed)
        if (!Covered(grant, before.allowed))
            return true;
    for (const auto& refusal : before.denied)
        if (!Covered(refusal, now.denied))
            return true;
    return false;
}

bool KeepNoWiderThan(HANDLE file, PACL old, DWORD& error)
{
    // No list at all lets everyone do everything: nothing is wider.
    if (!old)
        return true;
    for (int attempt = 0;; ++attempt) {
        PACL fresh = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        error = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &fresh, nullptr, &descriptor);
        if (error != ERROR_SUCCESS)
            return false;
        const SecurityDescriptor held(descriptor);
        if (!WiderThan(fresh, old))
            return true;
        if (attempt > 0) {
            error = ERROR_ACCESS_DENIED;
            return false;
        }
        error = SetSecurityInfo(file, SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, old, nullptr);
        if (error != ERROR_SUCCESS)
            return false;
    }
}

bool TakeAccessList(HANDLE file, PACL access, bool isProtected, DWORD& error)
{
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &current, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor held(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // Already the same (inherited alike from the same folder): setting it
    // again changes nothing on Windows, and on Wine maps it to other mode
    // bits than the file's.
    if (access && current && ((control & SE_DACL_PROTECTED) != 0) == isProtected &&
        access->AclSize == current->AclSize &&
        std::memcmp(access, current, access->AclSize) == 0)
        return true;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, access, nullptr);
    return error == ERROR_SUCCESS && KeepNoWiderThan(file, access, error);
}
