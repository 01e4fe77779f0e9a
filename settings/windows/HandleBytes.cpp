#include "settings/windows/HandleBytes.h"

#include <algorithm>

namespace {

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

constexpr std::size_t MostAtOnce = std::size_t{1} << 30;

// Far past any real end: a lock there keeps out only other lockers,
// never a program reading or writing the content.
constexpr std::uint64_t LockedByte = std::uint64_t{1} << 62;

} // namespace

HandleBytes::~HandleBytes()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
}

bool HandleBytes::Failed()
{
    m_error = GetLastError();
    return false;
}

std::optional<std::uint64_t> HandleBytes::Size()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size)) {
        Failed();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileBytes::Identity> HandleBytes::Id()
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(m_handle, &information)) {
        Failed();
        return std::nullopt;
    }
    return Identity{information.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                        information.nFileIndexLow};
}

bool HandleBytes::ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        OVERLAPPED at = At(offset + got);
        DWORD read = 0;
        if (!ReadFile(m_handle, buffer + got, static_cast<DWORD>(std::min(size - got, MostAtOnce)),
                      &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return Failed();
        }
        if (read == 0)
            break;
        got += read;
    }
    return true;
}

bool WriteAllAt(HANDLE file, std::uint64_t offset, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        OVERLAPPED at = At(offset + done);
        DWORD written = 0;
        if (!WriteFile(file, data + done, static_cast<DWORD>(std::min(size - done, MostAtOnce)),
                       &written, &at))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

bool HandleBytes::WriteAt(std::uint64_t offset, const char* data, std::size_t size)
{
    return WriteAllAt(m_handle, offset, data, size) || Failed();
}

bool HandleBytes::Resize(std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &end, sizeof end) || Failed();
}

bool HandleBytes::Flush()
{
    return FlushFileBuffers(m_handle) || Failed();
}

// The file's allocation grows to the size; its end of file stays. An
// allocation below the end of file would cut the file, so it only grows.
FileBytes::Reservation HandleBytes::Reserve(std::uint64_t size)
{
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(m_handle, FileStandardInfo, &standard, sizeof standard) &&
        static_cast<std::uint64_t>(standard.AllocationSize.QuadPart) >= size)
        return Reservation::Reserved;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(m_handle, FileAllocationInfo, &allocation, sizeof allocation))
        return Reservation::Reserved;
    Failed();
    switch (m_error) {
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return Reservation::Unsupported;
    default:
        return Reservation::Refused;
    }
}

void HandleBytes::Lock()
{
    OVERLAPPED at = At(LockedByte);
    LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
}

void HandleBytes::Unlock()
{
    OVERLAPPED at = At(LockedByte);
    UnlockFileEx(m_handle, 0, 1, 0, &at);
}
