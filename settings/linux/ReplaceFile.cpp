#include "settings/ReplaceFile.h"

#include <cerrno>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadLink(const std::string& path, std::string& target)
{
    std::vector<char> buffer(256);
    while (true) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows symbolic links to the file they lead to, so that file is
// replaced and the link stays a link. A link to a missing file leads to
// where that file would be created, as opening it for writing would.
bool FollowLinks(std::string& path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string target;
        if (!ReadLink(path, target) || target.empty())
            return false;
        // A relative link is relative to the folder that holds it.
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return false;
}

// The temporary file: removed again unless it has been renamed into place.
class TempFile {
public:
    ~TempFile()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (!m_name.empty())
            unlink(m_name.c_str());
    }

    // Created exclusively beside the file it will replace, hidden by its
    // leading dot. The kernel applies the umask and a default ACL to the
    // mode, just as for a file opened for writing the usual way.
    bool Create(const std::string& folder, const std::string& name, mode_t mode)
    {
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = folder + "/." + name + ".";
            for (int i = 0; i < 6; ++i)
                candidate += letters[pick(device)];
            m_fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0) {
                m_name = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int Fd() const { return m_fd; }
    const std::string& Name() const { return m_name; }

    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

    void Keep() { m_name.clear(); }

private:
    int m_fd = -1;
    std::string m_name;
};

bool WriteAll(int fd, const std::string& text)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Takes over the old file's owner, where allowed, and its permission
// bits. Owner first: changing it clears set-id bits.
bool TakeOverAttributes(int fd, const struct stat& old)
{
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
            fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not ours to give away: the file keeps our owner, as when
            // another user's editor saves it.
        }
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Makes the rename itself durable. The file has been replaced by now, and
// some file systems refuse to sync a folder, so a failure here is not one
// of the save.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

ReplaceOutcome ReplaceFileContents(const std::string& requested, const std::string& text)
{
    std::string path = requested;
    if (!FollowLinks(path))
        return ReplaceOutcome::CannotOpen;

    struct stat old;
    const bool exists = stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return ReplaceOutcome::CannotOpen;
    // A rename into a writable folder would replace a file we may not
    // write, so its own permission is asked for the effective user.
    if (exists && (!S_ISREG(old.st_mode) ||
                   faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
        return ReplaceOutcome::CannotOpen;

    const std::string folder = FolderOf(path);
    TempFile temp;
    // An existing file's content must not be readable by others for a
    // moment before its permission bits are taken over.
    if (!temp.Create(folder, NameOf(path), exists ? 0600 : 0666))
        return ReplaceOutcome::CannotOpen;
    if (exists && !TakeOverAttributes(temp.Fd(), old))
        return ReplaceOutcome::WriteFailed;
    if (!WriteAll(temp.Fd(), text) || fsync(temp.Fd()) != 0 || !temp.Close())
        return ReplaceOutcome::WriteFailed;
    if (rename(temp.Name().c_str(), path.c_str()) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR
                   ? ReplaceOutcome::CannotOpen
                   : ReplaceOutcome::WriteFailed;
    temp.Keep();
    SyncFolder(folder);
    return ReplaceOutcome::Replaced;
}
