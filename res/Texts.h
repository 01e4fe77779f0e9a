#pragma once

// The program's fixed texts, in the platform's narrow encoding: UTF-8 in
// the Linux program, Windows-1251 in the Windows program (the build
// compiles Texts.cpp with that execution character set).
namespace texts {

extern const char* const WindowTitle;
extern const char* const ScreenModeLabel;
extern const char* const FullScreenCheck;
extern const char* const VSyncCheck;
extern const char* const MsaaLabel;
extern const char* const AnisoLabel;
extern const char* const ViewDistanceLabel;
extern const char* const MouseLabel;
extern const char* const MouseXLabel;
extern const char* const MouseYLabel;
extern const char* const SaveButton;
extern const char* const ResetButton;
extern const char* const CancelButton;

// Catalogue name of the anti-aliasing entry that switches it off.
extern const char* const MsaaOff;

// A failed save: the first line names the file (%s, its full path), the
// second tells why, with the system's own reason (%s) where there is one;
// the last says what the user can do.
extern const char* const SaveFailed;
extern const char* const SaveNotAFile;
extern const char* const SaveCannotOpen;
extern const char* const SaveWriteFailed;
extern const char* const SaveFileUnchanged;
// Writing in place failed and the old content waits in a copy (%s).
extern const char* const SaveCopyKept;
// Another program held the file past the wait.
extern const char* const SaveFileBusy;
// The file could not be read whole at start (busy, an I/O error), and
// still cannot: a save would drop what it held.
extern const char* const SaveFileUnread;
// The file does not parse and a start set a cut-off save's copy aside
// (%s): it may be a mix, and a save would drop what the copy holds.
extern const char* const SaveFileDamagedCopySetAside;
extern const char* const SaveCanBeRetried;

// Saving where only an administrator may write: the question, naming the
// folder (%s), and what is said when the player lets it be.
extern const char* const AdministratorSaveQuestion;
extern const char* const NothingSaved;
// While the copy with administrator rights saves.
extern const char* const WaitingForAdministratorSave;

// At start: a cut-off save left a copy of the file's old content that
// could not be applied; the file (%s) and the copy (%s).
extern const char* const InterruptedSaveCopyKept;
// The same, but the file still holds a cut-off mix and only an
// administrator may write it: the file (%s) and the copy (%s).
extern const char* const InterruptedSaveNeedsRights;
// Another program held the file too long for the start to look at it:
// the file (%s) and the copies (%s), left for the next start.
extern const char* const InterruptedSaveFileBusy;
// Putting the old content back failed (an I/O error): the file (%s) and
// the copies (%s), left for the next start.
extern const char* const InterruptedSaveNotAppliedYet;

} // namespace texts
