#include "settings/PlainFile.h"

#include "settings/linux/FdBytes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose files are the kernel's own: reading one may block
// (/proc/kmsg, a tracing pipe), never end or have effects.
bool IsPseudoFileSystem(const struct statfs& fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x1cd1:     // devpts
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x62656570: // configfs
    case 0xde5e81e4: // efivarfs
    case 0x6165676c: // pstore
    case 0xcafe4a11: // bpf
    case 0x42494e4d: // binfmt_misc
    case 0x65735543: // fusectl
    case 0x19800202: // mqueue
    case 0x6e736673: // nsfs
    case 0x67596969: // rpc_pipefs
        return true;
    default:
        return false;
    }
}

} // namespace

struct PlainFile::Handle {
    int fd = -1;
    std::optional<std::uint64_t> size;

    ~Handle()
    {
        if (fd >= 0)
            close(fd);
    }
};

PlainFile::PlainFile() : m_handle(std::make_unique<Handle>()) {}
PlainFile::~PlainFile() = default;

PlainFile::Status PlainFile::Open(const std::string& path, bool hold)
{
    // The name is looked at first, so nothing but a plain file is ever
    // opened (opening a device may have effects of its own) ...
    struct stat named;
    if (stat(path.c_str(), &named) != 0)
        return Status::CannotOpen;
    if (!S_ISREG(named.st_mode))
        return Status::NotPlain;
    struct statfs fs;
    if (statfs(path.c_str(), &fs) == 0 && IsPseudoFileSystem(fs))
        return Status::PseudoFileSystem;

    // ... and then what was opened, as the name may have been given to a
    // FIFO meanwhile; without blocking, such an open returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO || errno == EISDIR ? Status::NotPlain : Status::CannotOpen;
    m_handle->fd = fd;
    struct stat opened;
    if (fstat(fd, &opened) != 0)
        return Status::CannotOpen;
    if (!S_ISREG(opened.st_mode))
        return Status::NotPlain;
    if (fstatfs(fd, &fs) == 0 && IsPseudoFileSystem(fs))
        return Status::PseudoFileSystem;
    if (hold && !LockFd(fd, true))
        return Status::Busy;
    // The size once no save in place changes it.
    if (fstat(fd, &opened) != 0)
        return Status::CannotOpen;
    m_handle->size = static_cast<std::uint64_t>(opened.st_size);
    return Status::Opened;
}

std::optional<std::uint64_t> PlainFile::Size() const { return m_handle->size; }

bool PlainFile::Read(char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    if (m_handle->fd < 0)
        return false;
    while (got < size) {
        const ssize_t n = read(m_handle->fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}
