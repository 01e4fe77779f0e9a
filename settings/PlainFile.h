#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A file opened to read settings from. Only a plain file on a real file
// system is opened, and opening never blocks: a FIFO without a writer, a
// device, or a file of the kernel's (/proc/kmsg) could block the reader
// or never end. It is held (a shared lock, as FileBytes::Lock takes) while
// it is open, so a save writing it in place is never read halfway. Read
// in the platform's text mode, as the tree library
// reads (line ends as they are on Linux, CR LF as LF on Windows).
class PlainFile {
public:
    enum class Status {
        Opened,
        CannotOpen,       // missing, or no right to read it
        NotPlain,         // a folder, FIFO, device or socket
        PseudoFileSystem, // a file of proc, sys and the like
        Busy,             // a save of another program's held it past the wait
    };

    PlainFile();
    ~PlainFile();
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    // Held unless told not to (a look whether it is there at all).
    Status Open(const std::string& path, bool hold = true);
    // The size the system gives, if any; only a hint, as the file may
    // change while it is read.
    std::optional<std::uint64_t> Size() const;
    // Reads up to size bytes; got is 0 at the end. False on a read error.
    bool Read(char* buffer, std::size_t size, std::size_t& got);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
