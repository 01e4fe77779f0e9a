#pragma once

// A save of the settings file written in place and killed (SIGKILL)
// exactly where a test wants it, as a crash or a player's "end task"
// would cut it off.
#include "settings/ReplaceFile.h"

#include <cstddef>
#include <string>

enum class KillPoint {
    InTheWrite,  // once `bytes` bytes of the new text are in the file
    AfterTheFlush // the new text is on disk, its copy not yet removed
};

// Runs the save in a child process. True when the child was killed
// where it was meant to be.
bool CutOffSave(const std::string& path, const std::string& text, KillPoint point,
                std::size_t bytes = 0);

// Runs the save in this process on a disk that fails for good once
// `bytes` bytes of the new text are in the file: the write fails, and so
// does putting the old bytes back, so the copy is kept.
WriteOutcome SaveOnADyingDisk(const std::string& path, const std::string& text, std::size_t bytes);
