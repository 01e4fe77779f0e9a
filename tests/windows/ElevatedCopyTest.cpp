// The elevated copy's write against a program of the player's that
// changes the folder between the copy's checks and its write, hands it a
// network folder, or holds the file open; run in this process through the
// copy's own entry, with the seam it has between checking and writing.
#include "HostFiles.h"
#include "ProgramDriver.h"

#include "settings/windows/ElevatedSave.h"
#include "settings/windows/HandOver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;

namespace {

const std::string Text = "Video\n{\n    AnisoFiltration 16\n}\n";
const std::string Written = "Video\r\n{\r\n    AnisoFiltration 16\r\n}\r\n";
const std::string Old = "Old 1\r\n";
const std::string Kept = "keep";

// On the host's own file system, which Wine shows as it is: links made
// there lead where they say. The engine folder games\engine holds the
// settings file; beside games lies a file of the system's.
class ElevatedCopy : public testing::Test {
protected:
    ElevatedCopy()
        : folder(NewFolder("skarvane-elevated", "Z:\\tmp"))
        , engine(folder / "games" / "engine")
    {
        fs::create_directories(engine);
        WriteBytes(engine / "SkarvaneEngine.info", Old);
        WriteBytes(system(), Kept);
    }
    ~ElevatedCopy() override { RunOnTheHost(L"/bin/rm -rf \"" + HostPath(folder) + L"\""); }

    fs::path settings() const { return engine / "SkarvaneEngine.info"; }
    fs::path system() const { return folder / "important.dll"; }

    // The copy's status for a hand-over naming the folder.
    DWORD Save(const std::wstring& named,
               const std::function<void()>& betweenChecksAndWrite = nullptr)
    {
        const fs::path handOver = folder / "handover.tmp";
        fs::remove(handOver);
        DWORD error = 0;
        Handle held;
        EXPECT_TRUE(WriteHandOver(handOver.wstring(), {named, Text}, held, error)) << error;
        return SaveHandedOver(handOver.wstring(), betweenChecksAndWrite) & 0xFF;
    }

    std::size_t EntriesInEngine() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(engine), fs::directory_iterator()));
    }

    fs::path folder;
    fs::path engine;
};

struct Swap {
    const char* name;
    bool fileBefore; // the settings file there at the checks
    std::function<void(const fs::path& settings, const fs::path& system)> make;
};

} // namespace

// Whatever the name has become between the copy's checks and its write
// (Windows' own links are not modelled by Wine; the host's stand in), the
// write replaces the name and never lands on the file it leads to.
TEST_F(ElevatedCopy, WritesOnlyThroughTheFolderItChecked)
{
    const Swap swaps[] = {
        {"the file swapped for a link to a system file", true,
         [](const fs::path& settings, const fs::path& system) {
             EXPECT_TRUE(HostLink(system, settings));
             EXPECT_EQ(ReadBytes(settings), Kept);
         }},
        {"a link put where there was no file", false,
         [](const fs::path& settings, const fs::path& system) {
             EXPECT_TRUE(HostLink(system, settings));
         }},
        {"the file swapped for a second name of a system file", true,
         [](const fs::path& settings, const fs::path& system) {
             fs::remove(settings);
             EXPECT_TRUE(
                 CreateHardLinkW(settings.wstring().c_str(), system.wstring().c_str(), nullptr));
         }},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        if (!swap.fileBefore)
            fs::remove(settings());
        WriteBytes(system(), Kept);

        EXPECT_EQ(Save(engine.wstring(), [&] { swap.make(settings(), system()); }), 0u);
        EXPECT_EQ(ReadBytes(system()), Kept);
        EXPECT_EQ(ReadBytes(settings()), Written);
        EXPECT_EQ(EntriesInEngine(), 1u) << "a temporary file left behind";
        WriteBytes(settings(), Old);
    }
}

// The new file takes the old one's attributes over, as a replacement by
// the window's own Save does.
TEST_F(ElevatedCopy, KeepsTheFilesAttributes)
{
    const std::wstring path = settings().wstring();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Save(engine.wstring()), 0u);
    EXPECT_EQ(ReadBytes(settings()), Written);
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// An elevated copy killed before its rename left its temporary file,
// which the player's own start may not remove in a protected folder: the
// next elevated save removes it.
TEST_F(ElevatedCopy, RemovesTheTemporaryFileOfACopyKilledBeforeItsRename)
{
    WriteBytes(engine / ".SkarvaneEngine.info.00c0ffee12345678", "Video\r\n{\r\n    Aniso");
    EXPECT_EQ(Save(engine.wstring()), 0u);
    EXPECT_EQ(ReadBytes(settings()), Written);
    EXPECT_EQ(EntriesInEngine(), 1u) << "the left temporary file stays";
}

// The folder it holds cannot be moved away and replaced meanwhile: the
// write lands in the folder checked.
TEST_F(ElevatedCopy, HoldsTheFolderItChecked)
{
    const fs::path moved = folder / "games" / "moved";
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    bool movedAway = true;
    EXPECT_EQ(Save(engine.wstring(),
                   [&] {
                       movedAway =
                           MoveFileExW(engine.wstring().c_str(), moved.wstring().c_str(), 0);
                       if (movedAway)
                           HostLink(elsewhere, engine);
                   }),
              0u);
    EXPECT_FALSE(movedAway);
    EXPECT_EQ(ReadBytes(settings()), Written);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A network share or a device path is refused before anything there is
// opened, and nothing is written: not even a name of this machine's own
// folder in device form, nor a device's name that the system opens as the
// device wherever it stands (as Wine and Windows before 11 do).
TEST_F(ElevatedCopy, RefusesNetworkAndDeviceFolders)
{
    const std::wstring local = fs::absolute(engine).wstring();
    for (const std::wstring& named : {std::wstring(L"\\\\skarvane-host\\share\\engine"),
                                      std::wstring(L"//skarvane-host/share/engine"),
                                      std::wstring(L"\\\\?\\UNC\\skarvane-host\\share\\engine"),
                                      L"\\\\?\\" + local, L"\\\\.\\" + local,
                                      local + L"\\COM1", local + L"\\NUL",
                                      std::wstring(L"C:\\CON")}) {
        SCOPED_TRACE(Narrow(named));
        EXPECT_EQ(Save(named), static_cast<DWORD>(ElevatedStatus::FolderIsRemote));
        EXPECT_EQ(ReadBytes(settings()), Old);
        EXPECT_EQ(EntriesInEngine(), 1u);
    }
}

// A drive the system takes for a network drive (a mapped share) is
// refused as a share named directly is.
TEST_F(ElevatedCopy, RefusesANetworkDrive)
{
    const char* drive = std::getenv("SKARVANE_TEST_NETWORK_DRIVE");
    if (!drive)
        GTEST_SKIP() << "run by tests/desktops/with-wine-network-drive";
    const fs::path remote = NewFolder("engine", std::string(drive) + "\\");
    WriteBytes(remote / "SkarvaneEngine.info", Old);
    EXPECT_EQ(Save(remote.wstring()), static_cast<DWORD>(ElevatedStatus::FolderIsRemote));
    EXPECT_EQ(ReadBytes(remote / "SkarvaneEngine.info"), Old);
}

// The copy never writes in place: where the file cannot be replaced (the
// engine holds it open without letting it be removed), it is refused and
// left whole, so a copy cut off or refused leaves nothing for the next
// start, which has only the player's rights, to repair.
TEST_F(ElevatedCopy, NeverWritesInPlace)
{
    const HANDLE held =
        CreateFileW(settings().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Save(engine.wstring()), static_cast<DWORD>(ElevatedStatus::CannotOpen));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(settings()), Old);
    EXPECT_EQ(EntriesInEngine(), 1u) << "a copy or a temporary file left behind";
}

// Once the window has written the hand-over, a program of the player's
// cannot make it name another folder or another text while the consent
// prompt is up: not in place, not by a file renamed over it, not by
// removing it and writing a new one. The copy writes what the window
// wrote, where the window said.
TEST_F(ElevatedCopy, HandOverStaysAsTheWindowWroteIt)
{
    const fs::path other = folder / "other";
    fs::create_directories(other);
    const fs::path planted = folder / "planted.tmp";
    DWORD error = 0;
    Handle held;
    ASSERT_TRUE(WriteHandOver(planted.wstring(), {other.wstring(), Text}, held, error)) << error;
    held.Close();
    const std::string plantedBytes = ReadBytes(planted);
    const fs::path handOver = folder / "handover.tmp";
    ASSERT_TRUE(WriteHandOver(handOver.wstring(), {engine.wstring(), Text}, held, error)) << error;
    const std::wstring name = handOver.wstring();

    const HANDLE rewrite =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(rewrite, INVALID_HANDLE_VALUE) << "rewritten in place";
    if (rewrite != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        WriteFile(rewrite, plantedBytes.data(), static_cast<DWORD>(plantedBytes.size()), &wrote,
                  nullptr);
        CloseHandle(rewrite);
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    const bool removed = DeleteFileW(name.c_str());
    EXPECT_FALSE(removed) << "removed";
    if (removed)
        WriteBytes(handOver, plantedBytes);
    EXPECT_FALSE(MoveFileExW(planted.wstring().c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "replaced";

    EXPECT_EQ(SaveHandedOver(name) & 0xFF, 0u);
    EXPECT_EQ(ReadBytes(settings()), Written);
    EXPECT_FALSE(fs::exists(other / "SkarvaneEngine.info"));
}

// A copy that crashed, or was ended from outside, is not read as one of
// its own outcomes: not as saved, not as "not a file".
TEST(ElevatedCopyEnd, ACrashIsNotReadAsAnOutcome)
{
    for (const std::uint32_t exitCode : {0xC0000005u, 0xC0000001u, 0xC0000022u, 0x100u}) {
        SCOPED_TRACE(exitCode);
        DWORD error = 0;
        EXPECT_EQ(StatusOf(exitCode, error), ElevatedStatus::EndedUnexpectedly);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
    }
    DWORD error = 0;
    EXPECT_EQ(StatusOf(ExitCode(ElevatedStatus::CannotOpen, ERROR_ACCESS_DENIED), error),
              ElevatedStatus::CannotOpen);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(StatusOf(0, error), ElevatedStatus::Written);
}

// A folder named outside the ANSI code page, beyond the Basic
// Multilingual Plane too, is saved in as an ASCII one is.
TEST_F(ElevatedCopy, SavesInAFolderNamedInAnyScript)
{
    const fs::path named = folder / L"\u6E38\u620F \u0418\u0433\u0440\u044B \U0001F3AE";
    fs::create_directories(named);
    WriteBytes(named / "SkarvaneEngine.info", Old);
    EXPECT_EQ(Save(named.wstring()), 0u);
    EXPECT_EQ(ReadBytes(named / "SkarvaneEngine.info"), Written);
}
