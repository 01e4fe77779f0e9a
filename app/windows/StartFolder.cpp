/*
 * Moves the process to its executable's folder when it was started in the Windows or system
 * folder, or below one. Any other working folder is kept, as it is when a path cannot be read
 * whole.
 */
#include "app/StartFolder.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

// A folder's full path, without a closing backslash.
std::wstring Normalised(const std::wstring& folder)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr);
    // A result of MAX_PATH * 4 or more is the room needed, not a length written, so the folder is
    // then kept as given.
    std::wstring path = length > 0 && length < MAX_PATH * 4 ? std::wstring(full, length) : folder;
    // Three characters are left alone: "C:\" without its backslash would no longer name the root.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The folder itself or one inside it, letters' case aside.
bool Within(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || path.size() < folder.size() ||
        !SameText(path.substr(0, folder.size()), folder))
        return false;
    // An equal beginning is not enough: "C:\Windows2" begins with "C:\Windows", but its next
    // character is no backslash.
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

using FolderOf = UINT(WINAPI*)(LPWSTR, UINT);

std::wstring SystemFolder(FolderOf folderOf)
{
    wchar_t folder[MAX_PATH];
    const UINT length = folderOf(folder, MAX_PATH);
    // On failure the empty result makes Within answer false.
    return length > 0 && length < MAX_PATH ? Normalised(std::wstring(folder, length)) : std::wstring();
}

} // namespace

void ChooseWorkingFolder()
{
    wchar_t current[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, current);
    if (length == 0 || length >= MAX_PATH * 4)
        return;
    const std::wstring here = Normalised(std::wstring(current, length));
    if (!Within(here, SystemFolder(GetWindowsDirectoryW)) &&
        !Within(here, SystemFolder(GetSystemDirectoryW)))
        return;
    wchar_t program[MAX_PATH * 4];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    if (programLength == 0 || programLength >= MAX_PATH * 4)
        return;
    std::wstring folder(program, programLength);
    // The separator stays, so "C:\tool.exe" leaves "C:\" and not "C:".
    folder.erase(folder.find_last_of(L"\\/") + 1);
    SetCurrentDirectoryW(folder.c_str());
}
