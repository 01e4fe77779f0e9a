// The window's side of a save with administrator rights: the offer is
// made only for a refusal that such rights lift, and the elevated copy
// of the program is started, waited for and its outcome told as the
// window's own save would tell it.
#include "settings/AdministratorSave.h"

#include "settings/InfoWriter.h"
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

[[noreturn]] void Fail(SettingsWriteError::Kind kind, DWORD error)
{
    throw SettingsWriteError(kind, error, SettingsFileName);
}

// The elevated copy's outcome, as the window's own save would end:
// returns when it saved.
void TellOutcome(std::uint32_t exitCode)
{
    using Kind = SettingsWriteError::Kind;
    DWORD error = 0;
    switch (StatusOf(exitCode, error)) {
    case ElevatedStatus::Written:
        return;
    case ElevatedStatus::NotAFile:
        Fail(Kind::NotAFile, error);
    case ElevatedStatus::CannotOpen:
        Fail(Kind::CannotOpen, error);
    case ElevatedStatus::WriteFailed:
        Fail(Kind::WriteFailed, error);
    case ElevatedStatus::FolderIsRemote:
        Fail(Kind::CannotOpen, ERROR_NOT_SUPPORTED);
    case ElevatedStatus::FolderMissing:
        Fail(Kind::CannotOpen, error ? error : ERROR_PATH_NOT_FOUND);
    case ElevatedStatus::FolderIsALink:
    case ElevatedStatus::FileIsALink:
    case ElevatedStatus::FileHasOtherNames:
        Fail(Kind::CannotOpen, ERROR_CANT_ACCESS_FILE);
    case ElevatedStatus::EndedUnexpectedly:
        Fail(Kind::CannotOpen, error);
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
    // The elevated copy saves on this machine's own drives only.
    const std::wstring folder = CurrentFolder();
    if (folder.size() < 3 || folder[1] != L':' ||
        GetDriveTypeW(folder.substr(0, 3).c_str()) == DRIVE_REMOTE)
        return false;
    const DWORD attributes = GetFileAttributesW(Widen(error.filename()).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

namespace {

// The elevated copy, started and not yet known to have ended. The
// hand-over is removed only once it has.
class ElevatedCopy : public AdministratorSaveRun {
public:
    ElevatedCopy(std::wstring handOver, Handle held, HANDLE process)
        : m_handOver(std::move(handOver))
        , m_held(std::move(held))
        , m_process(process)
    {
    }

    ~ElevatedCopy() override
    {
        WaitForSingleObject(m_process, INFINITE);
        CloseHandle(m_process);
        m_held.Close();
        DeleteFileW(m_handOver.c_str());
    }

    bool Ended() override { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }

    void Outcome() override
    {
        DWORD exitCode = 0;
        if (!Ended() || !GetExitCodeProcess(m_process, &exitCode))
            Fail(SettingsWriteError::Kind::CannotOpen, ERROR_INVALID_HANDLE);
        TellOutcome(exitCode);
    }

private:
    std::wstring m_handOver;
    Handle m_held; // no one changes the hand-over while the copy may read it
    HANDLE m_process;
};

} // namespace

std::unique_ptr<AdministratorSaveRun> StartAdministratorSave(const SettingsTree& tree, void* parent)
{
    const std::wstring handOverPath = HandOverName();
    DWORD error = 0;
    Handle held;
    if (!WriteHandOver(handOverPath, {CurrentFolder(), InfoText(tree)}, held, error))
        Fail(SettingsWriteError::Kind::CannotOpen, error);

    const std::wstring program = ProgramPath();
    const std::wstring parameters =
        std::wstring(ElevatedSaveSwitch) + L" \"" + handOverPath + L"\"";
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.hwnd = static_cast<HWND>(parent);
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.c_str();
    start.nShow = SW_HIDE;
    const bool started = ShellExecuteExW(&start);
    if (!started || !start.hProcess) {
        // No copy runs: the hand-over can go.
        error = started ? ERROR_INVALID_HANDLE : GetLastError();
        held.Close();
        DeleteFileW(handOverPath.c_str());
        if (error == ERROR_CANCELLED)
            return nullptr;
        Fail(SettingsWriteError::Kind::CannotOpen, error);
    }
    return std::make_unique<ElevatedCopy>(handOverPath, std::move(held), start.hProcess);
}
