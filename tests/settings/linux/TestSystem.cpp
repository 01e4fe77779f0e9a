/*
 * Makes a uniquely named directory when a TestFolder is constructed and removes it with its
 * contents on destruction.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

TestFolder::TestFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/settings-test.XXXXXX";
    // mkdtemp replaces the X's in pattern itself.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test folder from " + pattern);
    m_path = pattern;
}

TestFolder::~TestFolder()
{
    // Takes a removal failure that would otherwise throw inside the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string NativeText(const std::string& text)
{
    return text;
}
