#include "settings/InterruptedSave.h"

#include "settings/SystemFiles.h"

#include <memory>

namespace {

enum class Verdict {
    Settled, // the file holds one whole content: the copy can go
    Kept,    // the copy is left for the user
    Foreign  // not a copy this program wrote: left alone, not reported
};

Verdict Settle(const std::string& filePath, FileBytes* file, FileBytes& copy, bool& restored)
{
    SaveCopyHeader header;
    switch (ReadSaveCopy(copy, header)) {
    case CopyState::NotACopy:
        return Verdict::Foreign;
    case CopyState::Incomplete:
        // Cut off while the copy was written, before the file was touched.
        return Verdict::Settled;
    case CopyState::Damaged:
        return Verdict::Kept;
    case CopyState::Whole:
        break;
    }
    // A copy beside a file is another file's when the folder was copied
    // or moved since: its identity on disk tells.
    const auto identity = file ? file->Id() : std::nullopt;
    if (header.file != filePath || !identity || *identity != header.identity)
        return Verdict::Kept;
    switch (CompareWithCopy(*file, copy, header)) {
    case FileAgainstCopy::Old:
    case FileAgainstCopy::New:
        return Verdict::Settled;
    case FileAgainstCopy::Between: {
        unsigned long error = 0;
        restored = RestoreFromCopy(*file, copy, header, error);
        return restored ? Verdict::Settled : Verdict::Kept;
    }
    case FileAgainstCopy::Other:
    case FileAgainstCopy::Unreadable:
        break;
    }
    return Verdict::Kept;
}

} // namespace

InterruptedSave RecoverFromCopies(const std::string& filePath, FileBytes* file, CopyStore& copies)
{
    InterruptedSave found;
    for (const std::string& place : copies.Places()) {
        std::unique_ptr<FileBytes> copy = copies.Open(place);
        if (!copy)
            continue;
        bool restored = false;
        switch (Settle(filePath, file, *copy, restored)) {
        case Verdict::Settled:
            copy.reset();
            copies.Remove(place);
            break;
        case Verdict::Kept:
            found.keptCopies.push_back(place);
            break;
        case Verdict::Foreign:
            break;
        }
        found.restored = found.restored || restored;
    }
    return found;
}

InterruptedSave RecoverInterruptedSave(const std::string& path)
{
    std::string resolved = path;
    unsigned long error = 0;
    if (!system_files::ResolvePath(resolved, error))
        return {};
    const std::unique_ptr<CopyStore> copies = system_files::CopiesOf(resolved);
    // Almost every start finds none: the file is opened only when there is one.
    bool any = false;
    for (const std::string& place : copies->Places())
        any = any || copies->Open(place) != nullptr;
    if (!any)
        return {};
    const std::unique_ptr<FileBytes> file = system_files::OpenExisting(resolved);
    return RecoverFromCopies(resolved, file.get(), *copies);
}
