// The window's wait for a slow elevated copy, as a player whose engine
// folder refuses them (run by tests/desktops/with-wine-as-player, as the
// offer's own test is).
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <set>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::wstring Title = L"Skarvane Configurator";

// The hand-overs in the user's temporary folder.
std::set<fs::path> HandOvers()
{
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind("skarvane-save-", 0) == 0)
            found.insert(entry.path());
    return found;
}

struct TextSearch {
    DWORD process;
    std::wstring text;
    bool found;
};

BOOL CALLBACK FindInChild(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<TextSearch*>(context);
    search.found = TextOf(window).find(search.text) != std::wstring::npos;
    return !search.found;
}

BOOL CALLBACK FindInTopLevel(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<TextSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.process && IsWindowVisible(window))
        EnumChildWindows(window, FindInChild, context);
    return !search.found;
}

// Whether a window of the program's shows the text.
bool Shown(HWND programWindow, const std::wstring& text)
{
    TextSearch search{0, text, false};
    GetWindowThreadProcessId(programWindow, &search.process);
    EnumWindows(FindInTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring SystemText(DWORD error)
{
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 512, nullptr);
    std::wstring reason = text;
    while (!reason.empty() && (iswspace(reason.back()) || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}

} // namespace

// As a player in a protected folder, with an elevated copy
// that a virus scanner holds up: a test setting delays it by 8 s, past the
// old bound on the wait (a minute; two seconds when this test was shown to
// catch it). The window waits as long as the copy runs, saying so, with
// its input off; its hand-over stays meanwhile; a second Save does
// nothing, nor does a request to close; and what is told at the end is
// the copy's own outcome (under Wine it has only the player's rights:
// access denied).
TEST(AdministratorWait, ProtectedFolderWaitsForASlowElevatedCopy)
{
    const char* protectedFolder = std::getenv("SKARVANE_PROTECTED_FOLDER");
    if (!protectedFolder)
        GTEST_SKIP() << "run by tests/desktops/with-wine-as-player";
    const fs::path folder = protectedFolder;
    const std::string before = ReadBytes(folder / "SkarvaneEngine.info");
    SetEnvironmentVariableW(L"SKARVANE_TEST_ELEVATED_DELAY_MS", L"8000");
    ProgramDriver program(folder.wstring());
    SetEnvironmentVariableW(L"SKARVANE_TEST_ELEVATED_DELAY_MS", nullptr);
    const HWND window = program.WaitForWindow(Title, 60s);
    ASSERT_NE(window, nullptr) << program.Output();
    const HWND save = ChildWithText(window, L"Button", Wide("Сохранить"));
    const std::set<fs::path> earlier = HandOvers();

    Click(save);
    HWND box = program.WaitForMessageBox(30s);
    ASSERT_NE(box, nullptr) << "no offer";
    Answer(box, IDYES);
    EXPECT_EQ(program.WaitForMessageBox(3s), nullptr) << "told before the copy ended";
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_TRUE(Shown(window, Wide("Подождите"))) << "the window does not say that it waits";
    EXPECT_EQ(HandOvers().size(), earlier.size() + 1) << "the hand-over is gone under the copy";
    // Asked to close meanwhile (as taskkill asks a program), it goes on
    // waiting and tells the end.
    PostMessageW(window, WM_CLOSE, 0, 0);

    Click(save);
    box = program.WaitForMessageBox(60s);
    ASSERT_NE(box, nullptr) << "the copy's end was not told";
    const std::wstring told = MessageBoxText(box);
    EXPECT_NE(told.find(SystemText(ERROR_ACCESS_DENIED)), std::wstring::npos) << Narrow(told);
    Answer(box, IDOK);
    EXPECT_EQ(program.WaitForMessageBox(3s), nullptr) << "a second save was started";
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(HandOvers(), earlier);
    EXPECT_EQ(ReadBytes(folder / "SkarvaneEngine.info"), before);
    Click(ChildWithText(window, L"Button", Wide("Отмена")));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
}
