#pragma once

#include <cstddef>

// Files built into the Linux program, so that it needs none at run time.
struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedFile EmbeddedFiles[];
extern const std::size_t EmbeddedFileCount;
