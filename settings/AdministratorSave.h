#pragma once

#include "settings/SettingsFile.h"

#include <optional>
#include <string>
#include <vector>

// Players install games under "Program Files", which only an administrator
// may write. There the Windows program can save with administrator rights
// once the player agrees: a copy of itself, started with the system's
// consent prompt, writes the file and ends. Linux has no such thing, and
// nothing of it is offered there.

// True when a failed save was refused for lack of rights an administrator
// has: the folder or the file refuses this user, and the file is not one
// marked read-only.
bool AdministratorCouldSave(const SettingsWriteError& error);

// Writes the tree as the settings file in the current folder with
// administrator rights, once the system has asked the player (its prompt
// belongs to the parent window). False when the player declined there;
// throws SettingsWriteError when the save failed all the same.
bool SaveAsAdministrator(const SettingsTree& tree, void* parent);

// The copy's work, when its command line asks for it: the exit status.
// None for every other command line.
std::optional<int> RunElevatedSaveIfAsked(const std::vector<std::wstring>& arguments);
