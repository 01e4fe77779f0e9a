#pragma once

#include "settings/FileBytes.h"
#include "settings/SaveCopy.h"

#include <string>

// Called once a save has left the whole new text in the file, on disk,
// whichever way it was written: the player's latest choice is the file
// now, so every copy of an earlier cut-off save of it, beside it or in
// the state folder, goes; one kept by a save whose undo failed as well.
// Copies set aside for the user, and files at those places that are no
// copies, stay. Given an identity, only copies of the file with that
// identity on disk go.
void RetireCopiesOf(const std::string& path);
void RetireCopies(const std::string& filePath, CopyStore& copies,
                  const FileBytes::Identity* identity = nullptr);

// Once a save through filePath has left the whole new text in the file:
// the copies of this very file made through its other names go, and the
// marks naming them. A mark held by a save still running is left alone.
void RetireMarkedCopies(const FileBytes::Identity& identity, const std::string& filePath,
                        CopyStore& copies);
