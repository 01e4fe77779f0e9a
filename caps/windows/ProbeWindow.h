#pragma once

#include <windows.h>

namespace caps {

// The window procedure of the hidden probe window.
LRESULT CALLBACK ProbeWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The hidden window a Direct3D swap chain needs, made on first use and kept
// until the process ends; null when it cannot be made.
HWND ProbeWindow();

} // namespace caps
