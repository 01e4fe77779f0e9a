// A save's copies go into the folder the save holds, whatever lies at its
// path by then: the folder cannot be renamed away while it is held, and
// where the system lets it be (Wine), a folder put at its old path gets
// nothing.
#include "settings/SystemFiles.h"

#include "TestFiles.h"
#include "WideFiles.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(HeldFolder, CopiesGoWhereTheSaveLookedWhateverIsPutInItsPlace)
{
    TestFolder base;
    const std::wstring game = WideOf(base.Path()) + L"\\game";
    const std::wstring moved = WideOf(base.Path()) + L"\\moved";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    ASSERT_TRUE(WriteWide(game + L"\\SkarvaneEngine.info", "Video\r\n{\r\n}\r\n"));
    std::string file = Utf8Of(game + L"\\SkarvaneEngine.info");
    unsigned long error = 0;
    ASSERT_TRUE(system_files::ResolvePath(file, error));
    const auto copies = system_files::CopiesOf(file);
    const std::string place = copies->Places().front();
    // Looking for a copy takes the folder.
    ASSERT_EQ(copies->Open(place), nullptr);

    const bool swapped = MoveFileExW(game.c_str(), moved.c_str(), 0) != 0;
    if (swapped) {
        ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    }
    const auto copy = copies->Create(place, error);
    ASSERT_NE(copy, nullptr) << error;
    const std::wstring name = L"\\SkarvaneEngine.info.before-save";
    EXPECT_EQ(Exists(game + name), !swapped);
    EXPECT_EQ(Exists(moved + name), swapped);
    RecordProperty("folder", swapped ? "renamed away while held" : "held: not renamed");
}

} // namespace
