#include "settings/windows/HandleBytes.h"

#include "settings/BoundedWait.h"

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

std::optional<std::int64_t> HandleBytes::LastChanged()
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(m_handle, &information)) {
        Failed();
        return std::nullopt;
    }
    return FileTimeNs(information.ftLastWriteTime);
}

std::int64_t FileTimeNs(const FILETIME& time)
{
    // Hundreds of nanoseconds since 1601.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

bool HandleBytes::Lock(LockKind kind)
{
    return LockHandle(m_handle, kind == LockKind::Shared);
}

void HandleBytes::Unlock()
{
    UnlockHandle(m_handle);
}

// Never blocking: anyone who may read the file may lock it.
bool LockHandle(HANDLE handle, bool shared)
{
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    return bounded_wait::Retry(
        [&] {
            OVERLAPPED at = At(LockedByte);
            if (LockFileEx(handle, flags, 0, 1, 0, &at))
                return bounded_wait::Attempt::Done;
            // A file system that cannot lock: on without.
            return GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING
                       ? bounded_wait::Attempt::Busy
                       : bounded_wait::Attempt::Done;
        },
        LockWaitMs);
}

void UnlockHandle(HANDLE handle)
{
    OVERLAPPED at = At(LockedByte);
    UnlockFileEx(handle, 0, 1, 0, &at);
}


