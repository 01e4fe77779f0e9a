#pragma once

#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A file with several names (hard links in other folders) keeps its
// copies beside the name it was saved through. A mark in the user's own
// state folder, named after the file's identity on disk, tells a good
// save through another name where they are, so that it retires them too:
// otherwise a copy kept by a failed save would revert that good save at
// the next start through the first name.

// A mark of the file, held while the save runs so that no other
// configurator retires or forgets it meanwhile.
struct HeldMark {
    std::string place;
    std::unique_ptr<FileBytes> mark;
    bool made = false; // by this save, not left by an earlier one

    // Gone when no copy of the save needs it any more.
    void Remove(CopyStore& copies);
};

// Makes sure a mark names filePath before an in-place save writes the
// file, and holds it; none (mark empty) when the store keeps no marks or
// none can be made.
HeldMark MarkSaveThrough(const FileBytes::Identity& identity, const std::string& filePath,
                         CopyStore& copies);

// The path a mark names; none when it is not a whole mark.
std::optional<std::string> NamedPath(FileBytes& mark);

// Each mark of the file there is, open, with the path it names (none
// when it is no whole mark); `visit` may close it.
using MarkVisit = std::function<void(const std::string& place, std::unique_ptr<FileBytes>& mark,
                                     const std::optional<std::string>& named)>;
void ForEachMark(const FileBytes::Identity& identity, CopyStore& copies, const MarkVisit& visit);

// A start through filePath has settled the copies there: its marks, and
// ones that are no marks (cut off while written), go.
void ForgetMarks(const FileBytes::Identity& identity, const std::string& filePath,
                 CopyStore& copies);
