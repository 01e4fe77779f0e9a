#pragma once

// Comparing and carrying over a file's access list (its DACL), so that a
// replaced file is never open to more, or for more, than the old one.
#include "settings/windows/Win32.h"

// Whether the access list `fresh` lets anyone do to the file more than
// `old` does: an entry granting an account more than old's grant it, or a
// refusal of old's that fresh lacks. Entries that only pass on to new
// files do not count; grants of kinds not read here always do.
bool WiderThan(PACL fresh, PACL old);

// Reads back the access list the open file (READ_CONTROL, WRITE_DAC) got
// in place of `old`: one wider than old is set again as old alone, cut
// off from the folder's. False, with the system's error, when it cannot
// be made no wider.
bool KeepNoWiderThan(HANDLE file, PACL old, DWORD& error);

// Gives the open file (READ_CONTROL, WRITE_DAC) the access list, cut off
// from the folder's where asked, and never wider than it (above). False
// with the system's error when it cannot.
bool TakeAccessList(HANDLE file, PACL access, bool isProtected, DWORD& error);
