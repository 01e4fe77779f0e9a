#pragma once

// Reading and moving a file's bytes in pieces, for the copies of a save.
#include "settings/FileBytes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace copy_bytes {

constexpr std::size_t Chunk = 1 << 16;

// Reads exactly size bytes at the offset.
inline bool ReadExactly(FileBytes& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    return file.ReadAt(offset, buffer, size, got) && got == size;
}

// Moves bytes from one file to another.
inline bool Move(FileBytes& from, std::uint64_t fromOffset, FileBytes& to, std::uint64_t toOffset,
                 std::uint64_t size, unsigned long& error)
{
    std::vector<char> buffer(Chunk);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, size - done));
        if (!ReadExactly(from, fromOffset + done, buffer.data(), piece)) {
            error = from.Error();
            return false;
        }
        if (!to.WriteAt(toOffset + done, buffer.data(), piece)) {
            error = to.Error();
            return false;
        }
        done += piece;
    }
    return true;
}

} // namespace copy_bytes
