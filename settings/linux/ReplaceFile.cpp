#include "settings/ReplaceFile.h"

#include "settings/InPlaceWrite.h"
#include "settings/RetiredCopies.h"
#include "settings/SystemFiles.h"
#include "settings/linux/Copies.h"
#include "settings/linux/FdBytes.h"
#include "settings/linux/HeldFolder.h"
#include "settings/linux/PathParts.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The temporary file: removed again unless it has been renamed into place.
class TempFile {
public:
    explicit TempFile(int folder) : m_folder(folder) {}
    ~TempFile()
    {
        if (m_held >= 0)
            close(m_held);
        if (m_fd >= 0)
            close(m_fd);
        if (!m_name.empty())
            unlinkat(m_folder, m_name.c_str(), 0);
    }

    // Created exclusively beside the file it will replace, hidden by its
    // leading dot. The kernel applies the umask and a default ACL to the
    // mode, just as for a file opened for writing the usual way. Where the
    // file's name is too long to add to, a short name of its own.
    bool Create(const std::string& name, mode_t mode)
    {
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
        std::string prefix = "." + name + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = prefix;
            for (int i = 0; i < 6; ++i)
                candidate += letters[pick(device)];
            m_fd = openat(m_folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0) {
                m_name = candidate;
                // Held while the save runs, through its rename: a start
                // removes only one that a killed save left.
                flock(m_fd, LOCK_EX | LOCK_NB);
                m_held = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
                return true;
            }
            if (errno == ENAMETOOLONG && prefix != ".")
                prefix = ".";
            else if (errno != EEXIST)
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

    // Removes the file now, keeping errno as it was.
    void Discard()
    {
        const int error = errno;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        if (!m_name.empty())
            unlinkat(m_folder, m_name.c_str(), 0);
        m_name.clear();
        errno = error;
    }

    void Keep() { m_name.clear(); }

private:
    int m_folder;
    int m_fd = -1;
    int m_held = -1; // keeps the lock once m_fd is closed
    std::string m_name;
};

// Gives the new file the old one's extended attributes, ACLs among them.
bool CopyExtendedAttributes(int from, int to)
{
    ssize_t length = flistxattr(from, nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP;
    if (length == 0)
        return true;
    std::vector<char> names(static_cast<std::size_t>(length));
    length = flistxattr(from, names.data(), names.size());
    if (length < 0)
        return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
        const char* name = names.data() + at;
        at += std::string(name).size() + 1;
        const ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// Makes the new file what the old one is: its owner and group, which
// only root may give away, its permission bits and extended attributes.
// False when any of it cannot be kept. Owner first: changing it clears
// set-id bits.
bool TakeOverWhatTheFileIs(int temp, int old, const struct stat& status)
{
    if ((status.st_uid != geteuid() || status.st_gid != getegid()) &&
        fchown(temp, status.st_uid, status.st_gid) != 0)
        return false;
    if (fchmod(temp, status.st_mode & 07777) != 0 || !CopyExtendedAttributes(old, temp))
        return false;
    // The system may drop a set-group-ID bit without an error.
    struct stat now;
    return fstat(temp, &now) == 0 && now.st_uid == status.st_uid &&
           now.st_gid == status.st_gid && (now.st_mode & 07777) == (status.st_mode & 07777);
}

WriteResult Failed(WriteOutcome outcome)
{
    return {outcome, static_cast<unsigned long>(errno)};
}

enum class Safely { Replaced, Failed, Impossible };

// The temporary file, written, flushed and renamed over the old file.
// Impossible, with nothing left behind, when it cannot be made or put in
// place, or would not be what the old file is; Failed when writing it
// failed (errno tells why).
Safely ReplaceSafely(const HeldFolder& folder, const std::string& path, const std::string& text,
                     int old, const struct stat* status)
{
    const std::string name = NameOf(path);
    TempFile temp(folder.Fd());
    // An existing file's content must not be readable by others for a
    // moment before its permission bits are taken over. A new file gets
    // the usual mode: the kernel applies the umask and a default ACL.
    if (!temp.Create(name, status ? 0600 : 0666))
        return Safely::Impossible;
    if (status && !TakeOverWhatTheFileIs(temp.Fd(), old, *status))
        return Safely::Impossible;
    if (!WriteAllAt(temp.Fd(), 0, text.data(), text.size()) || fsync(temp.Fd()) != 0 || !temp.Close()) {
        temp.Discard();
        return Safely::Failed;
    }
    // Refused in a sticky folder for someone else's file, for a file
    // mounted over (a container's bind mount), across file systems ...
    if (renameat(folder.Fd(), temp.Name().c_str(), folder.Fd(), name.c_str()) != 0)
        return Safely::Impossible;
    temp.Keep();
    // The rename itself made durable; the file has been replaced by now.
    SyncHeldFolder(folder.Fd());
    return Safely::Replaced;
}

// What a safe replacement leaves to report; nothing when it could not be
// made, and the file is to be written in place instead.
std::optional<WriteResult> Reported(Safely outcome)
{
    switch (outcome) {
    case Safely::Replaced:
        return WriteResult{WriteOutcome::Written};
    case Safely::Failed:
        return Failed(WriteOutcome::WriteFailed);
    case Safely::Impossible:
        break;
    }
    return std::nullopt;
}

// A new file is only ever made whole beside and renamed into place: a
// folder that cannot take the temporary file cannot take the file either.
WriteResult CreateNewFile(const HeldFolder& folder, const std::string& path, const std::string& text)
{
    if (const auto reported = Reported(ReplaceSafely(folder, path, text, -1, nullptr)))
        return *reported;
    return Failed(WriteOutcome::CannotOpen);
}

// A replacement made: copies of earlier cut-off saves of the file go,
// through the folder held, never through its path looked up anew (a
// link put there meanwhile would lead to another file's copies).
WriteResult RetiringCopies(const HeldFolder& folder, const std::string& path, WriteResult result)
{
    if (result.outcome == WriteOutcome::Written)
        RetireCopies(path, *CopiesInFolder(path, folder.Fd()));
    return result;
}

} // namespace

WriteResult ReplaceFileContents(const std::string& requested, const std::string& text)
{
    std::string path = requested;
    unsigned long error = 0;
    if (!system_files::ResolvePath(path, error))
        return {WriteOutcome::CannotOpen, error};

    // The path is free of links now, and stays so: a link put at the
    // name or on the way since (another user's, in a shared folder) is
    // not followed.
    const HeldFolder folder(FolderOf(path));
    if (folder.Fd() < 0)
        return Failed(WriteOutcome::CannotOpen);
    const std::string name = NameOf(path);
    struct stat named;
    if (fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return RetiringCopies(folder, path, CreateNewFile(folder, path, text));
        return Failed(WriteOutcome::CannotOpen);
    }
    if (!S_ISREG(named.st_mode))
        return {WriteOutcome::NotAFile};

    // Opening the file for writing changes nothing yet, and it asks the
    // file's own permission: a rename in a writable folder would replace
    // a file the user may not write. Without blocking, in case the name
    // has just been given to a FIFO. Reading it too, for its copy, where
    // it is written in place.
    const int flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(folder.Fd(), name.c_str(), O_RDWR | flags);
    const bool readable = fd >= 0;
    if (!readable && errno == EACCES)
        fd = openat(folder.Fd(), name.c_str(), O_WRONLY | flags);
    if (fd < 0)
        return errno == ENXIO || errno == EISDIR ? WriteResult{WriteOutcome::NotAFile}
                                                   : Failed(WriteOutcome::CannotOpen);
    FdBytes file(fd);
    struct stat status;
    if (fstat(fd, &status) != 0)
        return Failed(WriteOutcome::CannotOpen);
    if (!S_ISREG(status.st_mode))
        return {WriteOutcome::NotAFile};

    // A replacement would leave the file's other names with the old
    // content.
    if (status.st_nlink == 1) {
        if (const auto reported = Reported(ReplaceSafely(folder, path, text, fd, &status)))
            return RetiringCopies(folder, path, *reported);
    }
    // Written in place only where its old bytes can be kept meanwhile.
    if (!readable)
        return {WriteOutcome::CannotOpen, static_cast<unsigned long>(EACCES)};
    return WriteInPlace(file, path, text, *CopiesInFolder(path, folder.Fd()));
}
