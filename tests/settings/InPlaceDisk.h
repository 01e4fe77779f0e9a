#pragma once

// A settings file and its copies on a disk held in memory, for the tests
// of writing in place and of what the next start finds.
#include "settings/InPlaceWrite.h"
#include "settings/InterruptedSave.h"

#include "MemoryFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace in_place {

const std::string Path = "/games/skarvane/SkarvaneEngine.info";
const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\nOtherTool\n{\n    Keep \"me\"\n}\n";
const std::string LongerText =
    "Video\n{\n    AnisoFiltration 16\n    Mode\n    {\n        Width 1920\n    }\n}\n"
    "OtherTool\n{\n    Keep \"me\"\n}\n";
const std::string ShorterText = "Video\n{\n}\n";

struct Disk {
    Steps steps;
    std::shared_ptr<MemoryData> data = std::make_shared<MemoryData>();
    MemoryCopies copies{steps};

    explicit Disk(const std::string& old = OldText) { data->bytes = data->flushed = old; }

    WriteResult Write(const std::string& text, Faults faults = {})
    {
        MemoryFile file(data, steps, faults);
        return WriteInPlace(file, Path, text, copies);
    }

    InterruptedSave Recover(const std::string& path = Path, Faults faults = {})
    {
        MemoryFile file(data, steps, faults);
        return RecoverFromCopies(path, &file, copies);
    }

    std::vector<std::string> Copies() const
    {
        std::vector<std::string> places;
        for (const auto& entry : copies.files)
            places.push_back(entry.first);
        return places;
    }
};

using Places = std::vector<std::string>;

// A disk whose writes fail with an I/O error once that many bytes are in.
inline Faults IoErrorAfter(std::size_t bytes)
{
    Faults faults;
    faults.ioErrorAfter = bytes;
    return faults;
}

} // namespace in_place
