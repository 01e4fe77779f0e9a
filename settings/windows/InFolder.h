#pragma once

// Files named relative to a folder held open, through the system's native
// calls: the name is resolved from that handle, never from a path that
// could lead elsewhere by now (a junction swapped in after a check).
#include "settings/windows/TempFile.h"

#include <string>

// Opens or makes `name` inside the folder held open (NtCreateFile's
// access, share, disposition and options); the system's error, or 0.
DWORD OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, Handle& opened);

// The attributes of the entry `name` itself in the folder held open, a
// link's own included; INVALID_FILE_ATTRIBUTES when there is no such entry.
DWORD EntryAttributes(HANDLE folder, const std::wstring& name);

// The open file takes `name` in the folder held open, replacing what is
// there when asked: a link at the name is replaced as the entry it is.
// The system's error, or 0.
DWORD RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace = true);

// Removes the open file (opened with DELETE) through its handle, never by
// name, and closes it. False when the system refused.
bool Discard(Handle& file);
