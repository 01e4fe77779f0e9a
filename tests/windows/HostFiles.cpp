/*
 * Makes files and symbolic links for tests under Wine, turning Windows paths into host paths for
 * the commands that RunOnTheHost starts.
 */
#include "HostFiles.h"

#include "ProgramDriver.h"

#include <fstream>

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::wstring HostPath(const fs::path& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; on Windows the lookup gives
    // null and the result is empty.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(fs::absolute(path).wstring().c_str()) : nullptr;
    if (!name)
        return std::wstring();
    const std::wstring host = Wide(name);
    HeapFree(GetProcessHeap(), 0, name);
    return host;
}

bool HostLink(const fs::path& target, const fs::path& link)
{
    return RunOnTheHost(L"/bin/ln -sf \"" + HostPath(target) + L"\" \"" + HostPath(link) + L"\"") &&
        GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}
