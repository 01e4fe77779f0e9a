/*
 * Replaces a file in a folder held open by its handle: a new temporary file is written beside it
 * and renamed over the name. LookAtFile comes first; it refuses what a rename could not faithfully
 * replace and records the old file's attributes and access list in a FoundFile. WriteByRename puts
 * that record on the temporary file, fills it and renames it. Written from LookAtFile means only
 * that the save may go on.
 */
#include "settings/windows/ElevatedWrite.h"

#include "settings/windows/FileSecurity.h"
#include "settings/windows/HandleBytes.h"
#include "settings/windows/InFolder.h"
#include "settings/windows/TempFile.h"
#include "settings/windows/WidePaths.h"

#include <aclapi.h>

namespace {

// A drive's root already ends in a backslash: "C:\" and "a" give "C:\a", as "C:\games" and "a"
// give "C:\games\a".
std::wstring Inside(const std::wstring& folderPath, const std::wstring& name)
{
    return folderPath + (!folderPath.empty() && folderPath.back() == L'\\' ? L"" : L"\\") + name;
}

// A temporary name beside the file, new in the folder.
std::wstring TemporaryName(const std::wstring& name, int attempt)
{
    // The shift leaves the low eight bits of the tick count clear, so attempts 0 to 100 give
    // different names even within one tick.
    const unsigned long long unique =
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ (GetTickCount64() << 8) ^
        static_cast<unsigned>(attempt);
    std::wstring suffix(16, L'0');
    for (int i = 0; i < 16; ++i)
        suffix[i] = L"0123456789abcdef"[(unique >> (60 - 4 * i)) & 0xF];
    return L"." + name + L"." + suffix;
}

// The old file's attributes and permissions, on the new one before it
// takes the name; false with GetLastError() telling why.
bool TakeOver(HANDLE temp, const FoundFile& found)
{
    if (!found.exists)
        return true;
    // Zero would mean "leave the attributes alone" to the system; the times left at zero in the
    // structure are likewise not changed.
    if (found.attributes != 0) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = found.attributes;
        if (!SetFileInformationByHandle(temp, FileBasicInfo, &basic, sizeof basic))
            return false;
    }
    DWORD error = 0;
    TakeAccessList(temp, static_cast<PACL>(found.dacl), found.daclProtected, error);
    // The caller reads GetLastError() for whichever step failed, while TakeAccessList reports
    // through its argument.
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

// Replacing a file that is held open can also fail with access denied, so a lasting refusal is
// retried too until the attempts run out.
bool Busy(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        error == ERROR_ACCESS_DENIED;
}

} // namespace

ElevatedStatus LookAtFile(HANDLE folder, const std::wstring& folderPath, const std::wstring& name,
                          FoundFile& found, DWORD& error)
{
    found = FoundFile();
    Handle file;
    error = OpenInFolder(folder, name, READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                         FILE_OPEN_REPARSE_POINT, file);
    // No old file is no obstacle: exists stays false, and TakeOver then leaves the new file as it
    // was created.
    if (error == ERROR_FILE_NOT_FOUND) {
        error = 0;
        return ElevatedStatus::Written;
    }
    if (error)
        return ElevatedStatus::CannotOpen;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.Get(), &information)) {
        error = GetLastError();
        return ElevatedStatus::CannotOpen;
    }
    // Wine opens a link of the host's file system as what it leads to;
    // the entry's own attributes and the path it was reached by tell.
    const DWORD entry = EntryAttributes(folder, name);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (entry != INVALID_FILE_ATTRIBUTES && (entry & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !ReachedDirectly(file.Get(), Inside(folderPath, name)))
        return ElevatedStatus::FileIsALink;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(file.Get()) != FILE_TYPE_DISK)
        return ElevatedStatus::NotAFile;
    // A rename replaces one name only; the file's other names would keep the old content.
    if (information.nNumberOfLinks > 1)
        return ElevatedStatus::FileHasOtherNames;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        error = ERROR_ACCESS_DENIED;
        return ElevatedStatus::CannotOpen;
    }
    found.exists = true;
    found.attributes = information.dwFileAttributes &
        (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetSecurityInfo(file.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return ElevatedStatus::CannotOpen;
    // The list points into the descriptor's memory, so the descriptor is kept in the record until
    // WriteByRename has used it.
    found.security.reset(descriptor, [](void* memory) { LocalFree(memory); });
    found.dacl = dacl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    found.daclProtected = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        (control & SE_DACL_PROTECTED);
    return ElevatedStatus::Written;
}

ElevatedStatus WriteByRename(HANDLE folder, const std::wstring& folderPath,
                             const std::wstring& name, const std::string& content,
                             const FoundFile& found, DWORD& error)
{
    Handle temp;
    std::wstring tempName;
    for (int attempt = 0;; ++attempt) {
        tempName = TemporaryName(name, attempt);
        // FILE_CREATE fails on a name already taken, so an existing file is never opened; the next
        // attempt tries another name. Sharing nothing keeps others out while it is written, and
        // DELETE is what the rename needs.
        error =
            OpenInFolder(folder, tempName,
                         GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                         0, FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, temp);
        if (!error)
            break;
        if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || attempt >= 100)
            return ElevatedStatus::CannotOpen;
    }
    // Made where the folder lies now, and nowhere else.
    if (!ReachedDirectly(temp.Get(), Inside(folderPath, tempName))) {
        Discard(temp);
        return ElevatedStatus::FolderIsALink;
    }
    // The access list goes on before the content, and the flush comes before the rename, so the
    // name never passes to a file still unwritten. The first failure stops the chain, and its
    // error is read before Discard can change it.
    if (!TakeOver(temp.Get(), found) ||
        !WriteAllAt(temp.Get(), 0, content.data(), content.size()) ||
        !FlushFileBuffers(temp.Get())) {
        error = GetLastError();
        Discard(temp);
        return ElevatedStatus::WriteFailed;
    }
    // Another program (a scanner, the engine reading its settings) may
    // hold the old file for a moment: waited for about a second.
    for (int attempt = 0;; ++attempt) {
        error = RenameInFolder(temp.Get(), folder, name);
        if (!error)
            return ElevatedStatus::Written;
        // Attempts 0 to 20 make 21 tries with 20 pauses of 50 ms between them.
        if (!Busy(error) || attempt >= 20)
            break;
        Sleep(50);
    }
    Discard(temp);
    return ElevatedStatus::CannotOpen;
}
