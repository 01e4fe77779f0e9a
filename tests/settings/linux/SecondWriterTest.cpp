// Two configurators at once on real files: one writes the settings file
// in place while the other starts (and settles copies of cut-off saves),
// ends a good Save (and retires copies), or saves in place through a
// second name. The copy of a save that is still running is that save's
// own: no one else applies or removes it; and a start or a second save
// waits for the running one, so the file ends whole.
#include "settings/BoundedWait.h"
#include "settings/InPlaceWrite.h"
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"
#include "settings/SystemFiles.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\n";
const std::string NewText = "Video\n{\n    Gamma 9\n    AnisoFiltration 8\n}\n";
const std::string OthersText = "Video\n{\n    AnisoFiltration 16\n    Gamma 9\n    Shadows 1\n}\n";

// Set while a thread waits for a file's lock (the wait's hook runs).
std::atomic<bool> someoneWaits{false};

// The other configurator, on a thread of its own: it runs until it ends
// or waits for the running save's lock.
class OtherWriter {
public:
    OtherWriter(void (*act)(const std::string&), const std::string& path) : m_act(act), m_path(path)
    {
    }
    ~OtherWriter() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void RunUntilItEndsOrWaits()
    {
        someoneWaits = false;
        bounded_wait::SetWhileWaiting([] { someoneWaits = true; });
        m_thread = std::thread([this] {
            m_act(m_path);
            m_ended = true;
        });
        while (!m_ended && !someoneWaits)
            std::this_thread::yield();
    }

private:
    void (*m_act)(const std::string&);
    std::string m_path;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// A second configurator's save in place through the file's second name.
void SaveThroughSecondName(const std::string& path)
{
    const std::string second = path + ".second";
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    {
        const auto file = OpenExisting(second);
        ASSERT_TRUE(file);
        EXPECT_EQ(WriteInPlace(*file, second, OthersText, *system_files::CopiesOf(second)).outcome,
                  WriteOutcome::Written);
    }
    unlink(second.c_str());
}

struct Killed {};

// The file as the running save sees it: halfway through its write the
// other configurator acts, then the save goes on, or dies there.
class Meanwhile : public FileBytes {
public:
    Meanwhile(std::unique_ptr<FileBytes> file, std::function<void()> other, bool killed)
        : m_file(std::move(file)), m_other(std::move(other)), m_killed(killed)
    {
    }
    std::optional<std::uint64_t> Size() override { return m_file->Size(); }
    std::optional<Identity> Id() override { return m_file->Id(); }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        return m_file->ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        const std::size_t half = size / 2;
        if (!m_file->WriteAt(offset, data, half))
            return false;
        m_other();
        if (m_killed)
            throw Killed{};
        return m_file->WriteAt(offset + half, data + half, size - half);
    }
    bool Resize(std::uint64_t size) override { return m_file->Resize(size); }
    std::optional<std::int64_t> LastChanged() override { return m_file->LastChanged(); }
    bool Lock(LockKind kind) override { return m_file->Lock(kind); }
    // Its write stops halfway, at any byte.
    std::uint64_t WholePiece() const override { return 1; }
    void Unlock() override { m_file->Unlock(); }
    bool Flush() override { return m_file->Flush(); }
    Reservation Reserve(std::uint64_t size) override { return m_file->Reserve(size); }
    unsigned long Error() const override { return m_file->Error(); }

private:
    std::unique_ptr<FileBytes> m_file;
    std::function<void()> m_other;
    bool m_killed;
};

enum class Ends { Old, New, Others };

struct SecondWriterCase {
    const char* name;
    void (*other)(const std::string& path);
    bool killed; // the running save dies right after the other acts
    Ends ends;   // whose text the file holds at the end
};

void PrintTo(const SecondWriterCase& param, std::ostream* out)
{
    *out << param.name;
}

class SecondWriter : public testing::TestWithParam<SecondWriterCase> {};

TEST_P(SecondWriter, LeavesTheRunningSavesCopyAlone)
{
    const SecondWriterCase& c = GetParam();
    TestFolder state;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, OldText);

    const auto copies = system_files::CopiesOf(path);
    OtherWriter other(c.other, path);
    Meanwhile file(OpenExisting(path), [&] { other.RunUntilItEndsOrWaits(); },
                   c.killed);
    try {
        EXPECT_EQ(WriteInPlace(file, path, NewText, *copies).outcome, WriteOutcome::Written);
    } catch (const Killed&) {
        // The process is gone, and the next start settles its copy.
        RecoverInterruptedSave(path);
    }
    other.Join();
    const std::string now = ReadBytes(path);
    const std::string texts[] = {OldText, NewText, OthersText};
    EXPECT_TRUE(now == texts[static_cast<int>(c.ends)]) << now;
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
    unsetenv("XDG_STATE_HOME");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondWriter,
    testing::Values(
        SecondWriterCase{"AnotherStart", [](const std::string& path) { RecoverInterruptedSave(path); },
                         false, Ends::New},
        SecondWriterCase{"AnotherGoodSaveThenAKill",
                         [](const std::string& path) { RetireCopiesOf(path); }, true, Ends::Old},
        SecondWriterCase{"AnotherSaveInPlace", SaveThroughSecondName, false, Ends::Others}),
    [](const testing::TestParamInfo<SecondWriterCase>& info) { return info.param.name; });

} // namespace
