#include "settings/ReplaceFile.h"

#include "settings/InPlaceWrite.h"
#include "settings/RetiredCopies.h"
#include "settings/SystemFiles.h"
#include "settings/windows/CrLf.h"
#include "settings/windows/FileSecurity.h"
#include "settings/windows/HandleBytes.h"
#include "settings/windows/TempFile.h"
#include "settings/windows/WidePaths.h"

#include "settings/windows/Win32.h"

#include <optional>
#include <vector>

namespace {

bool Busy(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Opens the existing file to write it, changing nothing yet; to read it
// too where the user may, for its copy when it is written in place.
// Another program (a virus scanner, the engine reading its settings) may
// hold it without sharing it for a moment: retried for about a second.
Handle OpenToWrite(const std::wstring& path, bool& readable)
{
    readable = true;
    for (int attempt = 0;; ++attempt) {
        Handle file(CreateFileW(path.c_str(), readable ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && readable && GetLastError() == ERROR_ACCESS_DENIED) {
            readable = false;
            continue;
        }
        if (file || !Busy(GetLastError()) || attempt >= 20)
            return file;
        Sleep(50);
    }
}

WriteResult Failed(WriteOutcome outcome)
{
    return {outcome, GetLastError()};
}

enum class Safely { Replaced, Failed, Impossible };

struct Place {
    std::wstring folder; // with its closing separator, or empty
    std::wstring name;
};

Place PlaceOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {L"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The attributes a replacement keeps; the rest (read-only, temporary,
// sparse ...) the file either cannot have here or gets from its content.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary file, written and flushed, takes the old file's place by
// one rename, so the name holds the old file or the new one at every
// instant. (ReplaceFileW moves the old file aside first, and a crash
// there, or a failed move back, leaves no file under the name at all.)
// The temporary file first takes the old file's attributes and security
// (its owner and access list); where it cannot, or while another program
// holds the old file without delete sharing, nothing is replaced and the
// file is written in place instead. error is set when it fails.
Safely ReplaceSafely(const std::wstring& path, const std::string& content, bool exists,
                     DWORD& error)
{
    const Place place = PlaceOf(path);
    TempFile temp;
    if (!temp.Create(place.folder, place.name)) {
        error = GetLastError();
        return Safely::Impossible;
    }
    if (!temp.Write(content)) {
        error = GetLastError();
        return Safely::Failed;
    }
    if (exists) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & KeptAttributes) != 0 &&
            !SetFileAttributesW(temp.Name().c_str(), attributes & KeptAttributes)) {
            error = GetLastError();
            return Safely::Impossible;
        }
        if (!CarrySecurityOver(path, temp.Name(), error))
            return Safely::Impossible;
    }
    const DWORD how = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
    // A moment's hold by a scanner is waited for; a longer one is left
    // to the write in place.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.Name().c_str(), path.c_str(), how)) {
            temp.Keep();
            return Safely::Replaced;
        }
        error = GetLastError();
        if (!exists || attempt >= 4 || !(Busy(error) || error == ERROR_ACCESS_DENIED))
            return Safely::Impossible;
        Sleep(50);
    }
}

// What a safe replacement leaves to report; nothing when it could not be
// made, and the file is to be written in place instead.
std::optional<WriteResult> Reported(Safely outcome, DWORD error)
{
    switch (outcome) {
    case Safely::Replaced:
        return WriteResult{WriteOutcome::Written};
    case Safely::Failed:
        return WriteResult{WriteOutcome::WriteFailed, error};
    case Safely::Impossible:
        break;
    }
    return std::nullopt;
}

// A new file is only ever made whole beside and moved into place: a
// folder that cannot take the temporary file cannot take the file either.
WriteResult CreateNewFile(const std::wstring& path, const std::string& content)
{
    DWORD error = 0;
    const Safely outcome = ReplaceSafely(path, content, false, error);
    if (const auto reported = Reported(outcome, error))
        return *reported;
    return {WriteOutcome::CannotOpen, error};
}

// A replacement made: copies of earlier cut-off saves of the file go.
WriteResult RetiringCopies(const std::wstring& path, WriteResult result)
{
    if (result.outcome == WriteOutcome::Written)
        RetireCopiesOf(NarrowUtf8(path));
    return result;
}

} // namespace

WriteResult ReplaceFileContents(const std::string& requested, const std::string& text)
{
    const std::wstring path = FinalPath(Widen(requested));
    if (path.empty())
        return {WriteOutcome::CannotOpen, ERROR_INVALID_NAME};
    const std::string content = WithCrLf(text);

    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return RetiringCopies(path, CreateNewFile(path, content));
        return Failed(WriteOutcome::CannotOpen);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {WriteOutcome::NotAFile};
    // What opening it to write gives on Windows; Wine lets an
    // administrator open it all the same.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return {WriteOutcome::CannotOpen, ERROR_ACCESS_DENIED};

    // Opening it to write asks the file's own permission (its read-only
    // attribute, its ACL): a replacement must not get past them.
    bool readable = true;
    Handle file = OpenToWrite(path, readable);
    if (!file)
        return Failed(WriteOutcome::CannotOpen);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return {WriteOutcome::NotAFile};
    if (!GetFileInformationByHandle(file.Get(), &information))
        return Failed(WriteOutcome::CannotOpen);

    // A replacement would leave the file's other names with the old
    // content.
    if (information.nNumberOfLinks == 1) {
        file.Close(); // the replacement removes the old file
        DWORD error = 0;
        const Safely outcome = ReplaceSafely(path, content, true, error);
        if (const auto reported = Reported(outcome, error))
            return RetiringCopies(path, *reported);
        file = OpenToWrite(path, readable);
        if (!file)
            return Failed(WriteOutcome::CannotOpen);
    }
    // Written in place only where its old bytes can be kept meanwhile.
    if (!readable)
        return {WriteOutcome::CannotOpen, ERROR_ACCESS_DENIED};
    const std::string resolved = NarrowUtf8(path);
    if (resolved.empty())
        return {WriteOutcome::CannotOpen, ERROR_INVALID_NAME};
    // The copies go into the file's folder as the store holds it from
    // now on: the file opened must lie there, not in a folder swapped in
    // at its path before the store took it.
    const std::unique_ptr<CopyStore> copies = system_files::CopiesOf(resolved);
    if (!ReachedDirectly(file.Get(), path))
        return {WriteOutcome::CannotOpen, ERROR_ACCESS_DENIED};
    HandleBytes bytes(file.Release());
    return WriteInPlace(bytes, resolved, content, *copies);
}
