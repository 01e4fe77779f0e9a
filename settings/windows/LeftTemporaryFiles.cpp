/*
 * Clears out temporary files that a cut-off save left in a folder. The listing by path only
 * proposes names; each match is then opened relative to the caller's folder handle and judged
 * through its own handle before Discard removes it. An entry that fails a check or cannot be
 * opened is skipped without a report.
 */
#include "settings/windows/LeftTemporaryFiles.h"

#include "settings/windows/FileSecurity.h"
#include "settings/windows/InFolder.h"

#include <cwctype>

namespace {

// The length is compared first, so the prefix comparison never reads past the entry. For the name
// "a.ini" the prefix ".a.ini." has 7 characters and the entry must have 23. Case is ignored in the
// prefix, but the digits must be lowercase, as TempFile writes them.
bool IsTemporaryName(const std::wstring& entry, const std::wstring& name)
{
    const std::wstring prefix = L"." + name + L".";
    if (entry.size() != prefix.size() + 16 ||
        CompareStringOrdinal(entry.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::iswxdigit(entry[i]) || std::iswupper(entry[i]))
            return false;
    return true;
}

} // namespace

void RemoveLeftTemporaryFilesIn(HANDLE folder, const std::wstring& folderPath,
                                const std::wstring& name)
{
    const std::wstring pattern =
        folderPath + (!folderPath.empty() && folderPath.back() == L'\\' ? L"" : L"\\") + L"." +
        name + L".*";
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring found = entry.cFileName;
        if (!IsTemporaryName(found, name))
            continue;
        // The entry's own attributes, a link's included (where the system
        // can tell them from the folder's handle; Wine cannot).
        const DWORD attributes = EntryAttributes(folder, found);
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
            continue;
        // Shared with no one: a save still running holds its temporary
        // file until its rename, and this open fails then.
        Handle file;
        if (OpenInFolder(folder, found, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                         FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, file) != 0)
            continue;
        BY_HANDLE_FILE_INFORMATION information{};
        // Checked again on the open handle, because the entry may have changed since the listing
        // or its attributes may have been unreadable. A file with a second hard link is kept.
        if (GetFileInformationByHandle(file.Get(), &information) &&
            !(information.dwFileAttributes &
              (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
            information.nNumberOfLinks == 1 && GetFileType(file.Get()) == FILE_TYPE_DISK &&
            OwnedByThisUserOrAdministrators(file.Get()))
            Discard(file);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}
