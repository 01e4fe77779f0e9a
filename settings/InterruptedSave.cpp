#include "settings/InterruptedSave.h"

#include "settings/CopyMarks.h"
#include "settings/RetiredCopies.h"
#include "settings/SetAside.h"
#include "settings/SystemFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

enum class Verdict {
    Settled,     // the file holds one whole content: the copy can go
    Kept,        // the copy is the user's now
    NeedsRights, // the file needs the copy, and this user may not write it
    NotYet,      // putting it back failed (an I/O error): for the next start
    Foreign      // not a copy this program wrote: left alone, not reported
};

// Whether a mark still names filePath for the file with that identity:
// a save through this name was cut off, and the file it wrote may live on
// under another name (a hard link) since this one was given to a new file.
bool MarkedThrough(const FileBytes::Identity& identity, const std::string& filePath,
                   CopyStore& copies)
{
    bool marked = false;
    ForEachMark(identity, copies, [&](const std::string&, auto&, const auto& named) {
        marked = marked || named == filePath;
    });
    return marked;
}

// How a name's copies are looked at: from a start through that name, or
// through a mark, for the one file of that identity which a start through
// another of its names holds.
enum class Through { Name, Mark };

Verdict Settle(const std::string& filePath, FileBytes* file, FileBytes& copy, CopyStore& copies,
               Through through, bool& restored)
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
    case CopyState::Unreadable:
        return Verdict::NotYet;
    case CopyState::Whole:
        break;
    }
    // A copy beside a file is another file's when the folder was copied
    // or moved since: its identity on disk tells.
    const auto identity = file ? file->Id() : std::nullopt;
    if (header.file != filePath || !identity || *identity != header.identity) {
        // Another file's copy beside the marked name, or one that a start
        // through the file's other name settles: left where it is.
        if (through == Through::Mark ||
            (header.file == filePath && MarkedThrough(header.identity, filePath, copies)))
            return Verdict::Foreign;
        return Verdict::Kept;
    }
    switch (CompareWithCopy(*file, copy, header)) {
    case FileAgainstCopy::Old:
    case FileAgainstCopy::New:
        return Verdict::Settled;
    case FileAgainstCopy::Between: {
        if (!file->Writable())
            return Verdict::NeedsRights;
        // Without the new time in the copy, a cut-off undo would be
        // taken for another writer's text at the next start.
        if (!StampRestoreBegins(copy, header))
            return Verdict::NotYet;
        unsigned long error = 0;
        restored = RestoreFromCopy(*file, copy, header, error);
        return restored ? Verdict::Settled : Verdict::NotYet;
    }
    case FileAgainstCopy::Unreadable:
        return Verdict::NotYet;
    case FileAgainstCopy::Other:
        break;
    }
    return Verdict::Kept;
}

// Whether the file holds the whole new text of the save that made one of
// its copies: then that save ended, and no earlier copy may revert it.
bool HoldsANewText(const std::string& filePath, FileBytes* file, CopyStore& copies)
{
    const auto identity = file ? file->Id() : std::nullopt;
    for (const std::string& place : copies.Places()) {
        std::unique_ptr<FileBytes> copy = copies.Open(place);
        SaveCopyHeader header;
        if (copy && identity && ReadSaveCopy(*copy, header) == CopyState::Whole &&
            header.file == filePath && header.identity == *identity &&
            CompareWithCopy(*file, *copy, header) == FileAgainstCopy::New)
            return true;
    }
    return false;
}

InterruptedSave SettleCopies(const std::string& filePath, FileBytes* file, CopyStore& copies,
                             Through through)
{
    if (HoldsANewText(filePath, file, copies)) {
        // Through a mark, the name may lead to another file by now.
        const auto identity = file->Id();
        RetireCopies(filePath, copies, through == Through::Mark ? &*identity : nullptr);
        return {};
    }
    InterruptedSave found;
    for (const std::string& place : copies.Places()) {
        std::unique_ptr<FileBytes> copy = copies.Open(place);
        if (!copy)
            continue;
        bool restored = false;
        switch (Settle(filePath, file, *copy, copies, through, restored)) {
        case Verdict::Settled:
            copy.reset();
            copies.Remove(place);
            break;
        case Verdict::Kept:
            found.keptCopies.push_back(SetAside(copies, place, std::move(copy)));
            break;
        case Verdict::NeedsRights:
            found.copiesNeedingRights.push_back(place);
            break;
        case Verdict::NotYet:
            found.copiesNotAppliedYet.push_back(place);
            break;
        case Verdict::Foreign:
            break;
        }
        found.restored = found.restored || restored;
    }
    return found;
}

// A save running in place holds the file: its copy is settled after. The
// lock is taken once, when a copy first needs it, and held to the end of
// the start: however many names it follows, a start waits for another
// program once.
class FileLockOnce {
public:
    explicit FileLockOnce(FileBytes* file) : m_file(file) {}
    bool Held()
    {
        if (!m_file)
            return true;
        if (!m_lock)
            m_lock.emplace(*m_file);
        return m_lock->Held();
    }

private:
    FileBytes* m_file;
    std::optional<HeldLock> m_lock;
};

// Another program held the file longer than a start waits: the file was
// not looked at, and these copies wait for the next start.
InterruptedSave WaitingForFile(CopyStore& copies)
{
    InterruptedSave busy;
    for (const std::string& place : copies.Places())
        if (copies.Open(place))
            busy.copiesWaitingForFile.push_back(place);
    return busy;
}

InterruptedSave SettleHeld(const std::string& filePath, FileBytes* file, CopyStore& copies,
                           Through through)
{
    InterruptedSave found = SettleCopies(filePath, file, copies, through);
    // Nothing waits at this name's places for a start with more rights:
    // its marks have nothing left to point a later save to.
    const auto identity = file ? file->Id() : std::nullopt;
    if (identity && found.copiesNeedingRights.empty() && found.copiesNotAppliedYet.empty())
        ForgetMarks(*identity, filePath, copies);
    return found;
}

} // namespace

InterruptedSave SettleHeld(const std::string& filePath, FileBytes* file, CopyStore& copies)
{
    return SettleHeld(filePath, file, copies, Through::Name);
}

InterruptedSave RecoverFromCopies(const std::string& filePath, FileBytes* file, CopyStore& copies)
{
    FileLockOnce lock(file);
    return lock.Held() ? SettleHeld(filePath, file, copies) : WaitingForFile(copies);
}

namespace {

void Merge(InterruptedSave& into, const InterruptedSave& found)
{
    into.restored = into.restored || found.restored;
    for (auto [to, from] : {std::pair{&into.keptCopies, &found.keptCopies},
                            std::pair{&into.copiesNeedingRights, &found.copiesNeedingRights},
                            std::pair{&into.copiesWaitingForFile, &found.copiesWaitingForFile},
                            std::pair{&into.copiesNotAppliedYet, &found.copiesNotAppliedYet}})
        to->insert(to->end(), from->begin(), from->end());
}

// A save cut off through another name of the file (a hard link in another
// folder) left its copy beside that name; its mark, named after the
// file's identity, tells where. Its copies of this very file are settled
// as a start through that name would, whatever that name leads to now
// (another program may have given it to a new file); other copies there
// are left alone.
InterruptedSave SettleThroughMarks(const std::string& filePath, FileBytes& file,
                                   CopyStore& copies, FileLockOnce& lock)
{
    InterruptedSave found;
    const auto identity = file.Id();
    if (!identity)
        return found;
    ForEachMark(*identity, copies, [&](const std::string&, auto& mark, const auto& named) {
        mark.reset();
        if (!named || *named == filePath)
            return;
        const std::unique_ptr<CopyStore> otherCopies = copies.CopiesOfName(*named);
        if (otherCopies)
            Merge(found, lock.Held() ? SettleHeld(*named, &file, *otherCopies, Through::Mark)
                                     : WaitingForFile(*otherCopies));
    });
    return found;
}

} // namespace

InterruptedSave RecoverInterruptedSave(const std::string& path)
{
    std::string resolved = path;
    unsigned long error = 0;
    if (!system_files::ResolvePath(resolved, error))
        return {};
    system_files::RemoveLeftTemporaryFiles(resolved);
    const std::unique_ptr<CopyStore> copies = system_files::CopiesOf(resolved);
    bool there = false;
    const std::unique_ptr<FileBytes> file = copies->OpenFile(there);
    // There, and yet not opened (an I/O error): its copies wait for a
    // start that can open it.
    if (!file && there) {
        InterruptedSave later = WaitingForFile(*copies);
        later.copiesNotAppliedYet.swap(later.copiesWaitingForFile);
        return later;
    }
    InterruptedSave found;
    FileLockOnce lock(file.get());
    if (file)
        Merge(found, SettleThroughMarks(resolved, *file, *copies, lock));
    // Almost every start finds no copy. A mark naming this path may still
    // be there (a save killed between removing its copy and its mark):
    // nothing waits at this name's places for it.
    bool any = false;
    for (const std::string& place : copies->Places())
        any = any || copies->Open(place) != nullptr;
    if (!any) {
        if (const auto identity = file ? file->Id() : std::nullopt)
            ForgetMarks(*identity, resolved, *copies);
        return found;
    }
    Merge(found, lock.Held() ? SettleHeld(resolved, file.get(), *copies) : WaitingForFile(*copies));
    return found;
}
