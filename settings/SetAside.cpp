// A copy the player is told of leaves its place for a name of its own.
#include "settings/SetAside.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

std::string KeptName(const std::string& place, int attempt)
{
    return place + ".kept" + (attempt == 1 ? "" : "-" + std::to_string(attempt));
}

// The copy's bytes in a new file at the first free name of
// "<place>.kept", "<place>.kept-2" ...; the name, or empty when none
// could be made.
std::string CopiedAside(CopyStore& copies, const std::string& place, FileBytes& copy)
{
    std::unique_ptr<FileBytes> aside;
    std::string name;
    for (int attempt = 1; attempt <= 20 && !aside; ++attempt) {
        name = KeptName(place, attempt);
        unsigned long error = 0;
        aside = copies.Create(name, error);
    }
    if (!aside)
        return std::string();
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0;;) {
        std::size_t got = 0;
        if (!copy.ReadAt(at, buffer.data(), buffer.size(), got) ||
            (got > 0 && !aside->WriteAt(at, buffer.data(), got)))
            break;
        if (got == 0) {
            if (aside->Flush())
                return name;
            break;
        }
        at += got;
    }
    aside.reset();
    copies.Remove(name);
    return std::string();
}

// A name no one can have taken in advance.
std::string UnforeseenKeptName(const std::string& place)
{
    std::random_device random;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    return place + ".kept-" + suffix;
}

// Where there is no room for the copy made aside (a full drive), the
// copy itself is renamed: left at its place, a later start would take
// it for a cut-off save again, and apply it. Where another account took
// every numbered name beside the file first, a name of chance.
std::string RenamedAside(CopyStore& copies, const std::string& place)
{
    for (int attempt = 1; attempt <= 25; ++attempt) {
        const std::string name =
            attempt <= 20 ? KeptName(place, attempt) : UnforeseenKeptName(place);
        if (copies.Rename(place, name))
            return name;
    }
    return place;
}

} // namespace

std::string SetAside(CopyStore& copies, const std::string& place, std::unique_ptr<FileBytes> copy)
{
    const std::string name = CopiedAside(copies, place, *copy);
    copy.reset();
    if (name.empty())
        return RenamedAside(copies, place);
    copies.Remove(place);
    return name;
}
