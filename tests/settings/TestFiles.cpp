/*
 * Lists folders, reads and writes whole files as raw bytes, and opens files through the settings
 * code's own system layer; a file that cannot be opened or written as bytes throws.
 */
#include "TestFiles.h"

#include "settings/SaveCopy.h"
#include "settings/SystemFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only here; the destructor would swallow that error.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::unique_ptr<FileBytes> OpenExisting(const std::string& path)
{
    // Filled by the call and dropped: callers get just the pointer.
    bool there = false;
    return system_files::CopiesOf(path)->OpenFile(there);
}
