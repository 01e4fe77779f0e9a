// Two configurators saving a file with a second name at once, both in
// place: one ends its whole save between the other's write and its
// resize. The file must hold one save's whole text.
#include "settings/InPlaceWrite.h"
#include "settings/SettingsFile.h"
#include "settings/SystemFiles.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const std::string ShortText = "Video\n{\n    AnisoFiltration 1\n}\n";
const std::string ShortContent = "Video\r\n{\r\n    AnisoFiltration 1\r\n}\r\n";
const std::string LongContent = "Video\r\n{\r\n    AnisoFiltration 16\r\n    Gamma 9\r\n}\r\n";

// The file as the first save sees it: the other save runs just before
// its resize.
class Meanwhile : public FileBytes {
public:
    Meanwhile(FileBytes& file, std::function<void()> other) : m_file(file), m_other(other) {}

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
        if (m_other) {
            m_other();
            m_other = nullptr;
        }
        return m_file.Resize(size);
    }
    bool Flush() override { return m_file.Flush(); }
    Reservation Reserve(std::uint64_t size) override { return m_file.Reserve(size); }
    unsigned long Error() const override { return m_file.Error(); }

private:
    FileBytes& m_file;
    std::function<void()> m_other;
};

// A known fault: nothing keeps two saves in place apart.
TEST(TwoSavesInPlace, DISABLED_LeaveOneWholeText)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, "Video\r\n{\r\n}\r\n");
    const std::wstring wide = std::filesystem::path(path).wstring();
    ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(folder.File("second.info")).c_str(),
                                wide.c_str(), nullptr));
    std::string resolved = path;
    unsigned long error = 0;
    ASSERT_TRUE(system_files::ResolvePath(resolved, error));
    const auto file = system_files::OpenExisting(resolved);
    ASSERT_TRUE(file);

    WriteResult other{WriteOutcome::WriteFailed};
    Meanwhile first(*file, [&] {
        SettingsTree tree;
        tree.put("Video.AnisoFiltration", "16");
        tree.put("Video.Gamma", "9");
        try {
            WriteSettingsFile(folder.File("second.info"), tree);
            other = {WriteOutcome::Written};
        } catch (const SettingsWriteError&) {
        }
    });
    const WriteResult result =
        WriteInPlace(first, resolved, ShortContent, *system_files::CopiesOf(resolved));

    const std::string content = ReadBytes(path);
    EXPECT_TRUE(content == ShortContent || content == LongContent) << content;
    EXPECT_TRUE(result.outcome != WriteOutcome::Written || other.outcome != WriteOutcome::Written ||
                content == ShortContent)
        << "both saves said they were written";
}

} // namespace
