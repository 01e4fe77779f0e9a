#pragma once

#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"

#include <string>
#include <vector>

// What a start found of a save that was cut off while it wrote the
// settings file in place (the process killed, the power gone).
struct InterruptedSave {
    // The file holds its content from before that save again.
    bool restored = false;
    // Copies that could not be applied: the file has changed since, is
    // gone, or the copy is damaged or belongs to a file elsewhere. They
    // are left for the user, who is told where they are.
    std::vector<std::string> keptCopies;
};

// Looks for copies left by a cut-off save of the settings file. One that
// the file matches (its old bytes, its new ones, or a mix of the two as
// a cut-off write leaves) is settled: the file goes back to its old
// content where it is a mix, and the copy is removed. Called before the
// file is loaded.
InterruptedSave RecoverInterruptedSave(const std::string& path);

// The same for a file already opened (null when there is none), its full
// path, and the places its copies go.
InterruptedSave RecoverFromCopies(const std::string& filePath, FileBytes* file, CopyStore& copies);
