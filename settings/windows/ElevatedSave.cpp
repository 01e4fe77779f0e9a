// The elevated copy of the program: it writes the settings file the
// window handed over and ends, showing no window. It runs with rights
// that the player's own programs do not have, so it trusts nothing it is
// given and acts only through what it has checked:
// - it reads the hand-over once, through a handle that lets no one write
//   it meanwhile;
// - it refuses network shares and devices before opening anything there,
//   so an administrator's credentials never go to another machine;
// - it opens the folder once, checks that it is a folder reached by no
//   link or junction, and holds it open so it cannot be renamed or
//   replaced; every name it then uses is resolved from that handle, and
//   the target is never opened by its path again;
// - it writes a new temporary file inside that folder and renames it over
//   SkarvaneEngine.info relative to the folder (ElevatedWrite.h), so a link
//   put at the name meanwhile is replaced, never followed.
// It never writes the file in place: a copy cut off halfway leaves the
// old file whole and nothing for the next start, which runs with the
// player's rights, to repair. Where a replacement cannot keep the file as
// it is (it has other names), it refuses instead.
#include "settings/windows/ElevatedSave.h"

#include "settings/AdministratorSave.h"
#include "settings/windows/CrLf.h"
#include "settings/windows/ElevatedWrite.h"
#include "settings/windows/LeftTemporaryFiles.h"
#include "settings/windows/TempFile.h"
#include "settings/windows/WidePaths.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Slash(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\host\share", "\\?\UNC\...", "\\.\device" and the like.
bool NetworkOrDevicePath(const std::wstring& folder)
{
    return folder.size() >= 2 && Slash(folder[0]) && Slash(folder[1]);
}

// "X:\..." on a drive of this machine's own; a mapped network drive is
// refused as a share named directly would be.
bool OnARemoteDrive(const std::wstring& folder)
{
    const wchar_t root[] = {folder[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}

// The name in the form the system opens it: a DOS device's name in any
// folder ("C:\games\COM1", "C:\NUL") becomes the device ("\\.\COM1").
std::wstring AsTheSystemOpensIt(const std::wstring& folder)
{
    std::wstring full(folder.size() + MAX_PATH, L'\0');
    const DWORD length =
        GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    full.resize(length < full.size() ? length : 0);
    return full;
}

bool Absolute(const std::wstring& folder)
{
    return folder.size() >= 3 &&
        ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
        folder[1] == L':' && Slash(folder[2]);
}

// Tests stand a slow copy (one a virus scanner holds up) in for this one;
// the delay is at the start, before the hand-over is read.
void TestDelay()
{
    if (const char* delay = std::getenv("SKARVANE_TEST_ELEVATED_DELAY_MS"))
        Sleep(static_cast<DWORD>(std::min(std::strtoul(delay, nullptr, 10), 120000ul)));
}

} // namespace

std::uint32_t SaveHandedOver(const std::wstring& handOverPath,
                             const std::function<void()>& betweenChecksAndWrite)
{
    HandOver handOver;
    DWORD error = 0;
    const ElevatedStatus read = ReadHandOver(handOverPath, handOver, error);
    if (read != ElevatedStatus::Written)
        return ExitCode(read, error);
    if (NetworkOrDevicePath(handOver.folder) ||
        NetworkOrDevicePath(AsTheSystemOpensIt(handOver.folder)))
        return ExitCode(ElevatedStatus::FolderIsRemote);
    if (!Absolute(handOver.folder))
        return ExitCode(ElevatedStatus::HandOverMalformed);
    if (OnARemoteDrive(handOver.folder))
        return ExitCode(ElevatedStatus::FolderIsRemote);

    // Held open without delete sharing, the folder cannot be renamed or
    // swapped for a link while the file is written.
    const DWORD attributes = GetFileAttributesW(handOver.folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return ExitCode(ElevatedStatus::FolderIsALink);
    const Handle folder(CreateFileW(handOver.folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!folder || !GetFileInformationByHandle(folder.Get(), &information))
        return ExitCode(ElevatedStatus::FolderMissing, GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ExitCode(ElevatedStatus::FolderIsALink);
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ExitCode(ElevatedStatus::FolderMissing, ERROR_DIRECTORY);
    if (!ReachedDirectly(folder.Get(), handOver.folder))
        return ExitCode(ElevatedStatus::FolderIsALink);
    const std::wstring folderPath = FinalPathOf(folder.Get());
    if (folderPath.empty() || NetworkOrDevicePath(folderPath))
        return ExitCode(ElevatedStatus::FolderIsRemote);

    const std::wstring name = L"SkarvaneEngine.info";
    FoundFile found;
    const ElevatedStatus looked = LookAtFile(folder.Get(), folderPath, name, found, error);
    if (looked != ElevatedStatus::Written)
        return ExitCode(looked, error);

    // An elevated save killed before its rename left its temporary file
    // where the player's own start may not remove it.
    RemoveLeftTemporaryFilesIn(folder.Get(), folderPath, name);
    if (betweenChecksAndWrite)
        betweenChecksAndWrite();
    const ElevatedStatus written =
        WriteByRename(folder.Get(), folderPath, name, WithCrLf(handOver.text), found, error);
    return ExitCode(written, error);
}

std::optional<int> RunElevatedSaveIfAsked(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() < 2 || arguments[1] != ElevatedSaveSwitch)
        return std::nullopt;
    if (arguments.size() != 3)
        return static_cast<int>(ExitCode(ElevatedStatus::HandOverMissing, ERROR_BAD_ARGUMENTS));
    TestDelay();
    return static_cast<int>(SaveHandedOver(arguments[2]));
}
