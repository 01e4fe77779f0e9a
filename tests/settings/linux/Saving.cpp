/*
 * Runs a settings save and turns its end, exceptions included, into a SaveReport that a test can
 * compare. SaveInAChild wraps the same Save in a child process, so the environment and user ids
 * changed there leave the test's own alone.
 */
#include "Saving.h"

#include "InAChild.h"

#include <cstdlib>
#include <grp.h>
#include <unistd.h>

SaveReport Save(const std::string& path, const SettingsTree& tree)
{
    try {
        WriteSettingsFile(path, tree);
        return {Saved, 0};
    } catch (const SettingsWriteError& error) {
        // The specific results speak of path itself; an error naming another file becomes
        // OtherError, keeping its code.
        if (error.filename() != path)
            return {OtherError, error.systemError()};
        switch (error.kind()) {
        case SettingsWriteError::Kind::NotAFile:
            return {NotAFile, error.systemError()};
        case SettingsWriteError::Kind::CannotOpen:
            return {CannotOpen, error.systemError()};
        case SettingsWriteError::Kind::WriteFailed:
            return {WriteError, error.systemError()};
        case SettingsWriteError::Kind::WriteFailedCopyKept:
            return {CopyKept, error.systemError()};
        case SettingsWriteError::Kind::Busy:
            return {Busy, error.systemError()};
        }
    } catch (...) {
    }
    return {OtherError, 0};
}

bool Root()
{
    return geteuid() == 0;
}

uid_t UnprivilegedUid()
{
    return Root() ? 65534 : geteuid();
}

gid_t UnprivilegedGid()
{
    return Root() ? 65534 : getegid();
}

bool GiveToUnprivileged(const std::string& path)
{
    // lchown changes a link itself, not its target. Without root the unprivileged user is the
    // caller, so nothing needs changing.
    return !Root() || lchown(path.c_str(), UnprivilegedUid(), UnprivilegedGid()) == 0;
}

SaveReport SaveInAChild(const std::string& path, const SettingsTree& tree, const ChildSave& how)
{
    return InAChild<SaveReport>([&] {
               SaveReport outcome;
               if (!how.stateFolder.empty())
                   setenv("XDG_STATE_HOME", how.stateFolder.c_str(), 1);
               // Runs before the ids change, so it still has root's rights if the test has them.
               if (how.prepare)
                   how.prepare();
               // The user id goes last: without root the process could no longer change its
               // groups. If a step fails, outcome stays NotRun.
               if (!how.unprivileged || !Root() ||
                   (setgroups(0, nullptr) == 0 &&
                    setresgid(UnprivilegedGid(), UnprivilegedGid(), UnprivilegedGid()) == 0 &&
                    setresuid(UnprivilegedUid(), UnprivilegedUid(), UnprivilegedUid()) == 0))
                   outcome = Save(path, tree);
               return outcome;
           })
        .value_or(SaveReport{Hung, 0});
}
