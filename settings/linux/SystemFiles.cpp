#include "settings/SystemFiles.h"

#include "settings/linux/Copies.h"
#include "settings/linux/FdBytes.h"
#include "settings/linux/FollowLinks.h"
#include "settings/linux/HeldFolder.h"
#include "settings/linux/PathParts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user's own folder for state that outlives a run, as the XDG base
// directories define it; empty when there is none.
std::string StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/skarvane-configurator";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/state/skarvane-configurator";
}

// Makes the folders down to this one that are missing, for this user only.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return true;
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT || !MakeFolders(FolderOf(folder)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The name ReplaceFile's temporary file has: the prefix and six letters
// or digits.
bool IsTemporaryName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Every copy and mark is made, opened, renamed and removed relative to a
// folder held open: the file's own, reached without following a link
// (held since the save looked at the file), and the user's state folder.
// A link put in place of either folder since leads nowhere.
class LinuxCopies : public CopyStore {
public:
    LinuxCopies(const std::string& file, std::unique_ptr<HeldFolder> beside)
        : m_file(file), m_beside(std::move(beside))
    {
        m_places.push_back(file + ".before-save");
        m_state = StateFolder();
        if (!m_state.empty())
            m_places.push_back(m_state + "/" + SharedCopyName(file, NameOf(file)));
    }
    ~LinuxCopies() override
    {
        if (m_stateFd >= 0)
            close(m_stateFd);
    }

    std::vector<std::string> Places() const override { return m_places; }

    std::vector<std::string> MarkPlaces(const FileBytes::Identity& identity) const override
    {
        std::vector<std::string> places;
        for (int number = 1; !m_state.empty() && number <= MarksPerFile; ++number)
            places.push_back(m_state + "/" + MarkName(identity, number));
        return places;
    }

    std::unique_ptr<CopyStore> CopiesOfName(const std::string& path) const override
    {
        return system_files::CopiesOf(path);
    }

    std::unique_ptr<FileBytes> OpenFile(bool& there) override
    {
        there = true;
        const int folder = m_beside ? m_beside->Fd() : -1;
        if (folder < 0) {
            const int error = m_beside ? m_beside->Error() : ENOENT;
            there = error != ENOENT && error != ENOTDIR;
            return nullptr;
        }
        // Opening a device may have effects of its own: only a plain file
        // is opened, and what was opened is looked at again.
        const std::string name = NameOf(m_file);
        struct stat named;
        if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            there = errno != ENOENT && errno != ENOTDIR;
            return nullptr;
        }
        if (!S_ISREG(named.st_mode)) {
            there = S_ISLNK(named.st_mode);
            return nullptr;
        }
        const int flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
        int fd = openat(folder, name.c_str(), O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY))
            fd = openat(folder, name.c_str(), O_RDONLY | flags);
        if (fd < 0)
            return nullptr;
        auto file = std::make_unique<FdBytes>(fd);
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            return nullptr;
        return file;
    }

    std::unique_ptr<FileBytes> Create(const std::string& place, unsigned long& error) override
    {
        const int folder = FolderOfPlace(place, true);
        const int fd = folder < 0 ? -1
                                  : openat(folder, NameOf(place).c_str(),
                                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = static_cast<unsigned long>(errno);
            return nullptr;
        }
        // Held while this save lives (the system lets go when it dies), so
        // no other configurator, starting or saving meanwhile, applies or
        // retires the copy of a save that is still writing. Someone who
        // opened it in the moment before had found an unfinished copy,
        // which is theirs to remove.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = static_cast<unsigned long>(errno);
            close(fd);
            return nullptr;
        }
        // Its name must outlive a power cut as its content does.
        SyncHeldFolder(folder);
        return std::make_unique<FdBytes>(fd);
    }

    // Only a plain file of this user's, which no one else may have
    // written: in a shared folder another user could plant one. Held
    // until it is let go, as a save holds the copy it makes.
    std::unique_ptr<FileBytes> Open(const std::string& place) override
    {
        const int folder = FolderOfPlace(place, false);
        // For writing too where it may be: a start stamps the copy it
        // applies.
        const auto open = [&](int access) {
            return openat(folder, NameOf(place).c_str(),
                          access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        };
        int fd = folder < 0 ? -1 : open(O_RDWR);
        if (fd < 0 && folder >= 0 && errno == EACCES)
            fd = open(O_RDONLY);
        if (fd < 0)
            return nullptr;
        auto copy = std::make_unique<FdBytes>(fd);
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
            (status.st_mode & 022) != 0)
            return nullptr;
        // A save that is still running holds its copy.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            return nullptr;
        return copy;
    }

    // Gone for good: a power cut must not bring a retired copy back.
    void Remove(const std::string& place) override
    {
        const int folder = FolderOfPlace(place, false);
        if (folder >= 0 && unlinkat(folder, NameOf(place).c_str(), 0) == 0)
            SyncHeldFolder(folder);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        const int folder = FolderOfPlace(from, false);
        if (folder < 0 || folder != FolderOfPlace(to, false) ||
            renameat2(folder, NameOf(from).c_str(), folder, NameOf(to).c_str(),
                      RENAME_NOREPLACE) != 0)
            return false;
        SyncHeldFolder(folder);
        return true;
    }

private:
    // The held folder a place is in; -1 when it is in neither.
    int FolderOfPlace(const std::string& place, bool create)
    {
        const std::string folder = FolderOf(place);
        if (folder == FolderOf(m_file))
            return m_beside ? m_beside->Fd() : -1;
        if (m_state.empty() || folder != m_state)
            return -1;
        if (m_stateFd < 0) {
            // The user's own: a link on its way is the user's choice.
            m_stateFd = open(m_state.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_stateFd < 0 && errno == ENOENT && create && MakeFolders(m_state))
                m_stateFd = open(m_state.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            // Only a folder of the user's that not everyone may write.
            struct stat status;
            if (m_stateFd >= 0 &&
                (fstat(m_stateFd, &status) != 0 || status.st_uid != geteuid() ||
                 (status.st_mode & 002) != 0)) {
                close(m_stateFd);
                m_stateFd = -1;
                errno = EACCES;
            }
        }
        return m_stateFd;
    }

    std::string m_file;
    std::unique_ptr<HeldFolder> m_beside;
    std::vector<std::string> m_places;
    std::string m_state;
    int m_stateFd = -1;
};

} // namespace

namespace system_files {

bool ResolvePath(std::string& path, unsigned long& error)
{
    // The same file reached by another route gets the same name.
    if (!FollowLinks(path)) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    return true;
}

void RemoveLeftTemporaryFiles(const std::string& path)
{
    const HeldFolder folder(FolderOf(path));
    const int listing = folder.Fd() < 0 ? -1
                                        : openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            close(listing);
        return;
    }
    const std::string prefix = "." + NameOf(path) + ".";
    bool removed = false;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, prefix))
            continue;
        const int fd = openat(folder.Fd(), name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        // A save still running holds its temporary file.
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            status.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0)
            removed = unlinkat(folder.Fd(), name.c_str(), 0) == 0 || removed;
        close(fd);
    }
    closedir(entries);
    if (removed)
        SyncHeldFolder(folder.Fd());
}

std::unique_ptr<CopyStore> CopiesOf(const std::string& path)
{
    return std::make_unique<LinuxCopies>(path, std::make_unique<HeldFolder>(FolderOf(path)));
}

} // namespace system_files

std::unique_ptr<CopyStore> CopiesInFolder(const std::string& path, int folder)
{
    return std::make_unique<LinuxCopies>(path, std::make_unique<HeldFolder>(folder));
}
