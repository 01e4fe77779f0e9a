#include "settings/SystemFiles.h"

#include "settings/windows/FileSecurity.h"
#include "settings/windows/HandleBytes.h"
#include "settings/windows/InFolder.h"
#include "settings/windows/LeftTemporaryFiles.h"
#include "settings/windows/TempFile.h"
#include "settings/windows/WidePaths.h"

#include <vector>

namespace {

// The user's own folder for the program's state, under %LOCALAPPDATA%;
// empty when there is none.
std::wstring StateFolder()
{
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (length == 0)
        return std::wstring();
    std::wstring folder(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"LOCALAPPDATA", &folder[0], length);
    if (written == 0 || written >= length)
        return std::wstring();
    folder.resize(written);
    return folder + L"\\Skarvane Configurator";
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root folder of the volume the path is on; empty when unknown.
std::wstring VolumeOf(const std::string& path)
{
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(Widen(path).c_str(), root, MAX_PATH + 1))
        return std::wstring();
    return root;
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Copies and marks are made, opened, renamed and removed relative to the
// folders the store holds (the file's own and the user's state folder),
// never by path: a folder swapped for a junction after the store took it
// leads none of them elsewhere.
class WindowsCopies : public CopyStore {
public:
    explicit WindowsCopies(const std::string& file)
        : m_file(file), m_beside(FolderOf(Widen(file))), m_state(StateFolder())
    {
        // Held from the start: the file just opened is checked against
        // the folder held.
        m_beside.Get();
        m_places.push_back(file + ".before-save");
        const std::string state = NarrowUtf8(m_state.Path());
        if (!state.empty())
            m_places.push_back(state + "\\" + SharedCopyName(file, NameOf(file)));
    }

    std::vector<std::string> Places() const override { return m_places; }

    std::vector<std::string> MarkPlaces(const FileBytes::Identity& identity) const override
    {
        std::vector<std::string> places;
        const std::string state = NarrowUtf8(m_state.Path());
        for (int number = 1; !state.empty() && number <= MarksPerFile; ++number)
            places.push_back(state + "\\" + MarkName(identity, number));
        return places;
    }

    // Names of one file are on one volume. A file on another volume can
    // look the same (volumes cloned from one disk share their serial
    // number and file indexes): its copies are not this file's.
    std::unique_ptr<CopyStore> CopiesOfName(const std::string& path) const override
    {
        const std::wstring volume = VolumeOf(path);
        if (volume.empty() || volume != VolumeOf(m_file))
            return nullptr;
        return std::make_unique<WindowsCopies>(path);
    }

    std::unique_ptr<FileBytes> OpenFile(bool& there) override
    {
        there = true;
        std::wstring name;
        HeldFolder* folder = Locate(m_file, name);
        if (!folder || !folder->Get())
            return nullptr;
        Handle opened;
        bool writable = true;
        if (const DWORD error = OpenTheFile(opened, writable, FILE_OPEN_REPARSE_POINT)) {
            // A folder in its place is no settings file (a junction is a
            // link put there).
            const DWORD attributes = EntryAttributes(folder->Get(), name);
            there = attributes == INVALID_FILE_ATTRIBUTES
                        ? error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND
                        : (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                              FILE_ATTRIBUTE_DIRECTORY;
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileType(opened.Get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(opened.Get(), &information))
            return nullptr;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link put at its name since leads elsewhere. Other reparse
            // points (a cloud file's placeholder, deduplication) are the
            // file itself, opened as other programs open it: the same one.
            FILE_ATTRIBUTE_TAG_INFO tag{};
            Handle followed;
            BY_HANDLE_FILE_INFORMATION same{};
            if (!GetFileInformationByHandleEx(opened.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
                IsReparseTagNameSurrogate(tag.ReparseTag) || OpenTheFile(followed, writable, 0) ||
                !GetFileInformationByHandle(followed.Get(), &same) ||
                same.dwVolumeSerialNumber != information.dwVolumeSerialNumber ||
                same.nFileIndexHigh != information.nFileIndexHigh ||
                same.nFileIndexLow != information.nFileIndexLow)
                return nullptr;
            opened = std::move(followed);
        }
        return std::make_unique<HandleBytes>(opened.Release(), writable);
    }

    // Only this user (and the administrators) may write it, whatever the
    // folder lets others do, so that the next start can tell it from one
    // that another account planted.
    std::unique_ptr<FileBytes> Create(const std::string& place, unsigned long& error) override
    {
        const SecurityDescriptor descriptor = OnlyThisUserAndAdministrators();
        if (!descriptor) {
            error = GetLastError();
            return nullptr;
        }
        std::wstring name;
        HeldFolder* folder = Locate(place, name);
        if (folder == &m_state && !folder->Get() && CreateDirectoryW(m_state.Path().c_str(), nullptr))
            m_state.Retry();
        Handle created;
        error = !folder || !folder->Get()
                    ? ERROR_PATH_NOT_FOUND
                    : OpenInFolder(folder->Get(), name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ, FILE_CREATE,
                                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, created,
                                   descriptor.get());
        return error ? nullptr : std::make_unique<HandleBytes>(created.Release());
    }

    // A plain file, not a link or junction leading elsewhere, of this
    // user's and written by no one else: in a folder where others may
    // create files, another account could plant one.
    std::unique_ptr<FileBytes> Open(const std::string& place) override
    {
        // For writing too where it may be: a start stamps the copy it
        // applies.
        Handle opened;
        for (const ACCESS_MASK access : {GENERIC_READ | GENERIC_WRITE, GENERIC_READ}) {
            const DWORD error = OpenHere(place, access, FILE_SHARE_READ | FILE_SHARE_DELETE, opened);
            if (error != ERROR_ACCESS_DENIED)
                break;
        }
        if (!opened)
            return nullptr;
        const HANDLE handle = opened.Get();
        auto copy = std::make_unique<HandleBytes>(opened.Release());
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileType(handle) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(handle, &information) ||
            (information.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !OwnedByThisUserAlone(handle))
            return nullptr;
        return copy;
    }

    void Remove(const std::string& place) override
    {
        Handle opened;
        if (OpenHere(place, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     opened) == 0)
            Discard(opened);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        std::wstring name;
        HeldFolder* folder = Locate(to, name);
        Handle opened;
        return folder && folder->Get() &&
               OpenHere(from, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        opened) == 0 &&
               RenameInFolder(opened.Get(), folder->Get(), name, false) == 0;
    }

private:
    // The held folder a place lies in, and its name there; none when it
    // lies in neither.
    HeldFolder* Locate(const std::string& place, std::wstring& name)
    {
        const std::wstring wide = Widen(place);
        const std::wstring folder = FolderOf(wide);
        name = wide.substr(folder.size() + 1);
        for (HeldFolder* held : {&m_beside, &m_state})
            if (!folder.empty() && !held->Path().empty() &&
                CompareStringOrdinal(folder.c_str(), static_cast<int>(folder.size()),
                                     held->Path().c_str(), static_cast<int>(held->Path().size()),
                                     TRUE) == CSTR_EQUAL)
                return held;
        return nullptr;
    }

    // Opens an existing file at the place, relative to its held folder,
    // never following a link unless told to (reparse 0); the system's
    // error, or 0.
    DWORD OpenHere(const std::string& place, ACCESS_MASK access, ULONG share, Handle& opened,
                   ULONG reparse = FILE_OPEN_REPARSE_POINT)
    {
        std::wstring name;
        HeldFolder* folder = Locate(place, name);
        if (!folder || !folder->Get())
            return ERROR_PATH_NOT_FOUND;
        return OpenInFolder(folder->Get(), name, access, share, FILE_OPEN,
                            FILE_NON_DIRECTORY_FILE | reparse, opened);
    }

    // The settings file, shared with every other program, for writing too
    // where the user may; the system's error, or 0.
    DWORD OpenTheFile(Handle& opened, bool& writable, ULONG reparse)
    {
        const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        writable = true;
        DWORD error = OpenHere(m_file, GENERIC_READ | GENERIC_WRITE, share, opened, reparse);
        if (error == ERROR_ACCESS_DENIED) {
            writable = false;
            error = OpenHere(m_file, GENERIC_READ, share, opened, reparse);
        }
        return error;
    }

    std::string m_file;
    std::vector<std::string> m_places;
    HeldFolder m_beside, m_state;
};

} // namespace

namespace system_files {

bool ResolvePath(std::string& path, unsigned long& error)
{
    const std::wstring wide = Widen(path);
    if (wide.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    const std::string resolved = NarrowUtf8(FinalPath(wide));
    if (resolved.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    path = resolved;
    return true;
}

std::unique_ptr<CopyStore> CopiesOf(const std::string& path)
{
    return std::make_unique<WindowsCopies>(path);
}

void RemoveLeftTemporaryFiles(const std::string& path)
{
    const std::wstring wide = Widen(path);
    const std::size_t slash = wide.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return;
    const std::wstring folderPath = wide.substr(0, slash);
    const Handle folder(CreateFileW((folderPath + L"\\").c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder)
        RemoveLeftTemporaryFilesIn(folder.Get(), folderPath, wide.substr(slash + 1));
}

} // namespace system_files
