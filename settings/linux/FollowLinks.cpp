#include "settings/linux/FollowLinks.h"

#include "settings/linux/PathParts.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// The names of a path, empty ones and all.
std::deque<std::string> Names(const std::string& path)
{
    std::deque<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

// The kernel's fs.protected_symlinks rule, which it cannot apply to links
// the program follows itself: in a sticky folder that anyone may write
// (/tmp), a link is followed only when it is the user's own or the
// folder owner's. Otherwise anyone could make root's Save write a file
// of root's choosing.
bool MayFollow(const std::string& link, const struct stat& status)
{
    if (status.st_uid == geteuid())
        return true;
    struct stat folder;
    if (stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == status.st_uid;
}

} // namespace

bool FollowLinks(std::string& path)
{
    std::deque<std::string> left = Names(path);
    std::string walked; // free of links; empty for the root
    if (path.empty() || path.front() != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return false;
        walked = here[1] ? here : "";
    }
    for (int hops = 0; !left.empty();) {
        const std::string name = left.front();
        left.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            walked.erase(std::min(walked.size(), walked.find_last_of('/')));
            continue;
        }
        const std::string next = walked + "/" + name;
        struct stat status;
        if (lstat(next.c_str(), &status) != 0) {
            const bool missing = errno == ENOENT;
            path = next;
            for (const std::string& rest : left)
                path += "/" + rest;
            return missing;
        }
        if (!S_ISLNK(status.st_mode)) {
            walked = next;
            continue;
        }
        if (++hops > 40) {
            errno = ELOOP;
            return false;
        }
        if (!MayFollow(next, status)) {
            errno = EACCES;
            return false;
        }
        std::string target;
        if (!ReadLink(next, target))
            return false;
        if (target.empty()) {
            errno = ENOENT;
            return false;
        }
        // A relative link is relative to the folder that holds it.
        if (target.front() == '/')
            walked.clear();
        const std::deque<std::string> names = Names(target);
        left.insert(left.begin(), names.begin(), names.end());
    }
    path = walked.empty() ? "/" : walked;
    return true;
}
