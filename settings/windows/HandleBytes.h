#pragma once

#include "settings/FileBytes.h"

#include "settings/windows/Win32.h"

// Writes all of it at the offset, or fails with GetLastError() telling why
// (a write that takes nothing counts as a full disk).
bool WriteAllAt(HANDLE file, std::uint64_t offset, const char* data, std::size_t size);

// An open file handle's bytes. It owns the handle and closes it.
class HandleBytes : public FileBytes {
public:
    explicit HandleBytes(HANDLE handle) : m_handle(handle) {}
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
    void Lock() override;
    void Unlock() override;
    unsigned long Error() const override { return m_error; }

private:
    bool Failed();

    HANDLE m_handle;
    unsigned long m_error = 0;
};
