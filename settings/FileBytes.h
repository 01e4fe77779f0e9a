#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// An open file's bytes, as the operating system gives them: what writing
// the settings file in place, and putting it back, needs of a file. Each
// system has its own (linux/, windows/); tests put failing ones in its
// place.
class FileBytes {
public:
    virtual ~FileBytes() = default;

    // Which file this is on its disk, whatever name it was opened by.
    struct Identity {
        std::uint64_t volume = 0;
        std::uint64_t index = 0;
        bool operator==(const Identity& other) const
        {
            return volume == other.volume && index == other.index;
        }
        bool operator!=(const Identity& other) const { return !(*this == other); }
    };

    enum class Reservation {
        Reserved,    // the disk holds the space: writing that much cannot run out of it
        Unsupported, // the file system cannot say in advance
        Refused      // no space, over a quota or a size limit: Error() tells which
    };

    virtual std::optional<std::uint64_t> Size() = 0;
    virtual std::optional<Identity> Id() = 0;
    // When its content last changed, in nanoseconds since 1970 (UTC), as
    // the clock of SaveClockNow() counts; none when the system cannot say.
    virtual std::optional<std::int64_t> LastChanged() = 0;
    // The smallest piece, aligned in the file, that a write cut off
    // anyhow leaves whole: a kill stops a write between pages, a power
    // cut or a full disk between blocks, and no disk tears a sector.
    virtual std::uint64_t WholePiece() const { return 512; }
    // Reads up to size bytes at the offset; got is short only at the end.
    virtual bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) = 0;
    // Writes all of it at the offset, or fails.
    virtual bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
    // Cuts the file to the size, or lengthens it.
    virtual bool Resize(std::uint64_t size) = 0;
    // Puts what has been written on the disk itself.
    virtual bool Flush() = 0;
    // Claims the disk space for a file of this size without changing the
    // file.
    virtual Reservation Reserve(std::uint64_t size) = 0;
    // Waits until no other program writes or recovers the file in place
    // (Exclusive), or, to read it, until none writes it (Shared), and keeps
    // them out until Unlock(). Waits a few seconds at most: false when
    // another program holds the file longer. Where the file system cannot
    // lock, goes on without.
    enum class LockKind { Exclusive, Shared };
    virtual bool Lock(LockKind kind = LockKind::Exclusive) = 0;
    virtual void Unlock() = 0;
    // False when the file was opened to be read only: this user may not
    // write it.
    virtual bool Writable() { return true; }
    // The system's error code of the last call that failed (errno on
    // Linux, GetLastError() on Windows).
    virtual unsigned long Error() const = 0;
};

// The file locked for as long as this lives, if Held().
class HeldLock {
public:
    explicit HeldLock(FileBytes& file,
                      FileBytes::LockKind kind = FileBytes::LockKind::Exclusive)
        : m_file(file), m_held(file.Lock(kind))
    {
    }
    ~HeldLock()
    {
        if (m_held)
            m_file.Unlock();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Held() const { return m_held; }

private:
    FileBytes& m_file;
    bool m_held;
};

// How long a save or a start waits for another program to let go of the
// file, in milliseconds.
constexpr int LockWaitMs = 3000;

// The clock a file's LastChanged() is told in: nanoseconds since 1970.
std::int64_t SaveClockNow();
