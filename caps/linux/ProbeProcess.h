#pragma once

#include "caps/linux/GpuReport.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace caps {

// Runs in the probe child and writes a report to the descriptor.
using ProbeWork = std::function<void(int fd)>;

// A running probe child and the read end of its pipe.
struct ProbeChild {
    pid_t pid = 0;
    int fd = -1;
};

// When a probe child does its work.
enum class ProbeStart {
    AtOnce,
    // Not before Release, so that its parent's own start comes first; on
    // its own after HoldLimit, in case nobody ever lets it go.
    WhenReleased,
};
inline constexpr std::chrono::seconds HoldLimit{10};

// A short-lived child process that does the driver work, so a driver that
// hangs or crashes takes down only the child. Its report is collected once,
// waiting no longer than a bound. For use from one thread.
class ProbeProcess {
public:
    explicit ProbeProcess(ProbeWork work, ProbeStart start = ProbeStart::AtOnce);
    // A child never collected is killed and reaped.
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // Forks the child; later calls do nothing. When the fork fails, the
    // collected report says every driver type failed.
    void Start();

    // Takes over a child that this process forked before it exec'd the
    // current program (see ProbeHandover.h): from then on it is treated
    // exactly like one Start forked. Only before Start; false otherwise.
    bool Adopt(ProbeChild child);

    // Lets a child held back (ProbeStart::WhenReleased) go on; also one
    // adopted from a launcher, which holds it back too. Harmless for a
    // child not held back. True the first time it is called for a
    // running child.
    bool Release();

    // Whether the child is held back until Release, not yet let go.
    bool AwaitsRelease() const
    {
        return m_start == ProbeStart::WhenReleased && !m_released && !m_collected;
    }

    // The running child and its pipe, while not yet collected. For a
    // launcher that hands them over across exec; they stay this object's.
    std::optional<ProbeChild> Running() const;

    // The child's report, starting and releasing the child first if need
    // be. Waits at most `bound` from this call, plus a short grace for a
    // killed child to be reaped. Unless the child sends a complete report
    // and exits with status 0 in time, the report says every driver type
    // failed. Later calls return the same report at once.
    const GpuReport& Collect(std::chrono::milliseconds bound);
    // The same, waiting until `deadline` at most.
    const GpuReport& CollectBy(std::chrono::steady_clock::time_point deadline);

    // Collecting without waiting, for a caller whose event loop must go
    // on; it does not release the child. Takes in what the child has sent
    // so far, and once the child has closed its end and exited, settles
    // the report as Collect does; past `deadline` it settles at once as
    // Collect does when its bound has run out. True once settled: Collect
    // then answers at once. Until then WaitDescriptor says what to wait on
    // before calling it again.
    bool TryCollect(std::chrono::steady_clock::time_point deadline);

    // While TryCollect has not settled: a descriptor that becomes readable
    // when it may: the pipe until the child closes it, then the child
    // itself (a pidfd) until it exits. -1 once settled.
    int WaitDescriptor() const;

    // The child's process id once forked, else 0. Kept after reaping.
    pid_t ChildPid() const { return m_pid; }

private:
    // How far reading the pipe has come.
    enum class Pipe { Open, Closed, Failed };

    static Pipe ReadPipe(int fd, std::chrono::steady_clock::time_point deadline,
                         std::string& text);
    void FinishPipe(Pipe state);
    void Settle(bool exitedCleanly);

    ProbeWork m_work;
    ProbeStart m_start;
    bool m_started = false;
    bool m_released = false;
    bool m_collected = false;
    pid_t m_pid = 0;
    int m_fd = -1;
    int m_pidfd = -1;
    Pipe m_pipe = Pipe::Open;
    std::string m_text; // what the child has sent so far
    GpuReport m_report;
};

// Writes all of `text`, riding out short writes and signals. False when
// it cannot.
bool WriteAll(int fd, std::string_view text);

// How long the program waits for the system's probe.
inline constexpr std::chrono::milliseconds GpuProbeBound{3000};

// The system's probe: the EGL devices' report, held back until released.
ProbeProcess& SystemGpuProbe();

} // namespace caps
