#include "settings/windows/HandOver.h"

#include "settings/SettingsLimits.h"
#include "settings/windows/FileSecurity.h"
#include "settings/windows/HandleBytes.h"
#include "settings/windows/WidePaths.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// "SKARVANE HAND-OVER\n", then the folder's length in UTF-16 units and
// the text's in bytes (32 bits each, little-endian), the folder and the
// text.
const char Magic[] = "SKARVANE HAND-OVER\n";
constexpr std::size_t MagicSize = sizeof Magic - 1;
constexpr std::size_t HeaderSize = MagicSize + 8;
constexpr std::uint32_t MostFolderUnits = 32767;
constexpr std::uint64_t MostTextBytes =
    settings_limits::MaxBytes + settings_limits::SaveAddsAtMostBytes;

void PutNumber(std::string& into, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        into += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t NumberAt(const char* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

// Access for this user (and read access for administrators, which an
// elevation with another account's password runs as); no one else.
SecurityDescriptor OnlyThisUser() { return ThisUserAnd(L"(A;;FR;;;BA)"); }

// Whether the open file holds exactly these bytes.
bool ReadsAs(HANDLE file, const std::string& bytes)
{
    std::string read(bytes.size() + 1, '\0');
    std::size_t done = 0;
    for (DWORD got = 1; got > 0 && done < read.size(); done += got) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(read.size() - done, 1u << 20));
        if (!ReadFile(file, &read[done], piece, &got, nullptr))
            return false;
    }
    read.resize(done);
    return read == bytes;
}

} // namespace

std::uint32_t ExitCode(ElevatedStatus status, DWORD error)
{
    return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(error & 0xFFFFFF) << 8);
}

ElevatedStatus StatusOf(std::uint32_t exitCode, DWORD& error)
{
    error = exitCode >> 8;
    const auto status = static_cast<ElevatedStatus>(exitCode & 0xFF);
    // A crash ends it with a code of the system's (0xC0000005 and the
    // like), whose low byte would read as any of these; the system's
    // errors stay below 0x10000, and a save that worked carries none.
    if (error > 0xFFFF || (status == ElevatedStatus::Written && error != 0)) {
        error = ERROR_PROCESS_ABORTED;
        return ElevatedStatus::EndedUnexpectedly;
    }
    return status;
}

bool WriteHandOver(const std::wstring& path, const HandOver& handOver, Handle& held,
                   DWORD& error)
{
    held.Close();
    if (handOver.folder.size() > MostFolderUnits || handOver.text.size() > MostTextBytes) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    std::string bytes(Magic, MagicSize);
    PutNumber(bytes, static_cast<std::uint32_t>(handOver.folder.size()));
    PutNumber(bytes, static_cast<std::uint32_t>(handOver.text.size()));
    for (const wchar_t unit : handOver.folder) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    bytes += handOver.text;

    const SecurityDescriptor descriptor = OnlyThisUser();
    if (!descriptor) {
        error = GetLastError();
        return false;
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    bool whole = WriteAllAt(file, 0, bytes.data(), bytes.size()) && FlushFileBuffers(file);
    error = whole ? 0 : GetLastError();
    CloseHandle(file);
    // The user may write the file: held from now on, it is read back once
    // to catch a change made before.
    if (whole) {
        held = Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        whole = held && ReadsAs(held.Get(), bytes);
        error = whole ? 0 : (held ? ERROR_INVALID_DATA : GetLastError());
    }
    if (!whole) {
        held.Close();
        DeleteFileW(path.c_str());
    }
    return whole;
}

ElevatedStatus ReadHandOver(const std::wstring& path, HandOver& handOver, DWORD& error)
{
    error = 0;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return ElevatedStatus::HandOverMissing;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ElevatedStatus::HandOverIsALink;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return ElevatedStatus::HandOverMissing;
    }
    const std::unique_ptr<void, decltype(&CloseHandle)> closer(file, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (!GetFileInformationByHandle(file, &information) || !GetFileSizeEx(file, &size)) {
        error = GetLastError();
        return ElevatedStatus::HandOverMissing;
    }
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return ElevatedStatus::HandOverIsALink;
    // Read through a link, the name would lead elsewhere.
    if (!ReachedDirectly(file, path))
        return ElevatedStatus::HandOverIsALink;

    const auto readExactly = [&](char* into, std::uint64_t count) {
        for (std::uint64_t done = 0; done < count;) {
            DWORD got = 0;
            const DWORD piece = static_cast<DWORD>(std::min<std::uint64_t>(count - done, 1u << 20));
            if (!ReadFile(file, into + done, piece, &got, nullptr) || got == 0)
                return false;
            done += got;
        }
        return true;
    };
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size.QuadPart);
    if (fileSize > HeaderSize + 2 * MostFolderUnits + MostTextBytes)
        return ElevatedStatus::HandOverTooLarge;
    char header[HeaderSize];
    if (fileSize < HeaderSize || !readExactly(header, HeaderSize) ||
        std::memcmp(header, Magic, MagicSize) != 0)
        return ElevatedStatus::HandOverMalformed;
    const std::uint32_t folderUnits = NumberAt(header + MagicSize);
    const std::uint32_t textBytes = NumberAt(header + MagicSize + 4);
    if (folderUnits == 0 || folderUnits > MostFolderUnits || textBytes > MostTextBytes)
        return ElevatedStatus::HandOverMalformed;
    const std::uint64_t expected = HeaderSize + 2ull * folderUnits + textBytes;
    if (fileSize > expected)
        return ElevatedStatus::HandOverTooLarge;
    if (fileSize < expected)
        return ElevatedStatus::HandOverMalformed;
    std::string folderBytes(2ull * folderUnits, '\0');
    handOver.text.assign(textBytes, '\0');
    if (!readExactly(&folderBytes[0], folderBytes.size()) ||
        (textBytes > 0 && !readExactly(&handOver.text[0], textBytes)))
        return ElevatedStatus::HandOverMalformed;
    handOver.folder.clear();
    for (std::size_t i = 0; i < folderBytes.size(); i += 2)
        handOver.folder += static_cast<wchar_t>(static_cast<unsigned char>(folderBytes[i]) |
                                                (static_cast<unsigned char>(folderBytes[i + 1]) << 8));
    return ElevatedStatus::Written;
}
