#pragma once

// How the elevated copy writes the settings file: only through the folder
// it holds open, by names relative to that handle, so that nothing a
// program of the player's swaps in under a name on the way is followed.
#include "settings/windows/HandOver.h"

#include <memory>
#include <string>

// What the file's name holds in the folder, as looked at before writing:
// the attributes and permissions the new file takes over.
struct FoundFile {
    bool exists = false;
    DWORD attributes = 0;           // hidden, system, archive, not indexed
    std::shared_ptr<void> security; // its descriptor, holding the DACL below
    void* dacl = nullptr;
    bool daclProtected = false;
};

// Looks at `name` in the folder held open (`folderPath` is the folder's
// own final path): refused when it is a link, a folder or device, or has
// other names (hard links), which a replacement would leave with the old
// bytes; a file marked read-only stays refused, as for the window.
ElevatedStatus LookAtFile(HANDLE folder, const std::wstring& folderPath, const std::wstring& name,
                          FoundFile& found, DWORD& error);

// Writes the content (as it is to lie on disk) to a new temporary file
// made inside the folder held open, flushes it, and renames it over
// `name` relative to that handle: whatever lies at the name then, a link
// included, is replaced, never followed, and the name holds the old file
// or the new one at every moment. Written, or the file is as it was.
ElevatedStatus WriteByRename(HANDLE folder, const std::wstring& folderPath,
                             const std::wstring& name, const std::string& content,
                             const FoundFile& found, DWORD& error);
