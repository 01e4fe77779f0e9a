#include "settings/ReplaceFile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

// The temporary file: removed again unless it has been moved into place.
class TempFile {
public:
    ~TempFile()
    {
        Close();
        if (!m_name.empty())
            DeleteFileW(m_name.c_str());
    }

    // Created exclusively beside the file it will replace.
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
            m_handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_handle != INVALID_HANDLE_VALUE) {
                m_name = candidate;
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
        return false;
    }

    bool Write(const std::string& text)
    {
        const char* at = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!WriteFile(m_handle, at, chunk, &written, nullptr) || written == 0)
                return false;
            at += written;
            left -= written;
        }
        return FlushFileBuffers(m_handle) != 0;
    }

    bool Close()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

    const std::wstring& Name() const { return m_name; }
    void Keep() { m_name.clear(); }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_name;
};

bool Busy(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

} // namespace

ReplaceOutcome ReplaceFileContents(const std::string& requested, const std::string& text)
{
    const std::wstring path = FinalPath(Widen(requested));
    if (path.empty())
        return ReplaceOutcome::CannotOpen;

    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // A move would replace a read-only file; the file itself must be
        // writable, as for opening it to write.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return ReplaceOutcome::CannotOpen;
        const HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle(probe);
        else if (GetLastError() == ERROR_ACCESS_DENIED)
            return ReplaceOutcome::CannotOpen;
        // A sharing violation is another program holding the file: the
        // move below waits for it.
    }

    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);

    TempFile temp;
    if (!temp.Create(folder, name))
        return ReplaceOutcome::CannotOpen;
    if (!temp.Write(WithCrLf(text)) || !temp.Close())
        return ReplaceOutcome::WriteFailed;
    if (exists) {
        const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept != 0)
            SetFileAttributesW(temp.Name().c_str(), kept);
    }

    // Another program (a virus scanner, the engine reading its settings)
    // may hold the file for a moment: retry for about a second.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.Name().c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            temp.Keep();
            return ReplaceOutcome::Replaced;
        }
        const DWORD error = GetLastError();
        if (!Busy(error))
            return ReplaceOutcome::WriteFailed;
        if (attempt >= 20)
            return ReplaceOutcome::CannotOpen;
        Sleep(50);
    }
}
