#pragma once

// The handles and the temporary file that replacing the settings file
// safely works with.
#include "settings/windows/Win32.h"

#include <string>

// A handle closed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other)
    {
        Close();
        m_handle = other.m_handle;
        other.m_handle = INVALID_HANDLE_VALUE;
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes it, telling whether the system reported no error.
    bool Close()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Writes the content from the start of the file and flushes it to disk;
// GetLastError() tells why it failed.
bool WriteAndFlush(HANDLE file, const std::string& content);

// The temporary file: removed again (through its handle) unless it has
// been moved into place. Held open until then, so that a start never
// takes it for one a killed save left behind.
class TempFile {
public:
    ~TempFile();

    // Created exclusively beside the file it will replace, so it takes the
    // folder's inherited security, as a new file there would. Where the
    // file's name makes the path too long, a short name of its own.
    bool Create(const std::wstring& folder, const std::wstring& name);

    // Writes and flushes it; GetLastError() tells why it failed.
    bool Write(const std::string& content) { return WriteAndFlush(m_file.Get(), content); }

    const std::wstring& Name() const { return m_name; }
    // Moved into place: no longer this object's to remove.
    void Keep()
    {
        m_name.clear();
        m_file.Close();
    }

private:
    bool CreateNamed(const std::wstring& folder, const std::wstring& name);

    Handle m_file;
    std::wstring m_name;
};
