// Where the Windows program saves when it is started "as administrator",
// the elevated copy that saves into a protected engine folder, and the
// offer of it, all under Wine.
#include "HostFiles.h"
#include "ProgramDriver.h"

#include "settings/windows/HandOver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::wstring Title = L"Skarvane Configurator";

std::string WithoutCr(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// A picture of the screen for the README, when the test command asks.
void Screenshot(const char* name)
{
    if (const char* folder = std::getenv("SKARVANE_SCREENSHOTS"))
        RunOnTheHost(L"/usr/bin/import -window root \"" + Wide(folder) + L"/" + Wide(name) + L"\"");
}

class AdministratorSave : public testing::Test {
protected:
    ~AdministratorSave() override
    {
        std::error_code ignored;
        for (const fs::path& folder : m_folders)
            fs::remove_all(folder, ignored);
    }

    fs::path Folder(const char* what)
    {
        m_folders.push_back(NewFolder(what));
        return m_folders.back();
    }

    // The elevated copy's exit code for a hand-over file.
    std::optional<DWORD> RunElevated(const fs::path& handOver)
    {
        ProgramDriver copy(Folder("elevated-cwd").wstring(),
                           std::wstring(ElevatedSaveSwitch) + L" \"" + handOver.wstring() + L"\"");
        return copy.WaitForExit(30s);
    }

    fs::path WriteHandOverFor(const fs::path& folder, const std::string& text)
    {
        const fs::path path = Folder("handover") / "save.tmp";
        DWORD error = 0;
        Handle held; // let go at once, as by a window that ended
        EXPECT_TRUE(
            WriteHandOver(path.wstring(), {fs::absolute(folder).wstring(), text}, held, error))
            << error;
        return path;
    }

    // The program's Save in a folder holding the example file: the bytes
    // it writes.
    std::string SavedByTheWindow(const fs::path& folder)
    {
        WriteBytes(folder / "SkarvaneEngine.info", "Video\n{\n    AnisoFiltration 8\n}\nOther 1\n");
        ProgramDriver program(folder.wstring());
        const HWND window = program.WaitForWindow(Title, 30s);
        EXPECT_NE(window, nullptr) << program.Output();
        Click(ChildWithText(window, L"Button", Wide("Сохранить")));
        EXPECT_EQ(program.WaitForExit(20s), 0u);
        return ReadBytes(folder / "SkarvaneEngine.info");
    }

private:
    std::vector<fs::path> m_folders;
};

DWORD Status(DWORD exitCode)
{
    return exitCode & 0xFF;
}

} // namespace

// Started with the Windows folder as its current folder, as a start "as
// administrator" from the Start menu gets it, the program works beside
// its own executable; started anywhere else, in that folder.
TEST_F(AdministratorSave, StartedInTheSystemFolderItWorksInItsOwn)
{
    const fs::path engine = Folder("engine");
    const fs::path program = engine / "SkarvaneConfigurator.exe";
    fs::copy_file(ProgramPath(), program);
    const std::string stored = "Video\n{\n    AnisoFiltration 8\n}\nOther 1\n";
    WriteBytes(engine / "SkarvaneEngine.info", stored);
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const fs::path elsewhere = Folder("elsewhere");

    for (const fs::path& start : {fs::path(system), elsewhere}) {
        SCOPED_TRACE(start.string());
        ProgramDriver started(start.wstring(), L"", program.wstring());
        const HWND window = started.WaitForWindow(Title, 30s);
        ASSERT_NE(window, nullptr) << started.Output();
        Click(ChildWithText(window, L"Button", Wide("Сохранить")));
        EXPECT_EQ(started.WaitForExit(20s), 0u);
    }
    EXPECT_FALSE(fs::exists(fs::path(system) / "SkarvaneEngine.info"));
    const std::string beside = ReadBytes(engine / "SkarvaneEngine.info");
    EXPECT_NE(beside.find("Other 1"), std::string::npos) << beside;
    EXPECT_NE(beside.find("ShowCursor false"), std::string::npos) << beside;
    EXPECT_NE(ReadBytes(elsewhere / "SkarvaneEngine.info").find("ShowCursor false"),
              std::string::npos);
}

// Handed a writable folder, the elevated copy writes exactly what the
// window's own Save writes there, and shows no window.
TEST_F(AdministratorSave, ElevatedCopyWritesWhatTheWindowWrites)
{
    const std::string byTheWindow = SavedByTheWindow(Folder("window"));
    ASSERT_FALSE(byTheWindow.empty());
    const fs::path target = Folder("target");
    WriteBytes(target / "SkarvaneEngine.info", "Old 1\r\n");

    const auto exitCode = RunElevated(WriteHandOverFor(target, WithoutCr(byTheWindow)));
    ASSERT_TRUE(exitCode);
    EXPECT_EQ(*exitCode, 0u);
    EXPECT_EQ(ReadBytes(target / "SkarvaneEngine.info"), byTheWindow);
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
}

struct Refusal {
    const char* name;
    ElevatedStatus status;
    // Sets the case up in a folder of its own, whose games\engine holds the
    // settings file; returns the hand-over.
    std::function<fs::path(const fs::path& folder, const fs::path& engine)> make;
};

// Whatever a program of the player's could plant, the elevated copy
// writes nothing through it, and says which refusal it was.
TEST_F(AdministratorSave, ElevatedCopyRefusesLinksAndBadHandOvers)
{
    const std::string text = "Video\n{\n    AnisoFiltration 16\n}\n";
    const auto handOver = [&](const fs::path& folder, const fs::path& engine) {
        const fs::path path = folder / "handover.tmp";
        DWORD error = 0;
        Handle held; // let go at once: the refusals change it afterwards
        EXPECT_TRUE(
            WriteHandOver(path.wstring(), {fs::absolute(engine).wstring(), text}, held, error));
        return path;
    };
    const Refusal refusals[] = {
        {"folder is a link", ElevatedStatus::FolderIsALink,
         [&](const fs::path& folder, const fs::path& engine) {
             EXPECT_TRUE(HostLink(engine, folder / "link"));
             return handOver(folder, folder / "link");
         }},
        {"a folder on the way is a link", ElevatedStatus::FolderIsALink,
         [&](const fs::path& folder, const fs::path& engine) {
             EXPECT_TRUE(HostLink(engine.parent_path(), folder / "link"));
             return handOver(folder, folder / "link" / "engine");
         }},
        {"file is a link", ElevatedStatus::FileIsALink,
         [&](const fs::path& folder, const fs::path& engine) {
             WriteBytes(folder / "important.dll", "keep");
             fs::remove(engine / "SkarvaneEngine.info");
             EXPECT_TRUE(HostLink(folder / "important.dll", engine / "SkarvaneEngine.info"));
             return handOver(folder, engine);
         }},
        {"file has a second name", ElevatedStatus::FileHasOtherNames,
         [&](const fs::path& folder, const fs::path& engine) {
             EXPECT_TRUE(CreateHardLinkW((folder / "important.dll").wstring().c_str(),
                                         (engine / "SkarvaneEngine.info").wstring().c_str(),
                                         nullptr));
             return handOver(folder, engine);
         }},
        {"hand-over missing", ElevatedStatus::HandOverMissing,
         [&](const fs::path& folder, const fs::path&) { return folder / "gone.tmp"; }},
        {"hand-over too large", ElevatedStatus::HandOverTooLarge,
         [&](const fs::path& folder, const fs::path& engine) {
             const fs::path path = handOver(folder, engine);
             std::ofstream(path, std::ios::binary | std::ios::app) << "and more";
             return path;
         }},
        {"hand-over is a link", ElevatedStatus::HandOverIsALink,
         [&](const fs::path& folder, const fs::path& engine) {
             EXPECT_TRUE(HostLink(handOver(folder, engine), folder / "link.tmp"));
             return folder / "link.tmp";
         }},
        {"hand-over malformed", ElevatedStatus::HandOverMalformed,
         [&](const fs::path& folder, const fs::path&) {
             WriteBytes(folder / "bad.tmp", "SkarvaneEngine.info please");
             return folder / "bad.tmp";
         }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // On the host's own file system, which Wine shows as it is: links
        // made there lead where they say.
        const fs::path folder = NewFolder("skarvane-refusal", "Z:\\tmp");
        struct Remove {
            fs::path folder;
            ~Remove() { RunOnTheHost(L"/bin/rm -rf \"" + HostPath(folder) + L"\""); }
        } remove{folder};
        const fs::path engine = folder / "games" / "engine";
        fs::create_directories(engine);
        WriteBytes(engine / "SkarvaneEngine.info", "Old 1\r\n");

        const auto exitCode = RunElevated(refusal.make(folder, engine));
        ASSERT_TRUE(exitCode);
        EXPECT_EQ(Status(*exitCode), static_cast<DWORD>(refusal.status)) << *exitCode;
        for (const fs::path& file : {folder / "important.dll", engine / "SkarvaneEngine.info"})
            EXPECT_EQ(ReadBytes(file).find("AnisoFiltration"), std::string::npos) << file;
    }
}

// As a player whose engine folder refuses them (the test command runs
// this as an unprivileged user of the host, in a Wine prefix of that
// user's, with the folder and the file the host's root's: see
// tests/desktops/with-wine-as-player): Save offers administrator rights;
// No keeps the window and its values, saying nothing was saved; Yes
// starts the elevated copy, which under Wine has no more rights than the
// player, so its failure is told, not taken for success.
TEST_F(AdministratorSave, ProtectedFolderOffersAdministratorRights)
{
    const char* protectedFolder = std::getenv("SKARVANE_PROTECTED_FOLDER");
    if (!protectedFolder)
        GTEST_SKIP() << "run by tests/desktops/with-wine-as-player";
    const fs::path folder = protectedFolder;
    const std::string before = ReadBytes(folder / "SkarvaneEngine.info");
    ASSERT_FALSE(before.empty());
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 60s);
    ASSERT_NE(window, nullptr) << program.Output();
    const HWND save = ChildWithText(window, L"Button", Wide("Сохранить"));

    Click(save);
    HWND box = program.WaitForMessageBox(30s);
    ASSERT_NE(box, nullptr) << "no offer";
    EXPECT_NE(MessageBoxText(box).find(Wide("защищена")), std::wstring::npos)
        << Narrow(MessageBoxText(box));
    Screenshot("windows-protected-folder-offer.png");
    Answer(box, IDNO);
    box = program.WaitForMessageBox(30s);
    ASSERT_NE(box, nullptr) << "nothing said after No";
    EXPECT_NE(MessageBoxText(box).find(Wide("Настройки не сохранены")), std::wstring::npos)
        << Narrow(MessageBoxText(box));
    Answer(box, IDOK);
    EXPECT_FALSE(program.WaitForExit(1s)) << "the window closed after No";
    EXPECT_EQ(ReadBytes(folder / "SkarvaneEngine.info"), before);

    Click(save);
    box = program.WaitForMessageBox(30s);
    ASSERT_NE(box, nullptr) << "no offer the second time";
    Answer(box, IDYES);
    box = program.WaitForMessageBox(60s);
    ASSERT_NE(box, nullptr) << "the elevated copy's failure was not told";
    const std::wstring told = MessageBoxText(box);
    EXPECT_NE(told.find(Wide("Не удалось сохранить настройки в файл")), std::wstring::npos)
        << Narrow(told);
    Answer(box, IDOK);
    EXPECT_FALSE(program.WaitForExit(1s)) << "the window closed after a failed save";
    EXPECT_EQ(ReadBytes(folder / "SkarvaneEngine.info"), before);
    Click(ChildWithText(window, L"Button", Wide("Отмена")));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
}
