#pragma once

#include "settings/FileBytes.h"
#include "settings/ReplaceFile.h"
#include "settings/SaveCopy.h"

#include <string>

// Gives an open file new content where it cannot be replaced by a new
// file (it has other names, its folder is not the user's ...), so that
// it holds its old bytes or the new ones, nothing in between:
// - the space the new text needs is claimed first, so a full disk or a
//   quota refuses the save before the first byte changes;
// - a copy of the old bytes (and of the new ones) is put on disk, in the
//   first of the store's places that takes it, before the first byte
//   changes: a save cut off halfway is undone at the next start
//   (RecoverInterruptedSave); without a place for it nothing is written;
// - a write that fails anyway is undone from that copy, and the copy is
//   removed once the file holds either whole content again;
// - a mark of the file's identity names filePath meanwhile (CopyMarks.h),
//   so a good save through another of its names retires a kept copy.
// file must be open for reading and writing; filePath is its full path,
// which the copy records.
WriteResult WriteInPlace(FileBytes& file, const std::string& filePath, const std::string& text,
                         CopyStore& copies);
