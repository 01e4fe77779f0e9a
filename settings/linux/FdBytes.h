#pragma once

#include "settings/FileBytes.h"

#include <string>

#include <sys/stat.h>

// Writes all of it at the offset, or fails with errno telling why (a
// write that takes nothing counts as a full disk).
bool WriteAllAt(int fd, std::uint64_t offset, const char* data, std::size_t size);

// The identity of the file system the open file is on.
std::uint64_t VolumeOf(int fd, const struct stat& status);

// Takes the file's flock (shared or not), waiting LockWaitMs at most:
// false when another program holds it longer.
bool LockFd(int fd, bool shared);

// An open file descriptor's bytes. It owns the descriptor and closes it.
class FdBytes : public FileBytes {
public:
    explicit FdBytes(int fd) : m_fd(fd) {}
    ~FdBytes() override;
    FdBytes(const FdBytes&) = delete;
    FdBytes& operator=(const FdBytes&) = delete;

    int Fd() const { return m_fd; }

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
    bool Writable() override;
    unsigned long Error() const override { return m_error; }

private:
    bool Failed();

    int m_fd;
    unsigned long m_error = 0;
};
