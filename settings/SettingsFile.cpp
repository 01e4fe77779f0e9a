/*
 * Tells whether the settings file can be opened for reading, and saves a tree to it. A save
 * renders the tree as text, hands it to ReplaceFileContents and turns any outcome but Written into
 * a SettingsWriteError carrying the system's error code.
 */
#include "settings/SettingsFile.h"

#include "settings/InfoWriter.h"
#include "settings/PlainFile.h"
#include "settings/ReplaceFile.h"

namespace info = boost::property_tree::info_parser;

const char* const SettingsFileName = "SkarvaneEngine.info";

bool SettingsFileAvailable(const std::string& path)
{
    PlainFile file;
    // Every other status gives false, Busy included.
    return file.Open(path, false) == PlainFile::Status::Opened;
}

// Both write-failure kinds share the text "write error", so only kind() tells them apart. The 0
// stands for no line number.
SettingsWriteError::SettingsWriteError(Kind kind, unsigned long systemError,
                                       const std::string& path, const std::string& keptCopy)
    : info::info_parser_error(kind == Kind::NotAFile     ? "not a regular file"
                            : kind == Kind::CannotOpen ? "cannot open file for writing"
                            : kind == Kind::Busy       ? "file in use by another program"
                                                       : "write error",
                            path, 0),
      m_kind(kind), m_systemError(systemError), m_keptCopy(keptCopy)
{
}

void WriteSettingsFile(const std::string& path, const SettingsTree& tree)
{
    // The text is complete before the file is touched: an exception while building it leaves the
    // file alone.
    const WriteResult result = ReplaceFileContents(path, InfoText(tree));
    using Kind = SettingsWriteError::Kind;
    switch (result.outcome) {
    case WriteOutcome::Written:
        return;
    case WriteOutcome::NotAFile:
        throw SettingsWriteError(Kind::NotAFile, result.systemError, path);
    case WriteOutcome::CannotOpen:
        throw SettingsWriteError(Kind::CannotOpen, result.systemError, path);
    case WriteOutcome::Busy:
        throw SettingsWriteError(Kind::Busy, result.systemError, path);
    case WriteOutcome::WriteFailedCopyKept:
        throw SettingsWriteError(Kind::WriteFailedCopyKept, result.systemError, path,
                                 result.keptCopy);
    // Leaves for the throw below, which also catches a value that no case names.
    case WriteOutcome::WriteFailed:
        break;
    }
    throw SettingsWriteError(Kind::WriteFailed, result.systemError, path);
}
