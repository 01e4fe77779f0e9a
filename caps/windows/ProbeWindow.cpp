#include "caps/windows/ProbeWindow.h"

namespace caps {

namespace {
const char* const ProbeClassName = "TutorialWindowClass";
}

// The window is never destroyed while the program runs: its destruction
// posts a quit message, which would end the application's event loop.
LRESULT CALLBACK ProbeWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {
HWND CreateProbeWindow()
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ProbeWndProc;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = ProbeClassName;
    if (!RegisterClassExA(&windowClass))
        return nullptr;

    RECT frame = {0, 0, 640, 480};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    // Created without WS_VISIBLE and never shown.
    return CreateWindowExA(0, ProbeClassName, "Direct3D 11 Tutorial 6", WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
}
} // namespace

HWND ProbeWindow()
{
    static const HWND window = CreateProbeWindow();
    return window;
}

} // namespace caps
