#pragma once

#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"

#include <memory>
#include <string>

// Moves a copy off its place to the first free name of "<place>.kept",
// "<place>.kept-2" ..., made through the store like any copy (only for
// this user) or else renamed, so no start takes it for a cut-off save
// again. The new name; the place itself when it could not be moved.
std::string SetAside(CopyStore& copies, const std::string& place, std::unique_ptr<FileBytes> copy);
