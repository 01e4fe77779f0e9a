#pragma once

#include "settings/FileBytes.h"

#include <memory>
#include <string>
#include <vector>

// A fresh, empty folder of its own for one test, removed with all it holds
// when the test ends.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

// The files anywhere below a folder, sorted, by their paths relative to it.
std::vector<std::string> FilesUnder(const std::string& folder);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Text with '\n' line ends as this system's text files hold it.
std::string NativeText(const std::string& text);

// The plain file at a resolved path, opened through its folder as a start
// opens it; none when there is none.
std::unique_ptr<FileBytes> OpenExisting(const std::string& path);
