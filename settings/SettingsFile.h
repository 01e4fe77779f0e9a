#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using SettingsTree = boost::property_tree::ptree;

// The engine's settings file, in the process's working directory.
extern const char* const SettingsFileName;

// True when the file can be opened for reading.
bool SettingsFileAvailable(const std::string& path);

// Replaces the tree with the file's content. On any failure it throws
// boost::property_tree::info_parser_error and leaves the tree as it was.
// Files that could hang or exhaust the program (far too large, absurdly
// deep, include directives that loop or multiply) count as unreadable.
void ReadSettingsFile(const std::string& path, SettingsTree& tree);

// Writes the whole tree in INFO form, four blanks per level, classic
// locale. The old file is replaced only once the new one is complete on
// disk, so a failed or interrupted write leaves it as it was. Throws
// boost::property_tree::info_parser_error: "cannot open file for writing"
// when the file or its folder cannot be written, "write error" when
// writing fails part way.
void WriteSettingsFile(const std::string& path, const SettingsTree& tree);

// What the window stores on Save.
struct EngineSettings {
    int anisotropy = 0;
    // Absent when the catalogue had no entry to take the pair from.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> screenMode;
    bool fullScreen = false;
    bool vsync = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> multisample;
    int viewDistance = 0;
    int mouseSensitivityX = 0;
    int mouseSensitivityY = 0;
};

// Used for a pair the window could not offer and the tree does not hold.
struct SettingsFallbacks {
    std::pair<std::uint32_t, std::uint32_t> screenMode;
    std::pair<std::uint32_t, std::uint32_t> multisample{1, 0};
};

// Puts the twelve values into the tree in the engine's order. An existing
// key keeps its place; a new one goes after its parent's last child. An
// absent pair keeps what the tree holds for it, or takes the fallback
// when the tree does not hold both of its keys.
void PutEngineSettings(SettingsTree& tree, const EngineSettings& values,
                       const SettingsFallbacks& fallbacks);
