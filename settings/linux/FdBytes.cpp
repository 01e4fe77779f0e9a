#include "settings/linux/FdBytes.h"

#include "settings/BoundedWait.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

FdBytes::~FdBytes()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FdBytes::Failed()
{
    m_error = static_cast<unsigned long>(errno);
    return false;
}

std::optional<std::uint64_t> FdBytes::Size()
{
    struct stat status;
    if (fstat(m_fd, &status) != 0) {
        Failed();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// The file system's own identity (from its UUID on ext4, btrfs, xfs ...),
// which a disk keeps when it comes back under another device number (a
// USB disk enumerated in another order, a loop image attached anew); the
// device number where the file system gives none.
std::uint64_t VolumeOf(int fd, const struct stat& status)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0) {
        std::uint32_t halves[2];
        static_assert(sizeof halves == sizeof fs.f_fsid, "two 32-bit halves");
        std::memcpy(halves, &fs.f_fsid, sizeof halves);
        const std::uint64_t fsid = (std::uint64_t{halves[0]} << 32) | halves[1];
        if (fsid != 0)
            return fsid;
    }
    return static_cast<std::uint64_t>(status.st_dev);
}

std::optional<FileBytes::Identity> FdBytes::Id()
{
    struct stat status;
    if (fstat(m_fd, &status) != 0) {
        Failed();
        return std::nullopt;
    }
    return Identity{VolumeOf(m_fd, status), static_cast<std::uint64_t>(status.st_ino)};
}

bool FdBytes::ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = pread(m_fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed();
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAllAt(int fd, std::uint64_t offset, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FdBytes::WriteAt(std::uint64_t offset, const char* data, std::size_t size)
{
    return WriteAllAt(m_fd, offset, data, size) || Failed();
}

bool FdBytes::Resize(std::uint64_t size)
{
    return ftruncate(m_fd, static_cast<off_t>(size)) == 0 || Failed();
}

bool FdBytes::Flush()
{
    return fsync(m_fd) == 0 || Failed();
}

// The blocks are allocated past the file's end, its length unchanged.
FileBytes::Reservation FdBytes::Reserve(std::uint64_t size)
{
    if (size == 0)
        return Reservation::Reserved;
    int result;
    do
        result = fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Reservation::Reserved;
    Failed();
    // ext2, some network and FUSE file systems cannot allocate ahead.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
        return Reservation::Unsupported;
    return Reservation::Refused;
}

std::optional<std::int64_t> FdBytes::LastChanged()
{
    struct stat status;
    if (fstat(m_fd, &status) != 0) {
        Failed();
        return std::nullopt;
    }
    // The status change time: another program may set the modification
    // time to any moment (utimes, touch -d, cp -p), never this one, which
    // every write moves on too.
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 +
           status.st_ctim.tv_nsec;
}

// flock, not fcntl locks: those belong to the process, so another
// descriptor of the same file closed anywhere in it would drop them.
// Never blocking: anyone who may read the file may hold its lock.
bool FdBytes::Lock(LockKind kind)
{
    return LockFd(m_fd, kind == LockKind::Shared);
}

bool LockFd(int fd, bool shared)
{
    const int operation = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return bounded_wait::Retry(
        [&] {
            int result;
            do
                result = flock(fd, operation);
            while (result != 0 && errno == EINTR);
            // A file system that cannot lock: on without.
            return result == 0 || errno != EWOULDBLOCK ? bounded_wait::Attempt::Done
                                                       : bounded_wait::Attempt::Busy;
        },
        LockWaitMs);
}

void FdBytes::Unlock()
{
    flock(m_fd, LOCK_UN);
}

bool FdBytes::Writable()
{
    const int flags = fcntl(m_fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}
