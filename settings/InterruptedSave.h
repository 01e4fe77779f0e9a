#pragma once

#include "settings/FileBytes.h"
#include "settings/RetiredCopies.h"
#include "settings/SaveCopy.h"

#include <string>
#include <vector>

// What a start found of a save that was cut off while it wrote the
// settings file in place (the process killed, the power gone).
struct InterruptedSave {
    // The file holds its content from before that save again.
    bool restored = false;
    // Copies that could not be applied: the file has changed since, is
    // gone, or the copy is damaged or belongs to a file elsewhere. Each is
    // set aside under a name of its own ("….kept"), where no start looks
    // for copies, so it is never applied later: it is the user's now, and
    // the user is told where it is.
    std::vector<std::string> keptCopies;
    // Copies the file needs (it holds a cut-off mix) that this user may
    // not write into it: left in their place for a start with the rights
    // to apply them.
    std::vector<std::string> copiesNeedingRights;
    // Another program held the file longer than a start waits: the file
    // was not looked at, and these copies wait for the next start.
    std::vector<std::string> copiesWaitingForFile;
    // Copies the file needs that could not be put back now (an I/O
    // error): left in their place for the next start.
    std::vector<std::string> copiesNotAppliedYet;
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

// The same with the file's lock held already (a save about to write).
InterruptedSave SettleHeld(const std::string& filePath, FileBytes* file, CopyStore& copies);
