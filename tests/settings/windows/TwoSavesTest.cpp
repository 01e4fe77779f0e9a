// Two configurators saving a file with a second name at once, both in
// place: one starts its save between the other's write and its resize.
// It waits for the other, and the file holds the last save's whole text.
#include "settings/InPlaceWrite.h"
#include "settings/SettingsFile.h"
#include "settings/SystemFiles.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const std::string ShortContent = "Video\r\n{\r\n    AnisoFiltration 1\r\n}\r\n";
const std::string OldContent =
    "Video\r\n{\r\n    AnisoFiltration 8\r\n    Gamma 5\r\n    Shadows 2\r\n}\r\n";
const std::string LongContent = "Video\r\n{\r\n    AnisoFiltration 16\r\n    Gamma 9\r\n}\r\n";

// A file whose save is watched: steps run around its lock, and before
// its resize.
class Watched : public FileBytes {
public:
    Watched(FileBytes& file, std::function<void()> beforeLock, std::function<void()> afterLock,
            std::function<void()> beforeResize)
        : m_file(file), m_beforeLock(beforeLock), m_afterLock(afterLock),
          m_beforeResize(beforeResize)
    {
    }

    std::optional<std::uint64_t> Size() override { return m_file.Size(); }
    std::optional<Identity> Id() override { return m_file.Id(); }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        return m_file.ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        return m_file.WriteAt(offset, data, size);
    }
    bool Resize(std::uint64_t size) override
    {
        Once(m_beforeResize);
        return m_file.Resize(size);
    }
    bool Flush() override { return m_file.Flush(); }
    Reservation Reserve(std::uint64_t size) override { return m_file.Reserve(size); }
    std::optional<std::int64_t> LastChanged() override { return m_file.LastChanged(); }
    bool Lock(LockKind kind) override
    {
        Once(m_beforeLock);
        const bool locked = m_file.Lock(kind);
        Once(m_afterLock);
        return locked;
    }
    void Unlock() override { m_file.Unlock(); }
    unsigned long Error() const override { return m_file.Error(); }

private:
    static void Once(std::function<void()>& step)
    {
        if (step) {
            step();
            step = nullptr;
        }
    }

    FileBytes& m_file;
    std::function<void()> m_beforeLock;
    std::function<void()> m_afterLock;
    std::function<void()> m_beforeResize;
};

// Whether a handle holds the lock a save takes: one byte at 2^62.
bool SaveLockHeld(const std::wstring& path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at{};
    at.OffsetHigh = DWORD{1} << 30;
    const bool held =
        !LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    if (!held)
        UnlockFileEx(handle, 0, 1, 0, &at);
    CloseHandle(handle);
    return held;
}

std::string Resolved(const std::string& path)
{
    std::string resolved = path;
    unsigned long error = 0;
    EXPECT_TRUE(system_files::ResolvePath(resolved, error));
    return resolved;
}

// The second save runs on a thread of its own, from just before the
// first one's resize: until it ends, or until it asks for the lock the
// first one holds. It must wait there, and write its whole text after.
TEST(TwoSavesInPlace, LeaveOneWholeText)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    // Longer than the first save's text: cut off, it shows.
    WriteBytes(path, OldContent);
    const std::wstring wide = std::filesystem::path(path).wstring();
    ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(folder.File("second.info")).c_str(),
                                wide.c_str(), nullptr));
    const std::string resolved = Resolved(path);
    const std::string secondName = Resolved(folder.File("second.info"));
    const auto file = OpenExisting(resolved);
    const auto secondFile = OpenExisting(secondName);
    ASSERT_TRUE(file && secondFile);

    std::atomic<bool> asked{false}, ended{false};
    WriteResult other{WriteOutcome::WriteFailed};
    std::string seenWhenLocked;
    Watched second(
        *secondFile, [&] { asked = true; }, [&] { seenWhenLocked = ReadBytes(path); }, nullptr);
    std::thread otherSave;
    bool lockedMeanwhile = false;
    Watched first(*file, nullptr, nullptr, [&] {
        lockedMeanwhile = SaveLockHeld(wide);
        otherSave = std::thread([&] {
            other = WriteInPlace(second, secondName, LongContent,
                                 *system_files::CopiesOf(secondName));
            ended = true;
        });
        while (!asked && !ended)
            std::this_thread::yield();
    });
    const WriteResult result =
        WriteInPlace(first, resolved, ShortContent, *system_files::CopiesOf(resolved));
    otherSave.join();

    EXPECT_EQ(result.outcome, WriteOutcome::Written);
    EXPECT_EQ(other.outcome, WriteOutcome::Written);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_EQ(seenWhenLocked, ShortContent) << "the second save did not wait for the first";
    EXPECT_EQ(ReadBytes(path), LongContent);
}

} // namespace
