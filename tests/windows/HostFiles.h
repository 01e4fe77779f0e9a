#pragma once

// Files for the tests of the Windows program, made as a player's program
// or the host could make them.
#include <filesystem>
#include <string>

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// The host's own path of a Windows path, as Wine maps it.
std::wstring HostPath(const std::filesystem::path& path);

// A symbolic link of the host's file system, made by the host's ln (-f:
// replacing what has the link's name); true once Wine sees it.
bool HostLink(const std::filesystem::path& target, const std::filesystem::path& link);
