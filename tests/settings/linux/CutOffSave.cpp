/*
 * Stages saves that stop part way by handing WriteInPlace a byte store that breaks at a chosen
 * moment. Both entry points open the resolved path and look up the copies by that same path. One
 * store kills its own process, so its save runs in a forked child and the parent judges it by the
 * wait status. The other only reports failure, so its save runs in the caller and returns an
 * outcome.
 */
#include "CutOffSave.h"

#include "settings/InPlaceWrite.h"
#include "settings/SystemFiles.h"
#include "settings/linux/FdBytes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file's bytes, which kill the process at the chosen point.
class DyingBytes : public FdBytes {
public:
    DyingBytes(int fd, KillPoint point, std::size_t bytes)
        : FdBytes(fd), m_point(point), m_bytes(bytes)
    {
    }

    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        if (m_point == KillPoint::InTheWrite) {
            // With 40 bytes chosen and a 100-byte write, 40 land before the kill; a shorter write
            // lands whole.
            FdBytes::WriteAt(offset, data, std::min(size, m_bytes));
            raise(SIGKILL);
        }
        return FdBytes::WriteAt(offset, data, size);
    }

    // Cut in the write, it stops at any byte: the copy tells the next
    // start so.
    std::uint64_t WholePiece() const override
    {
        return m_point == KillPoint::InTheWrite ? 1 : FdBytes::WholePiece();
    }

    bool Flush() override
    {
        // Flushing comes before the kill, so the new text has been sent to disk by then.
        const bool flushed = FdBytes::Flush();
        if (m_point == KillPoint::AfterTheFlush)
            raise(SIGKILL);
        return flushed;
    }

private:
    KillPoint m_point;
    std::size_t m_bytes;
};

// The file's bytes on a disk that dies part way through the write.
class FailingBytes : public FdBytes {
public:
    FailingBytes(int fd, std::size_t bytes) : FdBytes(fd), m_bytes(bytes) {}

    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        // Only the first write lands, up to m_bytes; later ones, such as an undo, change nothing.
        if (!m_dead)
            FdBytes::WriteAt(offset, data, std::min(size, m_bytes));
        m_dead = true;
        errno = EIO;
        return false;
    }
    bool Resize(std::uint64_t) override { return false; }
    bool Flush() override { return false; }
    unsigned long Error() const override { return EIO; }
    std::uint64_t WholePiece() const override { return 1; }

private:
    std::size_t m_bytes;
    bool m_dead = false;
};

int OpenResolved(const std::string& path, std::string& resolved)
{
    resolved = path;
    unsigned long error = 0;
    // Gives -1 both when the path cannot be resolved and when open fails.
    return system_files::ResolvePath(resolved, error) ? open(resolved.c_str(), O_RDWR | O_CLOEXEC)
                                                      : -1;
}

} // namespace

WriteOutcome SaveOnADyingDisk(const std::string& path, const std::string& text, std::size_t bytes)
{
    std::string resolved;
    const int fd = OpenResolved(path, resolved);
    if (fd < 0)
        return WriteOutcome::CannotOpen;
    FailingBytes file(fd, bytes);
    return WriteInPlace(file, resolved, text, *system_files::CopiesOf(resolved)).outcome;
}

bool CutOffSave(const std::string& path, const std::string& text, KillPoint point,
                std::size_t bytes)
{
    const pid_t child = fork();
    if (child == 0) {
        std::string resolved;
        const int fd = OpenResolved(path, resolved);
        if (fd >= 0) {
            DyingBytes file(fd, point, bytes);
            WriteInPlace(file, resolved, text, *system_files::CopiesOf(resolved));
        }
        // Reached only if no kill happened, which the parent reports as false. _exit skips the
        // exit handlers and stdio buffers inherited from the test process.
        _exit(0);
    }
    int status = 0;
    // A failed fork gives -1, which waitpid would take as any child.
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}
