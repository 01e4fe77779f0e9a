#pragma once

#include "settings/SaveCopy.h"

#include <memory>
#include <string>

// The copies of the file at a resolved path whose folder the caller holds
// open already (a save that has looked at the file there): made, opened
// and removed relative to that folder, whatever its path leads to since.
std::unique_ptr<CopyStore> CopiesInFolder(const std::string& path, int folder);
