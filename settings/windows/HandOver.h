#pragma once

// What the window hands to its elevated copy, and how the copy's save
// ended. The hand-over is a file in the user's temporary folder that only
// that user (and administrators) may read, named on the copy's command
// line: the folder to save in and the complete new text of the file.
#include "settings/windows/TempFile.h"
#include "settings/windows/Win32.h"

#include <cstdint>
#include <string>

// The switch that starts the elevated copy, followed by the hand-over.
inline const wchar_t* const ElevatedSaveSwitch = L"--save-with-administrator-rights";

struct HandOver {
    std::wstring folder; // full path
    std::string text;    // lines ending in '\n', as the window would write them
};

// How the elevated save ended. It is the copy's exit code: the low byte
// says how, and for a write the bits above it carry the system's error.
enum class ElevatedStatus : std::uint32_t {
    Written = 0,
    // The write itself, as the window's own would have ended.
    NotAFile = 1,
    CannotOpen = 2,
    WriteFailed = 3, // and the file is as it was
    // 4 was a write in place left half done; the copy never writes in place.
    // Refused before anything was written.
    HandOverMissing = 0x10, // or unreadable
    HandOverTooLarge = 0x11,
    HandOverIsALink = 0x12,
    HandOverMalformed = 0x13,
    FolderMissing = 0x20,   // or not a folder
    FolderIsALink = 0x21,   // it, or a folder on the way to it
    FileIsALink = 0x22,
    FileHasOtherNames = 0x23,
    FolderIsRemote = 0x24,  // a network share or a device, never opened
    // Not a code of the copy's own: it crashed or was ended from outside.
    EndedUnexpectedly = 0xFF
};

std::uint32_t ExitCode(ElevatedStatus status, DWORD error = 0);
ElevatedStatus StatusOf(std::uint32_t exitCode, DWORD& error);

// Writes the hand-over to a new file of that name and holds it in `held`,
// open for reading only: while held, others may read it but no one may
// write, rename or remove it, so a program of the player's cannot change
// what the elevated copy reads. False with the system's error, also when
// it was changed before it was held.
bool WriteHandOver(const std::wstring& path, const HandOver& handOver, Handle& held,
                   DWORD& error);

// Reads a hand-over once, through one handle that lets no one else write
// it or remove it meanwhile, never more than a hand-over can hold, and not
// through a link. Written when it was read whole.
ElevatedStatus ReadHandOver(const std::wstring& path, HandOver& handOver, DWORD& error);
