// Two configurators at once on real files: one writes the settings file
// in place while the other starts (and settles copies of cut-off saves)
// or ends a good Save (and retires copies). The copy of a save that is
// still running is that save's own: no one else applies or removes it.
#include "settings/InPlaceWrite.h"
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"
#include "settings/SystemFiles.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\n";
const std::string NewText = "Video\n{\n    Gamma 9\n    AnisoFiltration 8\n}\n";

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
    bool Flush() override { return m_file->Flush(); }
    Reservation Reserve(std::uint64_t size) override { return m_file->Reserve(size); }
    unsigned long Error() const override { return m_file->Error(); }

private:
    std::unique_ptr<FileBytes> m_file;
    std::function<void()> m_other;
    bool m_killed;
};

struct SecondWriterCase {
    const char* name;
    void (*other)(const std::string& path);
    bool killed; // the running save dies right after the other acts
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
    Meanwhile file(system_files::OpenExisting(path), [&] { c.other(path); }, c.killed);
    try {
        EXPECT_EQ(WriteInPlace(file, path, NewText, *copies).outcome, WriteOutcome::Written);
    } catch (const Killed&) {
        // The process is gone, and the next start settles its copy.
        RecoverInterruptedSave(path);
    }
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == (c.killed ? OldText : NewText)) << now;
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{SettingsFileName});
    unsetenv("XDG_STATE_HOME");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondWriter,
    testing::Values(
        SecondWriterCase{"AnotherStart", [](const std::string& path) { RecoverInterruptedSave(path); },
                         false},
        SecondWriterCase{"AnotherGoodSaveThenAKill",
                         [](const std::string& path) { RetireCopiesOf(path); }, true}),
    [](const testing::TestParamInfo<SecondWriterCase>& info) { return info.param.name; });

} // namespace
