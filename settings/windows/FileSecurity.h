#pragma once

// Who owns a file and who may change it: what replacing the settings file
// must carry over, and what decides whether a copy of it is the user's own.
#include "settings/windows/Win32.h"

#include "settings/windows/AccessList.h"

#include <memory>
#include <string>

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// An access list that starts with full access for this user and goes on
// with the given entries (in the system's text form), nothing inherited
// from the folder. None when the system cannot tell who the user is.
SecurityDescriptor ThisUserAnd(const std::wstring& otherEntries);

// Full access for this user, SYSTEM and administrators, for no one else,
// and nothing inherited from the folder: what a new copy of the settings
// file is created with. With administrator rights, for SYSTEM and the
// administrators, and reading for the machine's users. None when the
// system cannot tell who the user is.
SecurityDescriptor OnlyThisUserAndAdministrators();

// Gives the file at to the owner, group and access list of the file at
// from, as a replacement must have them. False, with the system's error,
// when the owner or the access list cannot be given: the replacement
// would then be another user's file, or differently protected. The
// access list keeps inheriting from the folder unless that would let
// anyone do more than the old file let them (the old file inherited from
// another folder, or the system maps the list to other rights): then it
// is the old list alone, cut off from the folder's.
bool CarrySecurityOver(const std::wstring& from, const std::wstring& to, DWORD& error);

// True when the open file is owned by this user (or by the administrators,
// as a copy from a save with administrator rights is) and no one else may
// write, extend, delete it or change its protection. A copy another
// account could have written is never applied: its "old" bytes would be
// that account's choice.
bool OwnedByThisUserAlone(HANDLE file);

// True when the open file's owner is this user or the administrators: a
// file a save of this user's, or the elevated copy's, can have made.
bool OwnedByThisUserOrAdministrators(HANDLE file);
