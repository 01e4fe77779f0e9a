// Holds a file open as another program would (an editor, the engine
// itself): shared for reading and writing, not for deleting. Prints
// "held" once it has the file, then waits until its input ends. With
// "lock" after the file, it also holds the lock a save in place takes
// (shared, on the byte far past any end), as any program that may read
// the file could.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    if (argc == 3) {
        OVERLAPPED at{};
        at.OffsetHigh = 1u << 30; // byte 2^62
        if (!LockFileEx(file, 0, 0, 1, 0, &at))
            return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    CloseHandle(file);
    return 0;
}
