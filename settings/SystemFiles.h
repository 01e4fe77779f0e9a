#pragma once

#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"

#include <memory>
#include <string>

// What writing the settings file in place, and putting it back after a
// cut-off save, needs of the operating system. Each system has its own
// (linux/SystemFiles.cpp, windows/SystemFiles.cpp).
namespace system_files {

// The settings file a name leads to, symbolic links followed, as a full
// path where the system can tell it. False when the links cannot be
// followed, the system's error code telling why.
bool ResolvePath(std::string& path, unsigned long& error);

// Where copies of the file at a resolved path go while it is written in
// place: beside it, then in the user's own state folder.
std::unique_ptr<CopyStore> CopiesOf(const std::string& path);

// Removes what a save by replacement killed before its rename left
// beside the file: its temporary file, this user's own, that no save
// still running holds.
void RemoveLeftTemporaryFiles(const std::string& path);

} // namespace system_files
