#pragma once

#include <string>

// Follows symbolic links anywhere on the path, one name at a time as
// the kernel walks it, so that the kernel's fs.protected_symlinks rule
// holds for a link that names a folder on the way as for one that names
// the file, whatever the system's setting: in a sticky folder that anyone
// may write (/tmp), a link is followed only when it is the user's own or
// the folder owner's. The path comes back whole and free of links. A link
// to a missing file leads to where that file would be created, as opening
// it for writing would, and a missing folder ends the walk. errno tells
// why it failed.
bool FollowLinks(std::string& path);
