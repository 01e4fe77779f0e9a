#pragma once

#include "settings/SettingsFile.h"

#include <memory>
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

// A save with administrator rights under way: the elevated copy runs
// until it has written the file or failed, however long that takes (a
// virus scanner may hold it up), and the hand-over it reads stays until
// it has ended. There is never a second one beside it.
class AdministratorSaveRun {
public:
    // Once the copy has ended, the hand-over goes; while it runs, this
    // waits for it.
    virtual ~AdministratorSaveRun() = default;
    // True once the copy has ended; does not wait.
    virtual bool Ended() = 0;
    // Once it has ended: returns when it saved, throws SettingsWriteError
    // when it did not.
    virtual void Outcome() = 0;
};

// Starts writing the tree as the settings file in the current folder with
// administrator rights, once the system has asked the player (its prompt
// belongs to the parent window). None when the player declined there;
// throws SettingsWriteError when the copy could not be started.
std::unique_ptr<AdministratorSaveRun> StartAdministratorSave(const SettingsTree& tree,
                                                             void* parent);

// The copy's work, when its command line asks for it: the exit status.
// None for every other command line.
std::optional<int> RunElevatedSaveIfAsked(const std::vector<std::wstring>& arguments);
