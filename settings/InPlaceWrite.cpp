#include "settings/InPlaceWrite.h"

#include "settings/CopyMarks.h"
#include "settings/InterruptedSave.h"
#include "settings/RetiredCopies.h"

#include <memory>

WriteResult WriteInPlace(FileBytes& file, const std::string& filePath, const std::string& text,
                         CopyStore& copies)
{
    // A second configurator saving the file in place meanwhile would
    // leave it cut to its own size, or a start would undo this write.
    const HeldLock locked(file);
    if (!locked.Held())
        return {WriteOutcome::Busy};
    // A copy kept by an earlier save that failed (the file may still be
    // its mix) is settled first: a copy of that mix as this save's old
    // text would leave it for good if this save were cut off too. First
    // of all: claiming space stamps the file as changed now, which would
    // make that save's mix look like another program's later text.
    const InterruptedSave earlier = SettleHeld(filePath, &file, copies);
    if (!earlier.copiesNotAppliedYet.empty() || !earlier.copiesNeedingRights.empty())
        return {WriteOutcome::WriteFailedCopyKept, file.Error(),
                earlier.copiesNotAppliedYet.empty() ? earlier.copiesNeedingRights.front()
                                                    : earlier.copiesNotAppliedYet.front()};
    if (file.Reserve(text.size()) == FileBytes::Reservation::Refused)
        return {WriteOutcome::WriteFailed, file.Error()};
    const auto identity = file.Id();
    if (!identity)
        return {WriteOutcome::WriteFailed, file.Error()};

    unsigned long error = 0;
    std::string place;
    std::unique_ptr<FileBytes> copy;
    SaveCopyHeader header;
    for (const std::string& candidate : copies.Places()) {
        copy = copies.Create(candidate, error);
        if (!copy)
            continue;
        if (WriteSaveCopy(*copy, file, filePath, *identity, text, header, error)) {
            place = candidate;
            break;
        }
        copy.reset();
        copies.Remove(candidate);
    }
    if (!copy)
        return {WriteOutcome::WriteFailed, error};
    // Held to the end; left behind with a copy that is kept, so that a
    // good save through another name finds that copy.
    HeldMark mark = MarkSaveThrough(*identity, filePath, copies);

    const auto done = [&] {
        copy.reset();
        copies.Remove(place);
    };
    if (!StampWriteBegins(*copy, header)) {
        error = copy->Error();
        done();
        if (mark.made)
            mark.Remove(copies);
        return {WriteOutcome::WriteFailed, error};
    }
    if (file.WriteAt(0, text.data(), text.size()) && file.Resize(text.size()) && file.Flush()) {
        // Earlier saves' copies go first: while this one's own stays, a
        // start cut in between sees the file hold its whole new text, and
        // applies none of them.
        RetireCopies(filePath, copies);
        RetireMarkedCopies(*identity, filePath, copies);
        done();
        mark.Remove(copies);
        return {WriteOutcome::Written};
    }
    const unsigned long writeError = file.Error();
    unsigned long restoreError = 0;
    if (!RestoreFromCopy(file, *copy, header, restoreError))
        return {WriteOutcome::WriteFailedCopyKept, writeError, place};
    done();
    // One left by an earlier save still points to that save's copy.
    if (mark.made)
        mark.Remove(copies);
    return {WriteOutcome::WriteFailed, writeError};
}
