#pragma once

#include "settings/FileBytes.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// While the settings file is written in place, a copy of what it held,
// and of what it is about to hold, waits on disk: a save cut off halfway
// (the process killed, the power gone) can then be undone at the next
// start. The copy names the file it belongs to, by path and by its
// identity on disk, so it is never applied to another one.

// Where copies of one settings file go, best place first.
class CopyStore {
public:
    virtual ~CopyStore() = default;
    virtual std::vector<std::string> Places() const = 0;
    // A new, empty file at the place, only for this user; none when the
    // place cannot take it, error telling why.
    virtual std::unique_ptr<FileBytes> Create(const std::string& place, unsigned long& error) = 0;
    // The copy at the place, if there is one and it is this user's own.
    virtual std::unique_ptr<FileBytes> Open(const std::string& place) = 0;
    virtual void Remove(const std::string& place) = 0;
    // Gives the file at one place another name, where no file is yet;
    // needs no room on the drive. False when it could not.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;

    // Where marks of the file go, in the user's own state folder, named
    // after its identity on disk: each names a path the file was saved in
    // place through, so that a good save through any of its names (hard
    // links in other folders) finds the copies kept beside the others.
    // Made, opened and removed as copies are. None where the store keeps
    // no marks.
    virtual std::vector<std::string> MarkPlaces(const FileBytes::Identity&) const { return {}; }
    // The store of the same file reached by another of its names, a full
    // path; none where the store cannot tell.
    virtual std::unique_ptr<CopyStore> CopiesOfName(const std::string&) const { return nullptr; }

    // The file the copies are of, opened through the folder the store
    // holds (a link put at its name since is not followed), to read and,
    // where the user may, to write. None when no plain file opens there;
    // then `there` tells whether one may be there all the same (it would
    // not open, its name could not be looked at, a link stands in its
    // place), so that its copies wait for a start that can open it.
    virtual std::unique_ptr<FileBytes> OpenFile(bool& there) = 0;
};

// What a copy says of itself.
struct SaveCopyHeader {
    std::string file; // the settings file's full path, links followed
    FileBytes::Identity identity;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::uint64_t sum = 0; // of the old bytes and then the new ones
    // When the save began to write the file (SaveClockNow()), and the
    // piece its writes leave whole (FileBytes::WholePiece()).
    std::int64_t began = 0;
    std::uint64_t piece = 1;
    std::uint64_t dataOffset = 0; // where the old bytes start in the copy
};

// No settings file comes near this; a copy's header claiming more is
// none of ours, and times reckoned from sizes stay far from overflow.
constexpr std::uint64_t LargestCopied = std::uint64_t{1} << 40;

// How long after it began a save's own writes can have changed the file:
// a file changed later than that was changed by someone else. `began` is
// taken just before the file's first write, and what follows is one
// write and a cut to length into the system's cache (the flush after
// changes no time): a few seconds, more for a text of many megabytes.
std::int64_t SaveWritesWithinNs(const SaveCopyHeader& header);

// a + b, held at the int64 range's ends: a copy's times and sizes are
// read from a file anyone may have written.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

// Fills a new copy: the header, the file's bytes as they are now, read
// to their end, and the new text; flushed to disk. The header's sizes
// and sum are what was written. False when any of it failed, error
// telling why.
bool WriteSaveCopy(FileBytes& copy, FileBytes& file, const std::string& filePath,
                   const FileBytes::Identity& identity, const std::string& text,
                   SaveCopyHeader& header, unsigned long& error);

// A start about to put the old text back records the time in the copy as
// the save's: its own writes, cut off, leave pieces as the save's did,
// and the next start must still take them for what they are. False when
// the copy could not be written.
bool StampRestoreBegins(FileBytes& copy, SaveCopyHeader& header);

// The time again, just before the file's first write, after the copy's
// flushes (which a slow disk can make take minutes), and flushed itself
// (one small write): after a power cut the copy holds the time the
// file's writes are measured from, not the earlier one.
bool StampWriteBegins(FileBytes& copy, SaveCopyHeader& header);

enum class CopyState {
    NotACopy,   // not a copy this program wrote
    Incomplete, // cut off while it was written: the file was not touched yet
    Damaged,    // whole in length but not in content
    Unreadable, // the disk did not give its bytes (an I/O error): for later
    Whole
};

// Reads and checks a copy; the header is filled unless it is not one.
CopyState ReadSaveCopy(FileBytes& copy, SaveCopyHeader& header);

// What the file holds, as measured against its copy.
enum class FileAgainstCopy {
    Old,      // exactly what it held before the save
    New,      // exactly what the save was writing
    // What the save's cut-off write (or its undo's) leaves, and nothing
    // else: each whole piece the new text's or the old one's (zeros where
    // the old text had ended), and changed no later than the save's
    // writes can have changed it.
    Between,
    Other,    // something else: changed since, by someone else
    Unreadable
};

FileAgainstCopy CompareWithCopy(FileBytes& file, FileBytes& copy, const SaveCopyHeader& header);

// Writes the old bytes back, restores the old length and flushes. False
// with the system's error when any of it failed.
bool RestoreFromCopy(FileBytes& file, FileBytes& copy, const SaveCopyHeader& header,
                     unsigned long& error);

// The name of a file's copy in a folder shared by many settings files:
// the file's name and a digest of its full path.
std::string SharedCopyName(const std::string& filePath, const std::string& fileName);

// The name of one of a file's marks in the state folder: its identity on
// disk and the mark's number.
std::string MarkName(const FileBytes::Identity& identity, int number);
constexpr int MarksPerFile = 8;
