// The window's side of a save with administrator rights: the offer is
// made only for a refusal that such rights lift, and the elevated copy
// of the program is started, waited for and its outcome told as the
// window's own save would tell it.
#include "settings/AdministratorSave.h"

#include "settings/InfoWriter.h"
#include "settings/SaveCopy.h"
#include "settings/SystemFiles.h"
#include "settings/windows/HandOver.h"
#include "settings/windows/WidePaths.h"

#include <shellapi.h>

#include <random>

namespace {

std::wstring CurrentFolder()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    const DWORD written = length ? GetCurrentDirectoryW(length, &folder[0]) : 0;
    folder.resize(written < length ? written : 0);
    return folder;
}

std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A new name in the user's own temporary folder.
std::wstring HandOverName()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    std::random_device random;
    return std::wstring(folder, length < MAX_PATH + 1 ? length : 0) + L"skarvane-save-" +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random()) + L".tmp";
}

// Where a copy of the file's old bytes waits, when the elevated write
// could not put them back.
std::string KeptCopy(const std::string& file)
{
    std::string path = file;
    unsigned long error = 0;
    if (!system_files::ResolvePath(path, error))
        return std::string();
    const auto copies = system_files::CopiesOf(path);
    for (const std::string& place : copies->Places())
        if (GetFileAttributesW(Widen(place).c_str()) != INVALID_FILE_ATTRIBUTES)
            return place;
    return std::string();
}

[[noreturn]] void Fail(SettingsWriteError::Kind kind, DWORD error, const std::string& copy = {})
{
    throw SettingsWriteError(kind, error, SettingsFileName, copy);
}

// The elevated copy's outcome, as the window's own save would end.
bool Outcome(std::uint32_t exitCode)
{
    using Kind = SettingsWriteError::Kind;
    DWORD error = 0;
    switch (StatusOf(exitCode, error)) {
    case ElevatedStatus::Written:
        return true;
    case ElevatedStatus::NotAFile:
        Fail(Kind::NotAFile, error);
    case ElevatedStatus::CannotOpen:
        Fail(Kind::CannotOpen, error);
    case ElevatedStatus::WriteFailed:
        Fail(Kind::WriteFailed, error);
    case ElevatedStatus::WriteFailedCopyKept:
        Fail(Kind::WriteFailedCopyKept, error, KeptCopy(SettingsFileName));
    case ElevatedStatus::FolderMissing:
        Fail(Kind::CannotOpen, error ? error : ERROR_PATH_NOT_FOUND);
    case ElevatedStatus::FolderIsALink:
    case ElevatedStatus::FileIsALink:
    case ElevatedStatus::FileHasOtherNames:
        Fail(Kind::CannotOpen, ERROR_CANT_ACCESS_FILE);
    default:
        break;
    }
    // The hand-over refused, or the copy ended in a way of its own.
    Fail(Kind::CannotOpen, ERROR_INVALID_DATA);
}

} // namespace

bool AdministratorCouldSave(const SettingsWriteError& error)
{
    if (error.kind() != SettingsWriteError::Kind::CannotOpen ||
        error.systemError() != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = GetFileAttributesW(Widen(error.filename()).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool SaveAsAdministrator(const SettingsTree& tree, void* parent)
{
    const std::wstring handOverPath = HandOverName();
    DWORD error = 0;
    if (!WriteHandOver(handOverPath, {CurrentFolder(), InfoText(tree)}, error))
        Fail(SettingsWriteError::Kind::CannotOpen, error);
    struct Remove {
        const std::wstring& path;
        ~Remove() { DeleteFileW(path.c_str()); }
    } removeHandOver{handOverPath};

    const std::wstring program = ProgramPath();
    const std::wstring parameters = std::wstring(ElevatedSaveSwitch) + L" \"" + handOverPath + L"\"";
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.hwnd = static_cast<HWND>(parent);
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.c_str();
    start.nShow = SW_HIDE;
    if (!ShellExecuteExW(&start)) {
        error = GetLastError();
        if (error == ERROR_CANCELLED)
            return false;
        Fail(SettingsWriteError::Kind::CannotOpen, error);
    }
    if (!start.hProcess)
        Fail(SettingsWriteError::Kind::CannotOpen, ERROR_INVALID_HANDLE);
    // The copy writes one small file; a minute is room for a scanner.
    const DWORD waited = WaitForSingleObject(start.hProcess, 60000);
    DWORD exitCode = 0;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(start.hProcess, &exitCode);
    CloseHandle(start.hProcess);
    if (!ended)
        Fail(SettingsWriteError::Kind::CannotOpen, WAIT_TIMEOUT);
    return Outcome(exitCode);
}
