#include "settings/windows/InFolder.h"

#include <winternl.h>

#include <cstring>
#include <vector>

extern "C" NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES, PFILE_BASIC_INFORMATION);

namespace {

// A name inside the folder held open, as the native calls take it.
class Named {
public:
    Named(HANDLE folder, const std::wstring& name) : m_name(name)
    {
        const USHORT bytes = static_cast<USHORT>(m_name.size() * sizeof(wchar_t));
        m_unicode = UNICODE_STRING{bytes, bytes, &m_name[0]};
        InitializeObjectAttributes(&m_attributes, &m_unicode, OBJ_CASE_INSENSITIVE, folder,
                                   nullptr);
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
                   ULONG disposition, ULONG options, Handle& opened)
{
    Named named(folder, name);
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
