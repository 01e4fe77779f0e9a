#pragma once

#include <string>
#include <utility>

// How writing the settings file ended.
enum class WriteOutcome {
    Written,
    NotAFile,    // a folder, FIFO, device or socket has the name: left alone
    CannotOpen,  // neither the file nor its folder can be written
    WriteFailed, // writing failed, and the file is as it was
    Busy,        // another program held the file past the wait: nothing written
    // Writing in place failed and so did putting the old bytes back: they
    // wait in a copy, which the next start applies.
    WriteFailedCopyKept
};

struct WriteResult {
    WriteResult(WriteOutcome outcome, unsigned long systemError = 0, std::string keptCopy = {})
        : outcome(outcome), systemError(systemError), keptCopy(std::move(keptCopy))
    {
    }

    WriteOutcome outcome;
    // errno on Linux, GetLastError() on Windows; 0 when there is none.
    unsigned long systemError;
    std::string keptCopy; // with WriteFailedCopyKept
};

// Gives the file new content: text whose lines end in '\n', in the
// operating system's own text form. A symbolic link is followed, so the
// link stays.
//
// The safe way comes first: the content goes to a temporary file beside
// the old one, reaches the disk, and then takes the old file's place, so
// a crash or a failed write leaves the old file whole. It is used only
// where it keeps what the file is: its other names (hard links), owner,
// permissions (and on Windows its attributes and security). Where it
// cannot be used or would change the file, the file is written in place
// (see InPlaceWrite.h), so that it still holds either its old content or
// the new one, whole. Failure is reported only when neither way can
// write; a failed write (a full disk) is reported as such, leaving the
// old file as it was. Written, the copies of earlier cut-off saves of
// the file go (RetireCopies), found through the folder the save held.
WriteResult ReplaceFileContents(const std::string& path, const std::string& text);
