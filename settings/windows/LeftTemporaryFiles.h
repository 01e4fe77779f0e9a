#pragma once

#include "settings/windows/Win32.h"

#include <string>

// Removes what a save by replacement, or the elevated copy's, killed
// before its rename left beside the file `name` in the folder held open
// (`folderPath` names it, for the listing): a plain file named as their
// temporary files are (".name.<16 hex digits>"), with no other name, of
// this user's or the administrators', that no save still running holds.
// Each is opened and removed relative to the folder's handle.
void RemoveLeftTemporaryFilesIn(HANDLE folder, const std::wstring& folderPath,
                                const std::wstring& name);
