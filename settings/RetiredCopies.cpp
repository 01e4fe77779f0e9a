// A good save's end: copies of earlier cut-off saves of the file go,
// through every name the marks know.
#include "settings/RetiredCopies.h"

#include "settings/CopyMarks.h"
#include "settings/SystemFiles.h"

#include <memory>

void RetireCopies(const std::string& filePath, CopyStore& copies,
                  const FileBytes::Identity* identity)
{
    for (const std::string& place : copies.Places()) {
        std::unique_ptr<FileBytes> copy = copies.Open(place);
        if (!copy)
            continue;
        SaveCopyHeader header;
        const CopyState state = ReadSaveCopy(*copy, header);
        copy.reset();
        const bool ofTheFile =
            header.file == filePath && (!identity || header.identity == *identity);
        if (state == CopyState::Incomplete || (state != CopyState::NotACopy && ofTheFile))
            copies.Remove(place);
        // Its marks pointed a save through another name here; they have
        // nothing left to point to.
        if ((state == CopyState::Whole || state == CopyState::Damaged) && ofTheFile)
            ForgetMarks(header.identity, filePath, copies);
    }
}

void RetireCopiesOf(const std::string& path)
{
    std::string resolved = path;
    unsigned long error = 0;
    if (system_files::ResolvePath(resolved, error))
        RetireCopies(resolved, *system_files::CopiesOf(resolved));
}

void RetireMarkedCopies(const FileBytes::Identity& identity, const std::string& filePath,
                        CopyStore& copies)
{
    ForEachMark(identity, copies, [&](const std::string& place, auto& mark, const auto& named) {
        if (named && *named != filePath) {
            const std::unique_ptr<CopyStore> other = copies.CopiesOfName(*named);
            if (!other)
                return;
            // Only this file's: the other name may lead to another file
            // by now.
            RetireCopies(*named, *other, &identity);
        }
        mark.reset();
        copies.Remove(place);
    });
}
