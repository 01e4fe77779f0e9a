// The elevated copy of the program: it writes the settings file the
// window handed over, with the same safe write as the window, and ends.
// It runs with rights that the player's own programs do not have, so it
// trusts nothing it is given: it writes only a file named
// SkarvaneEngine.info into the folder given, never through a symbolic
// link, junction or second name that a program of the player's could
// have planted to make the write land on another file, and it shows no
// window.
#include "settings/AdministratorSave.h"

#include "settings/ReplaceFile.h"
#include "settings/windows/HandOver.h"
#include "settings/windows/WidePaths.h"

#include <memory>

namespace {

struct HandleCloser {
    void operator()(void* handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Owned = std::unique_ptr<void, HandleCloser>;

bool Absolute(const std::wstring& folder)
{
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
           folder.compare(0, 2, L"\\\\") == 0;
}

std::uint32_t Refused(ElevatedStatus status, DWORD error = 0)
{
    return ExitCode(status, error);
}

std::uint32_t SaveHandedOver(const std::wstring& handOverPath)
{
    HandOver handOver;
    DWORD error = 0;
    const ElevatedStatus read = ReadHandOver(handOverPath, handOver, error);
    if (read != ElevatedStatus::Written)
        return Refused(read, error);
    if (!Absolute(handOver.folder))
        return Refused(ElevatedStatus::HandOverMalformed);

    // Held open without delete sharing, the folder cannot be renamed or
    // swapped for a link while the file is written.
    const DWORD attributes = GetFileAttributesW(handOver.folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Refused(ElevatedStatus::FolderIsALink);
    const Owned folder(CreateFileW(handOver.folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (folder.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(folder.get(), &information))
        return Refused(ElevatedStatus::FolderMissing, GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Refused(ElevatedStatus::FolderIsALink);
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Refused(ElevatedStatus::FolderMissing, ERROR_DIRECTORY);
    if (!ReachedDirectly(folder.get(), handOver.folder))
        return Refused(ElevatedStatus::FolderIsALink);

    std::wstring path = FinalPathOf(folder.get());
    path += (path.empty() || path.back() == L'\\' ? L"" : L"\\") + Widen(SettingsFileName);
    const DWORD fileAttributes = GetFileAttributesW(path.c_str());
    if (fileAttributes != INVALID_FILE_ATTRIBUTES) {
        if (fileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return Refused(ElevatedStatus::FileIsALink);
        const Owned file(CreateFileW(path.c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) {
            if (!ReachedDirectly(file.get(), path))
                return Refused(ElevatedStatus::FileIsALink);
            if (GetFileInformationByHandle(file.get(), &information) &&
                information.nNumberOfLinks > 1)
                return Refused(ElevatedStatus::FileHasOtherNames);
        }
    }

    // The folder's own path needs no conversion: the file is named from it.
    if (!SetCurrentDirectoryW(FinalPathOf(folder.get()).c_str()))
        return Refused(ElevatedStatus::FolderMissing, GetLastError());
    const WriteResult result = ReplaceFileContents(SettingsFileName, handOver.text);
    switch (result.outcome) {
    case WriteOutcome::Written:
        return ExitCode(ElevatedStatus::Written);
    case WriteOutcome::NotAFile:
        return ExitCode(ElevatedStatus::NotAFile, result.systemError);
    case WriteOutcome::CannotOpen:
        return ExitCode(ElevatedStatus::CannotOpen, result.systemError);
    case WriteOutcome::WriteFailed:
        return ExitCode(ElevatedStatus::WriteFailed, result.systemError);
    case WriteOutcome::WriteFailedCopyKept:
        break;
    }
    return ExitCode(ElevatedStatus::WriteFailedCopyKept, result.systemError);
}

} // namespace

std::optional<int> RunElevatedSaveIfAsked(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() < 2 || arguments[1] != ElevatedSaveSwitch)
        return std::nullopt;
    if (arguments.size() != 3)
        return static_cast<int>(ExitCode(ElevatedStatus::HandOverMissing, ERROR_BAD_ARGUMENTS));
    return static_cast<int>(SaveHandedOver(arguments[2]));
}
