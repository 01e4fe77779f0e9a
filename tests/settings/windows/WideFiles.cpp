/*
 * Converts names between UTF-8 and UTF-16, reads and writes whole files through the wide Win32
 * calls, and stages a save that dies partway. For the last, CutOffSave gives WriteInPlace a
 * wrapper round the real file that passes reads, locks and the reservation through but lets at
 * most one write reach it. Later writes and every resize fail, so the old bytes cannot be put back
 * through the wrapper and the mix stays in the file.
 */
#include "WideFiles.h"

#include "settings/InPlaceWrite.h"
#include "settings/SystemFiles.h"
#include "TestFiles.h"

#include <algorithm>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

std::wstring WideOf(const std::string& utf8)
{
    // A UTF-8 byte never becomes more than one UTF-16 unit, so the byte count is room enough:
    // U+6E38 goes from 3 bytes to 1 unit, U+1F3AE from 4 to 2. The resize then trims to the count
    // returned.
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                             static_cast<int>(utf8.size()),
                                                             &wide[0], static_cast<int>(wide.size()))));
    return wide;
}

std::string Utf8Of(const std::wstring& wide)
{
    // Three bytes per unit is the worst case; a surrogate pair has room for 6 and takes 4.
    std::string utf8(wide.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0],
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

std::string ReadWide(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to end the loop.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool WriteWide(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 makes the open fail while another handle has the file open for reading or
    // writing.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                 nullptr) &&
                       written == bytes.size();
    CloseHandle(file);
    return whole;
}

namespace {

// The real file, whose first write stops halfway (or after the bytes
// given) and whose every later write fails, as if the process had died
// there.
class StopsHalfway : public FileBytes {
public:
    StopsHalfway(FileBytes& file, std::size_t written) : m_file(file), m_written(written) {}

    std::optional<std::uint64_t> Size() override { return m_file.Size(); }
    std::optional<Identity> Id() override { return m_file.Id(); }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        return m_file.ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        // Without a given count, a 37-byte write stops after 18; a given count is capped below at
        // the write's own size.
        const std::size_t reached = m_written == std::string::npos ? size / 2 : m_written;
        if (!m_stopped && m_file.WriteAt(offset, data, std::min(reached, size)))
            m_file.Flush();
        // Set even if the real write failed, so an undo tried through this object is refused as
        // well.
        m_stopped = true;
        return false;
    }
    bool Resize(std::uint64_t) override { return false; }
    std::optional<std::int64_t> LastChanged() override { return m_file.LastChanged(); }
    bool Lock(LockKind kind) override { return m_file.Lock(kind); }
    // Halfway is at any byte.
    std::uint64_t WholePiece() const override
    {
        return m_written == std::string::npos ? 1 : m_file.WholePiece();
    }
    void Unlock() override { m_file.Unlock(); }
    bool Flush() override { return m_file.Flush(); }
    Reservation Reserve(std::uint64_t size) override { return m_file.Reserve(size); }
    unsigned long Error() const override { return ERROR_IO_DEVICE; }

private:
    FileBytes& m_file;
    std::size_t m_written;
    bool m_stopped = false;
};

} // namespace

std::string CutOffSave(const std::string& name, const std::string& text, std::size_t written)
{
    // ResolvePath changes its argument in place, hence the copy.
    std::string resolved = name;
    unsigned long error = 0;
    if (!system_files::ResolvePath(resolved, error))
        return std::string();
    const auto file = OpenExisting(resolved);
    if (!file)
        return std::string();
    StopsHalfway stopping(*file, written);
    const WriteResult result =
        WriteInPlace(stopping, resolved, text, *system_files::CopiesOf(resolved));
    return result.outcome == WriteOutcome::WriteFailedCopyKept ? result.keptCopy : std::string();
}
