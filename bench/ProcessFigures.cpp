/*
 * Reads a process's memory and CPU figures from Linux's /proc, and notes when its first child
 * ends. LookFor opens a pidfd for the child, and once that is set further calls do nothing. The
 * caller polls the pidfd and hands the result to Ended.
 */
#include "bench/ProcessFigures.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

long FieldKb(const std::string& path, const char* field)
{
    std::ifstream file(path);
    std::string line;
    const std::size_t length = std::strlen(field);
    long total = -1;
    while (std::getline(file, line)) {
        // The colon must follow at once, so a field that merely begins with the name is not
        // counted. The first match lifts the total from -1 to 0 before adding.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            total = (total < 0 ? 0 : total) + std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return total;
}

// schedstat's first number: nanoseconds on the CPU.
double CpuMilliseconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* const folder = opendir(tasks.c_str());
    if (!folder)
        return -1;
    unsigned long long total = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream file(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ran = 0;
        // A thread that has ended since the listing adds nothing.
        if (file >> ran)
            total += ran;
    }
    closedir(folder);
    return static_cast<double>(total) / 1e6;
}

void FirstChild::LookFor(pid_t parent)
{
    if (pidfd >= 0)
        return;
    const std::string list =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::ifstream children(list);
    long child = 0;
    // If the open fails, pidfd stays -1 and the next call tries again.
    if (children >> child)
        pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(child), 0));
}

void FirstChild::Ended(const pollfd& ready)
{
    // Only the first report sets the time; later ones would move it.
    if (pidfd >= 0 && !ended && (ready.revents & (POLLIN | POLLHUP | POLLERR))) {
        ended = true;
        end = std::chrono::steady_clock::now();
    }
}
