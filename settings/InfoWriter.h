#pragma once

#include "settings/SettingsFile.h"

#include <cstddef>
#include <string>

// The whole tree as the settings file's text, lines ending in '\n': four
// blanks per level, laid out byte for byte as Boost's write_info lays it
// out, except where Boost's text would not read back as the same tree.
// Recursive; the reader's nesting limit bounds the depth.
std::string InfoText(const SettingsTree& tree);

// The length of InfoText(tree), without building it.
std::size_t InfoTextLength(const SettingsTree& tree);
