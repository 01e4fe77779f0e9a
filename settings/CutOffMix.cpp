// What a save's cut-off write can have left of the settings file, and
// putting the old text back.
//
// The save writes the new text from the file's start in one write call
// (FileBytes::WriteAt loops only where the system takes less), then cuts
// the file to the new length; an undo (the save's own after a failed
// write, or a start's) writes the old text back the same way. A kill ends
// a write between pages of the file, a power cut or a full disk between
// blocks, and a disk writes a sector whole or not at all; all are whole
// multiples of the smallest (FileBytes::WholePiece()) from the file's
// start, and the page cache may reach the disk in any order. So what the
// writes of a save and of its undo leave, cut off anywhere, is the file
// piece by piece: each piece wholly the new text's or wholly the old
// one's (zeros where the old text had ended and the disk had not yet
// written), the new text's last piece ending where it ends. An undo of a
// longer new text stopped before its cut leaves one more split: the piece
// holding the old text's end is the old text up to there and what was
// after it (the new text, or zeros) from there, since the undo's write
// call ends at the old text's end. A mix split anywhere else inside a
// piece is another writer's text.
#include "settings/SaveCopy.h"

#include "settings/CopyBytes.h"

#include <algorithm>
#include <vector>

using copy_bytes::Chunk;
using copy_bytes::ReadExactly;

namespace {

// Walks the file piece by piece: each must be the new text's or the old
// one's.
class CutOffShape {
public:
    CutOffShape(const SaveCopyHeader& header) : m_header(header) {}

    // The file's bytes at the offset, and the copy's old and new bytes
    // there (each as far as its text reaches).
    void Add(std::uint64_t at, const char* bytes, std::size_t size, const char* oldBytes,
             const char* newBytes)
    {
        const std::uint64_t piece = m_header.piece;
        for (std::uint64_t start = at; start < at + size && m_fits;) {
            std::uint64_t end = std::min(at + size, (start / piece + 1) * piece);
            // The write call's own end is an end too.
            if (start < m_header.newSize && end > m_header.newSize)
                end = m_header.newSize;
            // A piece of the new text is whole: it ends at a piece's end
            // or the new text's, never where another writer's text stops.
            bool isNew = end <= m_header.newSize && (end % piece == 0 || end == m_header.newSize);
            bool isOld = true;
            // Past the old text's end: all the new text's, or all zeros.
            bool tailNew = true, tailZeros = true;
            for (std::uint64_t offset = start; offset < end; ++offset) {
                const char byte = bytes[offset - at];
                isNew = isNew && byte == newBytes[offset - at];
                if (offset < m_header.oldSize) {
                    isOld = isOld && byte == oldBytes[offset - at];
                } else {
                    tailZeros = tailZeros && byte == '\0';
                    tailNew = tailNew && offset < m_header.newSize && byte == newBytes[offset - at];
                }
            }
            // The undo's write ended at the old text's end inside this piece.
            const bool undoStopped = start < m_header.oldSize && end > m_header.oldSize && isOld &&
                                     tailNew && (end % piece == 0 || end == m_header.newSize);
            m_fits = isNew || (isOld && tailZeros) || undoStopped;
            start = end;
        }
    }

    bool Fits() const { return m_fits; }

private:
    const SaveCopyHeader& m_header;
    bool m_fits = true;
};

} // namespace

FileAgainstCopy CompareWithCopy(FileBytes& file, FileBytes& copy, const SaveCopyHeader& header)
{
    const auto size = file.Size();
    if (!size)
        return FileAgainstCopy::Unreadable;
    bool old = *size == header.oldSize;
    bool fresh = *size == header.newSize;
    // A cut-off write changes the length only between the two, and
    // leaves it at one of them or at a piece's end.
    bool between = *size >= std::min(header.oldSize, header.newSize) &&
                   *size <= std::max(header.oldSize, header.newSize) &&
                   (old || fresh || *size % header.piece == 0);
    CutOffShape shape(header);
    // Whole pieces at a time.
    const std::uint64_t step = header.piece * std::max<std::uint64_t>(1, Chunk / header.piece);
    std::vector<char> bytes(step), oldBytes(step), newBytes(step);
    for (std::uint64_t at = 0; at < *size && (old || fresh || between);) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(step, *size - at));
        if (!ReadExactly(file, at, bytes.data(), piece))
            return FileAgainstCopy::Unreadable;
        const auto inCopy = [&](std::uint64_t start, std::uint64_t length, std::vector<char>& into) {
            const std::uint64_t end = std::min<std::uint64_t>(length, at + piece);
            return at >= end ||
                   ReadExactly(copy, header.dataOffset + start + at, into.data(),
                               static_cast<std::size_t>(end - at));
        };
        if (!inCopy(0, header.oldSize, oldBytes) ||
            !inCopy(header.oldSize, header.newSize, newBytes))
            return FileAgainstCopy::Unreadable;
        for (std::size_t i = 0; i < piece && (old || fresh); ++i) {
            const std::uint64_t offset = at + i;
            old = old && offset < header.oldSize && bytes[i] == oldBytes[i];
            fresh = fresh && offset < header.newSize && bytes[i] == newBytes[i];
        }
        shape.Add(at, bytes.data(), piece, oldBytes.data(), newBytes.data());
        between = between && shape.Fits();
        at += piece;
    }
    if (old)
        return FileAgainstCopy::Old;
    if (fresh)
        return FileAgainstCopy::New;
    if (!between)
        return FileAgainstCopy::Other;
    // Changed when the save could not have: someone wrote it after, or set
    // its time back, whatever it holds now. A file's time may lag the
    // clock by its coarser tick, two seconds on FAT.
    constexpr std::int64_t TickSlackNs = 3'000'000'000;
    const auto changed = file.LastChanged();
    if (!changed || *changed < SaturatingAdd(header.began, -TickSlackNs) ||
        *changed > SaturatingAdd(header.began, SaveWritesWithinNs(header)))
        return FileAgainstCopy::Other;
    return FileAgainstCopy::Between;
}

bool RestoreFromCopy(FileBytes& file, FileBytes& copy, const SaveCopyHeader& header,
                     unsigned long& error)
{
    if (!copy_bytes::Move(copy, header.dataOffset, file, 0, header.oldSize, error))
        return false;
    if (!file.Resize(header.oldSize) || !file.Flush()) {
        error = file.Error();
        return false;
    }
    return true;
}
