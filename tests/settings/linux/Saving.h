#pragma once

// Saving the settings file in the tests, in this process or in a child,
// as this user or as an unprivileged one, and how the save ended.
#include "settings/SettingsFile.h"

#include <functional>
#include <string>
#include <sys/types.h>

// How a save ended, with the system's error code it gave.
enum SaveResult { Saved, NotAFile, CannotOpen, WriteError, CopyKept, Busy, OtherError, NotRun, Hung };

struct SaveReport {
    SaveResult result = NotRun;
    unsigned long error = 0;
};

SaveReport Save(const std::string& path, const SettingsTree& tree);

bool Root();

// The user a save runs as to meet permission bits: nobody when we are
// root (root ignores them), ourselves otherwise.
uid_t UnprivilegedUid();
gid_t UnprivilegedGid();
// Gives a file or folder to that user; false when it cannot.
bool GiveToUnprivileged(const std::string& path);

struct ChildSave {
    bool unprivileged = false;
    // XDG_STATE_HOME for the save: where a file written in place keeps
    // its copy when its own folder cannot take it.
    std::string stateFolder;
    std::function<void()> prepare; // runs in the child before the save
};

// Saves in a child process and kills it when it has not ended within a
// bound that only a save that blocks can reach. NotRun when it could not
// become the unprivileged user.
SaveReport SaveInAChild(const std::string& path, const SettingsTree& tree, const ChildSave& how);
