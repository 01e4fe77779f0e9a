#pragma once

// Files named relative to a folder held open, through the system's native
// calls: the name is resolved from that handle, never from a path that
// could lead elsewhere by now (a junction swapped in after a check).
#include "settings/windows/TempFile.h"

#include <string>

// Opens or makes `name` inside the folder held open (NtCreateFile's
// access, share, disposition and options; a new file gets the security
// given); the system's error, or 0.
DWORD OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, Handle& opened,
                   PSECURITY_DESCRIPTOR security = nullptr);

// A folder opened once and held while files in it are made, opened,
// renamed and removed by names relative to it: held without delete
// sharing, it cannot be renamed or swapped for a junction meanwhile, and
// only a folder reached at its path without a link on the way is held.
class HeldFolder {
public:
    explicit HeldFolder(const std::wstring& path) : m_path(path) {}
    // The folder's handle, opened on first use; null when it cannot be.
    HANDLE Get();
    const std::wstring& Path() const { return m_path; }
    // Opens it anew on the next Get() (after it was made).
    void Retry() { m_tried = false; }

private:
    std::wstring m_path;
    Handle m_handle;
    bool m_tried = false;
};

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
