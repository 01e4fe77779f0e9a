#include "TestFiles.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

TestFolder::TestFolder()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("settings-test." + std::to_string(GetCurrentProcessId()) + "." +
                    std::to_string(GetTickCount64()) + "." + std::to_string(attempt));
        if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
            // Forward slashes: the path also goes into include directives,
            // where a backslash starts an escape.
            m_path = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot create a test folder in " + base.string());
}

TestFolder::~TestFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

// Files written in text mode end their lines in CR LF.
std::string NativeText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
