#pragma once

#include "settings/FileBytes.h"

#include "settings/windows/Win32.h"

// Writes all of it at the offset, or fails with GetLastError() telling why
// (a write that takes nothing counts as a full disk).
bool WriteAllAt(HANDLE file, std::uint64_t offset, const char* data, std::size_t size);

// Takes the lock on the file's far byte (shared or not), waiting
// LockWaitMs at most: false when another program holds it longer.
bool LockHandle(HANDLE handle, bool shared);
void UnlockHandle(HANDLE handle);

// A file time in nanoseconds since 1970.
std::int64_t FileTimeNs(const FILETIME& time);

// An open file handle's bytes. It owns the handle and closes it.
// writable is false where it was opened to be read only.
class HandleBytes : public FileBytes {
public:
    explicit HandleBytes(HANDLE handle, bool writable = true)
        : m_handle(handle), m_writable(writable)
    {
    }
    ~HandleBytes() override;
    HandleBytes(const HandleBytes&) = delete;
    HandleBytes& operator=(const HandleBytes&) = delete;

    std::optional<std::uint64_t> Size() override;
    std::optional<Identity> Id() override;
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override;
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override;
    bool Resize(std::uint64_t size) override;
    bool Flush() override;
    Reservation Reserve(std::uint64_t size) override;
    std::optional<std::int64_t> LastChanged() override;
    bool Lock(LockKind kind) override;
    void Unlock() override;
    bool Writable() override { return m_writable; }
    unsigned long Error() const override { return m_error; }

private:
    bool Failed();

    HANDLE m_handle;
    bool m_writable;
    unsigned long m_error = 0;
};
