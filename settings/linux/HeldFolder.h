#pragma once

#include <algorithm>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The file's folder, held open, and reached one folder at a time without
// following a link: the path has none once resolved, so one found now
// was put there since, by someone who may write a folder on the way.
class HeldFolder {
public:
    // A folder held already, by a handle of its own.
    explicit HeldFolder(int held)
        : m_fd(fcntl(held, F_DUPFD_CLOEXEC, 0)), m_error(m_fd < 0 ? errno : 0)
    {
    }
    explicit HeldFolder(const std::string& folder)
        : m_fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
        for (std::size_t at = 1; m_fd >= 0 && at < folder.size();) {
            const std::size_t slash = std::min(folder.find('/', at), folder.size());
            const std::string name = folder.substr(at, slash - at);
            at = slash + 1;
            if (name.empty())
                continue;
            const int next = openat(m_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            close(m_fd);
            m_fd = next;
            errno = error;
        }
        if (m_fd < 0)
            m_error = errno;
    }
    ~HeldFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int Fd() const { return m_fd; }
    // Why it could not be held: the system's error (ENOENT: a folder on
    // the way is missing).
    int Error() const { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};

// Makes a name just made or removed in the held folder durable. Some
// file systems refuse to sync a folder: that is no failure of the
// caller's.
inline void SyncHeldFolder(int folder)
{
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
