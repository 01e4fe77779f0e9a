/*
 * Makes a uniquely named file beside a target, ready to be renamed over it, and removes it on
 * destruction while m_name is still set.
 */
#include "settings/windows/TempFile.h"

#include "settings/windows/HandleBytes.h"
#include "settings/windows/InFolder.h"

// Writes the content from the start of the file and flushes it to disk;
// GetLastError() tells why it failed.
bool WriteAndFlush(HANDLE file, const std::string& content)
{
    return WriteAllAt(file, 0, content.data(), content.size()) && FlushFileBuffers(file) != 0;
}

// The second try leaves the name out, which helps when the name is long: 240 characters grow to
// 258 with the dots and digits, past the usual limit of 255.
bool TempFile::Create(const std::wstring& folder, const std::wstring& name)
{
    return CreateNamed(folder, name) || (!name.empty() && CreateNamed(folder, L""));
}

bool TempFile::CreateNamed(const std::wstring& folder, const std::wstring& name)
{
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process 0x1234 at tick 0x10 with counter 1 gives "0000123400001001". The counter
        // separates threads within one tick; CREATE_NEW settles any clash that remains.
        const unsigned long long unique =
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
            (GetTickCount64() << 8) ^
            static_cast<unsigned long long>(InterlockedIncrement(&counter));
        wchar_t suffix[17];
        for (int i = 0; i < 16; ++i)
            suffix[i] = L"0123456789abcdef"[(unique >> (60 - 4 * i)) & 0xF];
        suffix[16] = L'\0';
        const std::wstring candidate = folder + L"." + name + L"." + suffix;
        // Shared for the rename and for changing its security by name,
        // never for another writer.
        m_file = Handle(CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (m_file) {
            m_name = candidate;
            return true;
        }
        // Only a taken name is worth another number; other errors end the loop at once.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

TempFile::~TempFile()
{
    // Removal goes through the handle first, and by name only when that is refused.
    if (!m_name.empty() && !Discard(m_file))
        DeleteFileW(m_name.c_str());
    m_file.Close();
}
