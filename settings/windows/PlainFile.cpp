#include "settings/PlainFile.h"

#include "settings/windows/HandleBytes.h"
#include "settings/windows/Win32.h"

#include <fstream>

struct PlainFile::Handle {
    std::ifstream stream;
    // Holds the file's shared lock while it is read.
    HANDLE lock = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (lock != INVALID_HANDLE_VALUE) {
            UnlockHandle(lock);
            CloseHandle(lock);
        }
    }
};

PlainFile::PlainFile() : m_handle(std::make_unique<Handle>()) {}
PlainFile::~PlainFile() = default;

PlainFile::Status PlainFile::Open(const std::string& path, bool hold)
{
    // Device names (CON, COM1, \\.\pipe\...) open as files too; reading
    // the console or a pipe would wait for input. A look through a handle
    // that asks for no access tells them, and folders, from disk files.
    const HANDLE look = CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE)
        return Status::CannotOpen;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool disk = GetFileType(look) == FILE_TYPE_DISK &&
                      GetFileInformationByHandle(look, &information) &&
                      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(look);
    if (!disk)
        return Status::NotPlain;

    // A save writing the file in place holds it; where the file cannot be
    // opened to lock, it is read without.
    if (hold)
        m_handle->lock = CreateFileA(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle->lock != INVALID_HANDLE_VALUE && !LockHandle(m_handle->lock, true)) {
        CloseHandle(m_handle->lock);
        m_handle->lock = INVALID_HANDLE_VALUE;
        return Status::Busy;
    }

    // The stream reads as the tree library's does: text mode, the ANSI
    // code page for the name.
    m_handle->stream.open(path.c_str());
    if (!m_handle->stream.good())
        return Status::CannotOpen;
    m_handle->stream.imbue(std::locale());
    return Status::Opened;
}

// None: in text mode each CR LF reads as one byte, so the size on disk
// says more than the reader will take in, and a file Save wrote within
// the limits would seem past them.
std::optional<std::uint64_t> PlainFile::Size() const { return std::nullopt; }

bool PlainFile::Read(char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    std::ifstream& stream = m_handle->stream;
    if (!stream.is_open() || stream.bad())
        return false;
    if (stream.eof())
        return true;
    stream.read(buffer, static_cast<std::streamsize>(size));
    got = static_cast<std::size_t>(stream.gcount());
    return !stream.bad();
}
