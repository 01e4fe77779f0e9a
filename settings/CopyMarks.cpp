/*
 * Writes, finds and removes small files that each hold a fixed first line and one path. A save
 * takes hold of a mark before it writes the settings file, and removes it or leaves it behind
 * depending on how the write ends. Reading is strict, so a mark cut off while being written counts
 * as naming nothing.
 */
#include "settings/CopyMarks.h"

namespace {

const std::string Magic = "Skarvane Configurator: saved in place through\n";

} // namespace

std::optional<std::string> NamedPath(FileBytes& mark)
{
    const auto size = mark.Size();
    // At least one byte must follow the fixed line, and the upper limit bounds what is read into
    // memory.
    if (!size || *size <= Magic.size() || *size > (1u << 16))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(*size), '\0');
    std::size_t got = 0;
    if (!mark.ReadAt(0, &text[0], text.size(), got) || got != text.size() ||
        text.compare(0, Magic.size(), Magic) != 0 || text.back() != '\n')
        return std::nullopt;
    const std::string path = text.substr(Magic.size(), text.size() - Magic.size() - 1);
    // The length is given because the set holds a NUL, at which a plain literal would end.
    if (path.empty() || path.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return std::nullopt;
    return path;
}

void HeldMark::Remove(CopyStore& copies)
{
    if (!mark)
        return;
    mark.reset();
    copies.Remove(place);
}

HeldMark MarkSaveThrough(const FileBytes::Identity& identity, const std::string& filePath,
                         CopyStore& copies)
{
    // A mark that already names this path is reused with made left false, so a save that fails and
    // undoes its write leaves it in place.
    const auto places = copies.MarkPlaces(identity);
    for (const std::string& place : places) {
        std::unique_ptr<FileBytes> mark = copies.Open(place);
        if (mark && NamedPath(*mark) == filePath)
            return {place, std::move(mark)};
    }
    const std::string text = Magic + filePath + "\n";
    for (const std::string& place : places) {
        unsigned long error = 0;
        std::unique_ptr<FileBytes> mark = copies.Create(place, error);
        if (!mark)
            continue;
        // Flushed before it is returned, so the mark is on disk before the save starts to write
        // the file.
        if (mark->WriteAt(0, text.data(), text.size()) && mark->Flush())
            return {place, std::move(mark), true};
        mark.reset();
        copies.Remove(place);
    }
    return {};
}

void ForEachMark(const FileBytes::Identity& identity, CopyStore& copies, const MarkVisit& visit)
{
    for (const std::string& place : copies.MarkPlaces(identity)) {
        std::unique_ptr<FileBytes> mark = copies.Open(place);
        if (mark) {
            const auto named = NamedPath(*mark);
            visit(place, mark, named);
        }
    }
}

void ForgetMarks(const FileBytes::Identity& identity, const std::string& filePath,
                 CopyStore& copies)
{
    ForEachMark(identity, copies, [&](const std::string& place, auto& mark, const auto& named) {
        mark.reset();
        // The path was copied out of the mark, so it can still be compared after closing; marks
        // naming another path stay.
        if (!named || *named == filePath)
            copies.Remove(place);
    });
}
