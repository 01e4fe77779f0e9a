/*
 * Builds and checks the copy that lets a cut-off save in place be undone: a text header, then the
 * file's old bytes, then the new text. WriteSaveCopy puts down both contents before the header, so
 * a header with gaps marks an unfinished copy. ReadSaveCopy follows the same layout, checking the
 * header, the length and then the sum, and sorts the copy into a CopyState. StampWriteBegins and
 * StampRestoreBegins rewrite the header alone, with a fresh time. The last functions give the
 * clock and the names of shared copies and marks.
 */
#include "settings/SaveCopy.h"

#include "settings/CopyBytes.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

using copy_bytes::Chunk;
using copy_bytes::ReadExactly;

namespace {

// ReadSaveCopy compares this byte for byte: with any change here, copies already on disk would
// read as NotACopy, and recovery would neither apply nor remove them.
const std::string Magic = "Skarvane Configurator: the settings file before a save\n";

// Fixed-width numbers, so the header's length depends on the path alone
// and it can be written in its place once the sizes and sum are known.
std::string Field(const char* name, std::uint64_t value, bool hex = false)
{
    char text[64];
    std::snprintf(text, sizeof text, hex ? "%s %016" PRIx64 "\n" : "%s %020" PRIu64 "\n", name,
                  value);
    return text;
}

// The order of fields must match the ParseField calls in ReadSaveCopy. The path's length precedes
// the path, so the reader knows how much to read.
std::string HeaderText(const SaveCopyHeader& header)
{
    return Magic + Field("volume", header.identity.volume) +
           Field("index", header.identity.index) + Field("old", header.oldSize) +
           Field("new", header.newSize) + Field("sum", header.sum, true) +
           Field("began", static_cast<std::uint64_t>(header.began)) +
           Field("piece", header.piece) +
           Field("path", header.file.size()) + header.file + "\n";
}

// FNV-1a, 64 bits: enough to tell a copy that the disk has damaged.
class Sum {
public:
    void Add(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            // Without the cast, a byte above 127 would be sign-extended where char is signed and
            // change the upper bits of the sum too.
            m_value ^= static_cast<unsigned char>(data[i]);
            m_value *= 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ull;
};

// Takes one line exactly as Field writes it, at the offset at, which moves on only on success.
// Formatting a zero gives the length to expect.
bool ParseField(const std::string& text, std::size_t& at, const char* name, std::uint64_t& value,
                bool hex = false)
{
    const std::string expected = Field(name, 0, hex);
    if (text.size() < at + expected.size())
        return false;
    const std::string line = text.substr(at, expected.size());
    const std::string prefix = std::string(name) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '\n')
        return false;
    value = 0;
    for (std::size_t i = prefix.size(); i + 1 < line.size(); ++i) {
        const char c = line[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : -1;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    at += expected.size();
    return true;
}

} // namespace

bool WriteSaveCopy(FileBytes& copy, FileBytes& file, const std::string& filePath,
                   const FileBytes::Identity& identity, const std::string& text,
                   SaveCopyHeader& header, unsigned long& error)
{
    header = SaveCopyHeader{};
    header.file = filePath;
    header.identity = identity;
    // The sizes and sum are still unset here, but their width is fixed, so the offset already
    // holds for the final header.
    header.dataOffset = HeaderText(header).size();

    // The file's own bytes, read to their end just now: it may have
    // changed since it was loaded.
    Sum sum;
    std::vector<char> buffer(Chunk);
    for (;;) {
        std::size_t got = 0;
        // oldSize doubles as the read position and, past dataOffset, the write position; at the
        // end it is the number of bytes copied.
        if (!file.ReadAt(header.oldSize, buffer.data(), buffer.size(), got)) {
            error = file.Error();
            return false;
        }
        if (got == 0)
            break;
        if (!copy.WriteAt(header.dataOffset + header.oldSize, buffer.data(), got)) {
            error = copy.Error();
            return false;
        }
        sum.Add(buffer.data(), got);
        header.oldSize += got;
    }
    header.newSize = text.size();
    sum.Add(text.data(), text.size());
    header.sum = sum.Value();
    // Taken again by StampWriteBegins() just before the file's first byte
    // changes.
    header.began = SaveClockNow();
    // At least 1, because ReadSaveCopy rejects a header whose piece is 0.
    header.piece = std::max<std::uint64_t>(file.WholePiece(), 1);
    const std::string headerText = HeaderText(header);
    if (!copy.WriteAt(header.dataOffset + header.oldSize, text.data(), text.size()) ||
        !copy.WriteAt(0, headerText.data(), headerText.size()) || !copy.Flush()) {
        error = copy.Error();
        return false;
    }
    return true;
}

std::int64_t SaveWritesWithinNs(const SaveCopyHeader& header)
{
    // Three seconds plus one for each full 2 MiB of the larger content: for 5 MiB, size >> 21 is
    // 2, which gives 5 seconds. The cap bounds the result whatever sizes the header holds.
    const std::uint64_t size = std::min(std::max(header.oldSize, header.newSize), LargestCopied);
    return 3'000'000'000 + static_cast<std::int64_t>(size >> 21) * 1'000'000'000;
}

bool StampRestoreBegins(FileBytes& copy, SaveCopyHeader& header)
{
    return StampWriteBegins(copy, header);
}

bool StampWriteBegins(FileBytes& copy, SaveCopyHeader& header)
{
    // The sum covers the two contents and not the header, so a new time leaves it valid; the fixed
    // width keeps the data where it is.
    header.began = SaveClockNow();
    const std::string headerText = HeaderText(header);
    return copy.WriteAt(0, headerText.data(), headerText.size()) && copy.Flush();
}

CopyState ReadSaveCopy(FileBytes& copy, SaveCopyHeader& header)
{
    // The fixed part, then the path it announces.
    const std::size_t fixed = HeaderText(SaveCopyHeader{}).size() - 1;
    // The one byte left out is the newline after the empty path, so this read ends just where the
    // path's own bytes begin.
    std::string text(fixed, '\0');
    std::size_t got = 0;
    if (!copy.ReadAt(0, &text[0], text.size(), got))
        return CopyState::Unreadable;
    text.resize(got);
    // The header is written last, over the zeros of a hole: a copy cut
    // off before that or while it was written has zeros where the rest of
    // its header would be.
    const bool cutOff = text.size() < fixed || text.find('\0') != std::string::npos;
    const std::string written = text.substr(0, text.find('\0'));
    // An empty file, or one with just the beginning of Magic before its first zero, counts as
    // Incomplete; any other start is NotACopy.
    if (written.compare(0, Magic.size(), Magic) != 0)
        return written.size() < Magic.size() && Magic.compare(0, written.size(), written) == 0
                   ? CopyState::Incomplete
                   : CopyState::NotACopy;
    std::size_t at = Magic.size();
    std::uint64_t pathSize = 0;
    std::uint64_t began = 0;
    SaveCopyHeader read;
    if (!ParseField(text, at, "volume", read.identity.volume) ||
        !ParseField(text, at, "index", read.identity.index) ||
        !ParseField(text, at, "old", read.oldSize) || !ParseField(text, at, "new", read.newSize) ||
        !ParseField(text, at, "sum", read.sum, true) ||
        !ParseField(text, at, "began", began) || !ParseField(text, at, "piece", read.piece) ||
        !ParseField(text, at, "path", pathSize))
        return cutOff ? CopyState::Incomplete : CopyState::NotACopy;
    // Checked before use: pathSize sets the size of an allocation, and a larger began would not
    // fit the signed time.
    if (pathSize > (1u << 16) || read.oldSize > LargestCopied || read.newSize > LargestCopied ||
        read.piece == 0 || read.piece > (1u << 20) ||
        began > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return CopyState::NotACopy;
    read.began = static_cast<std::int64_t>(began);
    std::string path(static_cast<std::size_t>(pathSize) + 1, '\0');
    if (!copy.ReadAt(at, &path[0], path.size(), got))
        return CopyState::Unreadable;
    if (got < path.size() ||
        path.find('\0') != std::string::npos)
        return CopyState::Incomplete;
    if (path.back() != '\n')
        return CopyState::NotACopy;
    path.pop_back();
    read.file = path;
    read.dataOffset = HeaderText(read).size();
    // Callers get the header from here on, so a copy found Damaged below still tells which file it
    // belongs to.
    header = read;

    const auto size = copy.Size();
    const std::uint64_t expected = read.dataOffset + read.oldSize + read.newSize;
    if (!size || *size < expected)
        return CopyState::Incomplete;
    if (*size > expected)
        return CopyState::Damaged;
    Sum sum;
    std::vector<char> buffer(Chunk);
    // Old and new bytes are summed as one run, in the order WriteSaveCopy added them; where the
    // chunks split makes no difference.
    for (std::uint64_t done = 0; done < read.oldSize + read.newSize;) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(Chunk, read.oldSize + read.newSize - done));
        std::size_t gotPiece = 0;
        if (!copy.ReadAt(read.dataOffset + done, buffer.data(), piece, gotPiece))
            return CopyState::Unreadable;
        if (gotPiece != piece)
            return CopyState::Damaged;
        sum.Add(buffer.data(), piece);
        done += piece;
    }
    return sum.Value() == read.sum ? CopyState::Whole : CopyState::Damaged;
}

std::int64_t SaveClockNow()
{
    // Wall-clock time, since the stamp is read by a later process, perhaps after a reboot, when a
    // steady clock may have started over.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The digest of the full path tells apart files with the same name in different folders, such as
// a/x and b/x, when their copies share one folder.
std::string SharedCopyName(const std::string& filePath, const std::string& fileName)
{
    Sum digest;
    digest.Add(filePath.data(), filePath.size());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest.Value());
    return fileName + "." + hex + ".before-save";
}

// Built from the identity and not the path, so a start through any hard link of the file arrives
// at the same marks; number tells several marks apart.
std::string MarkName(const FileBytes::Identity& identity, int number)
{
    char name[80];
    std::snprintf(name, sizeof name, "file-%016" PRIx64 "-%016" PRIx64 ".names-%d",
                  identity.volume, identity.index, number);
    return name;
}
