#include "settings/ReplaceFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <vector>

namespace {

// Narrow paths mean the ANSI code page, as for the streams that read the
// file.
std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The file a symbolic link leads to, so that file is replaced and the
// link stays; the path itself when it names no existing file.
std::wstring FinalPath(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD length = GetFinalPathNameByHandleW(file, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= buffer.size())
        return path;
    return std::wstring(buffer.data(), length);
}

// The file is written in text mode: every line ends in CR LF. The writer
// escapes line breaks inside values, so each '\n' ends a line.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A handle closed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other)
    {
        Close();
        m_handle = other.m_handle;
        other.m_handle = INVALID_HANDLE_VALUE;
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes it, telling whether the system reported no error.
    bool Close()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Writes the content from the start of the file and flushes it to disk;
// GetLastError() tells why it failed.
bool WriteAndFlush(HANDLE file, const std::string& content)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    const char* at = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        at += written;
        left -= written;
    }
    return FlushFileBuffers(file) != 0;
}

// The temporary file: removed again unless it has been moved into place.
class TempFile {
public:
    ~TempFile()
    {
        m_file.Close();
        if (!m_name.empty())
            DeleteFileW(m_name.c_str());
    }

    // Created exclusively beside the file it will replace, so it takes the
    // folder's inherited security, as a new file there would.
    bool Create(const std::wstring& folder, const std::wstring& name)
    {
        static LONG counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const unsigned long long unique =
                (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                (GetTickCount64() << 8) ^
                static_cast<unsigned long long>(InterlockedIncrement(&counter));
            wchar_t suffix[17];
            for (int i = 0; i < 16; ++i)
                suffix[i] = L"0123456789abcdef"[(unique >> (60 - 4 * i)) & 0xF];
            suffix[16] = L'\0';
            const std::wstring candidate = folder + L"." + name + L"." + suffix;
            m_file = Handle(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            if (m_file) {
                m_name = candidate;
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
        return false;
    }

    // Writes, flushes and closes it; GetLastError() tells why it failed.
    bool Write(const std::string& content)
    {
        if (!WriteAndFlush(m_file.Get(), content)) {
            const DWORD error = GetLastError();
            m_file.Close();
            SetLastError(error);
            return false;
        }
        return m_file.Close();
    }

    const std::wstring& Name() const { return m_name; }
    void Keep() { m_name.clear(); }

private:
    Handle m_file;
    std::wstring m_name;
};

bool Busy(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Opens the existing file to write it, changing nothing yet. Another
// program (a virus scanner, the engine reading its settings) may hold it
// without sharing it for a moment: retried for about a second.
Handle OpenToWrite(const std::wstring& path)
{
    for (int attempt = 0;; ++attempt) {
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || !Busy(GetLastError()) || attempt >= 20)
            return file;
        Sleep(50);
    }
}

WriteResult Failed(WriteOutcome outcome)
{
    return {outcome, GetLastError()};
}

WriteResult WriteInPlace(Handle& file, const std::string& content)
{
    if (!WriteAndFlush(file.Get(), content) || !SetEndOfFile(file.Get()) ||
        !FlushFileBuffers(file.Get()) || !file.Close())
        return Failed(WriteOutcome::WriteFailed);
    return {WriteOutcome::Written};
}

enum class Safely { Replaced, Failed, Impossible };

struct Place {
    std::wstring folder; // with its closing separator, or empty
    std::wstring name;
};

Place PlaceOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {L"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The temporary file, written and flushed, takes the old file's place.
// ReplaceFileW gives it the old file's attributes and security (its
// ACL, owner, encryption and compression) or fails; it fails too while
// another program holds the old file without delete sharing.
// error is set when it fails.
Safely ReplaceSafely(const std::wstring& path, const std::string& content, bool exists,
                     DWORD& error)
{
    const Place place = PlaceOf(path);
    TempFile temp;
    if (!temp.Create(place.folder, place.name))
        return Safely::Impossible;
    if (!temp.Write(content)) {
        error = GetLastError();
        return Safely::Failed;
    }
    if (!exists) {
        if (!MoveFileExW(temp.Name().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
            return Safely::Impossible;
        temp.Keep();
        return Safely::Replaced;
    }
    // Not every ReplaceFileW carries the attributes over (Wine's does not).
    const DWORD kept = GetFileAttributesW(path.c_str()) &
                       (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept != 0)
        SetFileAttributesW(temp.Name().c_str(), kept);
    // With a backup name of its own, a failed replacement leaves nothing
    // it made on its own behalf (Wine's left temporary files), and the
    // old file, should it be left under that name, is found again.
    const std::wstring backup = temp.Name() + L".old";
    // A moment's hold by a scanner is waited for; a longer one is left
    // to the write in place.
    for (int attempt = 0;; ++attempt) {
        if (ReplaceFileW(path.c_str(), temp.Name().c_str(), backup.c_str(), 0, nullptr, nullptr)) {
            temp.Keep();
            DeleteFileW(backup.c_str());
            return Safely::Replaced;
        }
        error = GetLastError();
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // The old file was moved aside and the new one not moved in:
            // the old one goes back.
            if (!MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
                error = GetLastError();
                temp.Keep(); // the old file is at the backup name, the new one here
                return Safely::Failed;
            }
        }
        DeleteFileW(backup.c_str());
        if (attempt >= 4 || !(Busy(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                              error == ERROR_ACCESS_DENIED))
            return Safely::Impossible;
        Sleep(50);
    }
}

// What a safe replacement leaves to report; nothing when it could not be
// made, and the file is to be written in place instead.
std::optional<WriteResult> Reported(Safely outcome, DWORD error)
{
    switch (outcome) {
    case Safely::Replaced:
        return WriteResult{WriteOutcome::Written};
    case Safely::Failed:
        return WriteResult{WriteOutcome::WriteFailed, error};
    case Safely::Impossible:
        break;
    }
    return std::nullopt;
}

WriteResult CreateNewFile(const std::wstring& path, const std::string& content)
{
    DWORD error = 0;
    const Safely outcome = ReplaceSafely(path, content, false, error);
    if (const auto reported = Reported(outcome, error))
        return *reported;
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return Failed(WriteOutcome::CannotOpen);
    return WriteInPlace(file, content);
}

} // namespace

WriteResult ReplaceFileContents(const std::string& requested, const std::string& text)
{
    const std::wstring path = FinalPath(Widen(requested));
    if (path.empty())
        return {WriteOutcome::CannotOpen, ERROR_INVALID_NAME};
    const std::string content = WithCrLf(text);

    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return CreateNewFile(path, content);
        return Failed(WriteOutcome::CannotOpen);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {WriteOutcome::NotAFile};
    // What opening it to write gives on Windows; Wine lets an
    // administrator open it all the same.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return {WriteOutcome::CannotOpen, ERROR_ACCESS_DENIED};

    // Opening it to write asks the file's own permission (its read-only
    // attribute, its ACL): a replacement must not get past them.
    Handle file = OpenToWrite(path);
    if (!file)
        return Failed(WriteOutcome::CannotOpen);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return {WriteOutcome::NotAFile};
    if (!GetFileInformationByHandle(file.Get(), &information))
        return Failed(WriteOutcome::CannotOpen);

    // A replacement would leave the file's other names with the old
    // content.
    if (information.nNumberOfLinks == 1) {
        file.Close(); // the replacement removes the old file
        DWORD error = 0;
        const Safely outcome = ReplaceSafely(path, content, true, error);
        if (const auto reported = Reported(outcome, error))
            return *reported;
        file = OpenToWrite(path);
        if (!file)
            return Failed(WriteOutcome::CannotOpen);
    }
    return WriteInPlace(file, content);
}
