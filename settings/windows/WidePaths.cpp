/*
 * Converts paths strictly between UTF-8 and UTF-16, and asks the system where a path really leads.
 * FinalPath opens the path and passes the handle to FinalPathOf, which fetches the resolved name
 * and drops its prefix; where either step fails, FullPath makes do with the text alone.
 * ReachedDirectly sets the two views side by side: the resolved name of the handle against the
 * path as written, made full and long.
 */
#include "settings/windows/WidePaths.h"

#include <vector>

// Strictly: a path that does not convert whole is no path at all, as a
// replacement character or '?' would name another file.
std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first call, given no buffer, measures. With the size passed explicitly no terminator is
    // counted: the two bytes of "é" give 1.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], length);
    return wide;
}

std::string NarrowUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // A lone surrogate makes this fail. For UTF-8 the two default-character arguments must be
    // null.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &narrow[0], length, nullptr, nullptr);
    return narrow;
}

namespace {

std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    // Too small a buffer yields the size needed, terminator included; success yields the length
    // without it. "C:\a" measures 5, then writes 4.
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

// "\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as "\\server\...".
std::wstring WithoutPrefix(const std::wstring& path)
{
    // Position 7 is the backslash after UNC, kept as the second of the leading two.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\" + path.substr(7);
    // Without a drive letter, as in "\\?\Volume{...}", the prefix stays: the path means nothing
    // without it.
    if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path;
}

} // namespace

std::wstring FinalPathOf(HANDLE opened)
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD length = GetFinalPathNameByHandleW(opened, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(opened, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= buffer.size())
        return std::wstring();
    return WithoutPrefix(std::wstring(buffer.data(), length));
}

std::wstring FinalPath(const std::wstring& path)
{
    // No access is requested, just the name; the backup flag lets folders open too.
    const HANDLE file = CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FullPath(path);
    const std::wstring final = FinalPathOf(file);
    CloseHandle(file);
    return final.empty() ? FullPath(path) : final;
}

bool ReachedDirectly(HANDLE opened, const std::wstring& path)
{
    std::wstring named = FullPath(path);
    const DWORD length = GetLongPathNameW(named.c_str(), nullptr, 0);
    if (length > 0) {
        std::wstring longName(length, L'\0');
        const DWORD written = GetLongPathNameW(named.c_str(), &longName[0], length);
        if (written > 0 && written < length)
            named.assign(longName.c_str(), written);
    }
    // FinalPathOf ends a folder without a backslash, except a root such as "C:\", hence the 3.
    while (named.size() > 3 && named.back() == L'\\')
        named.pop_back();
    const std::wstring final = FinalPathOf(opened);
    return !final.empty() &&
           CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), named.c_str(),
                                static_cast<int>(named.size()), TRUE) == CSTR_EQUAL;
}
