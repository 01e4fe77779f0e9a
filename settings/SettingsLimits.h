#pragma once

#include <cstddef>

// Bounds on what one read of the settings file may take in. The engine's
// own file is a few hundred bytes; anything near these is hostile or
// broken, and past them the file counts as unreadable.
namespace settings_limits {

// Bytes read for one load: the file plus every file it includes, counted
// each time it is included.
constexpr std::size_t MaxBytes = std::size_t{64} << 20;

// Entries (keys) in the whole tree. A ptree entry costs about 300 bytes
// of memory, so this keeps a dense file from taking gigabytes and tens of
// seconds to build.
constexpr std::size_t MaxEntries = std::size_t{1} << 20;

// Bytes that Save's keys may add to the written file: nineteen entries
// at most, four levels deep, with the values the window produces.
// Generous.
constexpr std::size_t SaveAddsAtMostBytes = 4096;

// Levels of braces. Copying, writing and destroying a tree recurse once
// per level.
constexpr std::size_t MaxNesting = 1000;

// Levels of #include below the file itself, and include directives
// followed in all.
constexpr int MaxIncludeDepth = 8;
constexpr std::size_t MaxIncludes = 256;

} // namespace settings_limits
