#pragma once

// Files and a store of copies held in memory, which fail, or stop dead
// as a killed process does, exactly where a test says: every write,
// resize, flush and removal is a step, and a write goes in small pieces
// that are steps of their own.
#include "settings/SaveCopy.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

// Thrown at the step where the process dies.
struct Killed {};

struct Steps {
    long count = 0;
    std::optional<long> killAt;
    void Take()
    {
        if (killAt && count == *killAt)
            throw Killed{};
        ++count;
    }
};

struct MemoryData {
    std::string bytes;
    std::string flushed; // what a power cut leaves
    FileBytes::Identity identity{1, 1};
    // When it last changed, as FileBytes::LastChanged() tells.
    std::int64_t changedAt = 0;
};

// What a file does wrong. Error codes are errno's, as on Linux.
struct Faults {
    FileBytes::Reservation reservation = FileBytes::Reservation::Unsupported;
    unsigned long reserveError = 0;
    // Bytes the file can still grow by before the disk is full.
    std::optional<std::size_t> space;
    // Bytes that can still be written before the disk reports an error.
    std::optional<std::size_t> ioErrorAfter;
    bool resizeFails = false;
    bool flushFails = false;
    bool readOnly = false; // opened to be read only
    bool heldByAnother = false; // another program holds its lock for good
    // Each fault strikes once, unless every later call fails too (a dead
    // disk).
    bool failuresStick = false;
};

class MemoryFile : public FileBytes {
public:
    MemoryFile(std::shared_ptr<MemoryData> data, Steps& steps, Faults faults = {})
        : m_data(std::move(data)), m_steps(steps), m_faults(faults)
    {
    }

    std::optional<std::uint64_t> Size() override { return m_data->bytes.size(); }
    std::optional<Identity> Id() override { return m_data->identity; }
    std::optional<std::int64_t> LastChanged() override { return m_data->changedAt; }
    // As its writes go: in pieces of this size.
    std::uint64_t WholePiece() const override { return Piece; }
    static constexpr std::size_t Piece = 5;

    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        got = offset >= m_data->bytes.size()
                  ? 0
                  : m_data->bytes.copy(buffer, size, static_cast<std::size_t>(offset));
        return true;
    }

    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size) override
    {
        for (std::size_t done = 0; done < size;) {
            if (m_dead)
                return Fail(5 /* EIO */);
            m_steps.Take();
            std::size_t piece = std::min(Piece, size - done);
            const std::size_t at = static_cast<std::size_t>(offset) + done;
            if (m_faults.ioErrorAfter && piece > *m_faults.ioErrorAfter) {
                Put(at, data + done, *m_faults.ioErrorAfter);
                m_faults.ioErrorAfter.reset();
                m_dead = m_faults.failuresStick;
                return Fail(5 /* EIO */);
            }
            if (m_faults.ioErrorAfter)
                *m_faults.ioErrorAfter -= piece;
            const std::size_t end = m_data->bytes.size();
            const std::size_t growth = at + piece > end ? at + piece - end : 0;
            if (m_faults.space && growth > *m_faults.space) {
                // What still fits goes in, in whole pieces: a full disk
                // stops a write at a block's end.
                const std::size_t fits = piece - std::min(piece, growth - *m_faults.space);
                Put(at, data + done, std::max(at, (at + fits) / Piece * Piece) - at);
                *m_faults.space = 0;
                m_dead = m_faults.failuresStick;
                return Fail(28 /* ENOSPC */);
            }
            if (m_faults.space)
                *m_faults.space -= growth;
            Put(at, data + done, piece);
            done += piece;
        }
        return true;
    }

    bool Resize(std::uint64_t size) override
    {
        if (m_dead || m_faults.resizeFails) {
            m_faults.resizeFails = false;
            m_dead = m_faults.failuresStick;
            return Fail(5);
        }
        m_steps.Take();
        m_data->bytes.resize(static_cast<std::size_t>(size), '\0');
        m_data->changedAt = SaveClockNow();
        return true;
    }

    bool Flush() override
    {
        if (m_dead || m_faults.flushFails) {
            m_faults.flushFails = false;
            m_dead = m_faults.failuresStick;
            return Fail(5);
        }
        m_steps.Take();
        m_data->flushed = m_data->bytes;
        return true;
    }

    Reservation Reserve(std::uint64_t) override
    {
        m_error = m_faults.reserveError;
        return m_faults.reservation;
    }

    unsigned long Error() const override { return m_error; }
    bool Writable() override { return !m_faults.readOnly; }
    // One process, one file at a time: nothing to keep out, unless a test
    // says another program holds it.
    bool Lock(LockKind) override { return !m_faults.heldByAnother; }
    void Unlock() override {}

private:
    void Put(std::size_t at, const char* data, std::size_t size)
    {
        if (size == 0)
            return;
        if (m_data->bytes.size() < at + size)
            m_data->bytes.resize(at + size, '\0');
        m_data->bytes.replace(at, size, data, size);
        m_data->changedAt = SaveClockNow();
    }

    bool Fail(unsigned long error)
    {
        m_error = error;
        return false;
    }

    std::shared_ptr<MemoryData> m_data;
    Steps& m_steps;
    Faults m_faults;
    bool m_dead = false;
    unsigned long m_error = 0;
};

// Two places, beside the file and in a state folder, the way the
// system's store has them.
class MemoryCopies : public CopyStore {
public:
    explicit MemoryCopies(Steps& steps) : m_steps(steps) {}

    std::vector<std::string> Places() const override { return {"beside", "state"}; }

    std::unique_ptr<FileBytes> Create(const std::string& place, unsigned long& error) override
    {
        if (refused.count(place) || files.count(place)) {
            error = files.count(place) ? 17 /* EEXIST */ : 13 /* EACCES */;
            return nullptr;
        }
        files[place] = std::make_shared<MemoryData>();
        const auto fault = faults.find(place);
        return std::make_unique<MemoryFile>(files[place], m_steps,
                                            fault == faults.end() ? Faults{} : fault->second);
    }

    std::unique_ptr<FileBytes> Open(const std::string& place) override
    {
        const auto found = files.find(place);
        if (found == files.end())
            return nullptr;
        return std::make_unique<MemoryFile>(found->second, m_steps);
    }

    void Remove(const std::string& place) override
    {
        m_steps.Take();
        files.erase(place);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        m_steps.Take();
        const auto found = files.find(from);
        if (found == files.end() || files.count(to))
            return false;
        files[to] = found->second;
        files.erase(found);
        return true;
    }

    // The tests hand the settings file to the writer themselves.
    std::unique_ptr<FileBytes> OpenFile(bool& there) override
    {
        there = false;
        return nullptr;
    }

    // A power cut: every file keeps only what was flushed. A copy that
    // was never flushed is left empty, as a file just created is.
    void CutThePower()
    {
        for (auto& [place, data] : files)
            data->bytes = data->flushed;
    }

    std::map<std::string, std::shared_ptr<MemoryData>> files;
    std::set<std::string> refused;      // places that cannot take a copy
    std::map<std::string, Faults> faults; // of the copies made there

private:
    Steps& m_steps;
};
