#pragma once

#include <boost/property_tree/detail/info_parser_error.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using SettingsTree = boost::property_tree::ptree;

// The engine's settings file, in the process's working directory.
extern const char* const SettingsFileName;

// True when the name is a plain file that can be opened for reading.
// Never blocks: a FIFO, device, socket or folder of that name counts as
// not available, as does a file on a pseudo file system (proc, sys).
bool SettingsFileAvailable(const std::string& path);

// Replaces the tree with the file's content. On any failure it throws
// boost::property_tree::info_parser_error and leaves the tree as it was.
// Files that could hang or exhaust the program (far too large, absurdly
// deep, include directives that loop or multiply, anything but plain
// files on a real file system) count as unreadable, and so does a file
// that would be past the entry limit once Save has added its keys. A file
// that cannot be read whole throws SettingsReadIncomplete.
void ReadSettingsFile(const std::string& path, SettingsTree& tree);

// The file is there but could not be read whole: another program's save
// held it past the wait, or the disk failed to give its bytes. Unlike a
// file whose whole text does not parse (damaged: a save may replace it
// with the window's keys alone), it may hold keys that the loaded tree
// lacks, and a save from that tree would drop them.
class SettingsReadIncomplete : public boost::property_tree::info_parser::info_parser_error {
public:
    SettingsReadIncomplete(const std::string& why, const std::string& path)
        : info_parser_error(why, path, 0)
    {
    }
};

// Why the settings file could not be written. message() keeps the tree
// library's own texts ("cannot open file for writing", "write error");
// the system's error code tells the cause.
class SettingsWriteError : public boost::property_tree::info_parser::info_parser_error {
public:
    enum class Kind {
        NotAFile,    // a folder, FIFO, device or socket has the file's name
        CannotOpen,  // neither the file nor its folder can be written
        WriteFailed, // writing failed (a full disk, an I/O error); the file is as it was
        Busy,        // another program held the file too long: nothing was written
        // Writing in place failed part way and the old bytes could not be
        // put back yet: they wait in keptCopy(), which the next start applies.
        WriteFailedCopyKept
    };

    SettingsWriteError(Kind kind, unsigned long systemError, const std::string& path,
                       const std::string& keptCopy = std::string());

    Kind kind() const { return m_kind; }
    // errno on Linux, GetLastError() on Windows; 0 when there is none.
    unsigned long systemError() const { return m_systemError; }
    const std::string& keptCopy() const { return m_keptCopy; }

private:
    Kind m_kind;
    unsigned long m_systemError;
    std::string m_keptCopy;
};

// Writes the whole tree in INFO form, four blanks per level, classic
// locale. Where it can, and where that keeps what the file is (its other
// names, owner, permissions), the old file is replaced only once the new
// one is complete on disk, so a failed or interrupted write leaves it as
// it was. Where it cannot (a folder the user may not write, a file with
// other hard links or someone else's file in a shared folder, a file
// another program holds), the file is written in place, keeping a copy
// of its old bytes meanwhile, so it still ends up with the old content
// or the new, whole. Throws SettingsWriteError when neither way can
// write; a FIFO, device or folder of that name is never opened for
// writing.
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

// How many entries PutEngineSettings may add to the tree: the keys of the
// twelve values and the sections holding them that the tree lacks.
std::size_t EntriesSaveMayAdd(const SettingsTree& tree);
