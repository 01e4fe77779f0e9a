#include "settings/windows/InFolder.h"

#include "settings/windows/WidePaths.h"

#include <winternl.h>

#include <cstring>
#include <vector>

extern "C" NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES, PFILE_BASIC_INFORMATION);

namespace {

// A name inside the folder held open, as the native calls take it.
class Named {
public:
    Named(HANDLE folder, const std::wstring& name, PSECURITY_DESCRIPTOR security = nullptr)
        : m_name(name)
    {
        const USHORT bytes = static_cast<USHORT>(m_name.size() * sizeof(wchar_t));
        m_unicode = UNICODE_STRING{bytes, bytes, &m_name[0]};
        InitializeObjectAttributes(&m_attributes, &m_unicode, OBJ_CASE_INSENSITIVE, folder,
                                   security);
    }
    Named(const Named&) = delete;
    Named& operator=(const Named&) = delete;

    OBJECT_ATTRIBUTES* Get() { return &m_attributes; }

private:
    std::wstring m_name;
    UNICODE_STRING m_unicode;
    OBJECT_ATTRIBUTES m_attributes;
};

} // namespace

DWORD OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, Handle& opened,
                   PSECURITY_DESCRIPTOR security)
{
    Named named(folder, name, security);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, named.Get(), &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0)
        return RtlNtStatusToDosError(status);
    opened = Handle(handle);
    return 0;
}

DWORD EntryAttributes(HANDLE folder, const std::wstring& name)
{
    Named named(folder, name);
    FILE_BASIC_INFORMATION information{};
    return NtQueryAttributesFile(named.Get(), &information) < 0 ? INVALID_FILE_ATTRIBUTES
                                                                : information.FileAttributes;
}

DWORD RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace)
{
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, name.data(), nameBytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(
        file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    return status < 0 ? RtlNtStatusToDosError(status) : 0;
}

bool Discard(Handle& file)
{
    FILE_DISPOSITION_INFO dispose{TRUE};
    const bool removed =
        SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
    file.Close();
    return removed;
}

HANDLE HeldFolder::Get()
{
    if (m_tried)
        return m_handle ? m_handle.Get() : nullptr;
    m_tried = true;
    // A drive's root is named with its separator.
    const std::wstring path = m_path.size() == 2 && m_path[1] == L':' ? m_path + L"\\" : m_path;
    Handle folder(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (folder && GetFileInformationByHandle(folder.Get(), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        ReachedDirectly(folder.Get(), path))
        m_handle = std::move(folder);
    return m_handle ? m_handle.Get() : nullptr;
}
