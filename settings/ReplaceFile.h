#pragma once

#include <string>

// How replacing a file ended.
enum class ReplaceOutcome {
    Replaced,
    CannotOpen,  // the file or its folder cannot be written
    WriteFailed, // writing the new content failed part way
};

// Replaces the file's content with text whose lines end in '\n', in the
// operating system's own text form. The old file is replaced only once
// the new content is complete on disk; on failure it is as it was and no
// temporary file is left. A symbolic link is followed, so the link stays.
ReplaceOutcome ReplaceFileContents(const std::string& path, const std::string& text);
