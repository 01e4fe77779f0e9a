#include "app/DisplayChanges.h"

#include <wx/toplevel.h>

#include <windows.h>

#include <commctrl.h>

// Windows tells every top-level window of a new display mode or monitor
// (WM_DISPLAYCHANGE) and of a changed work area, the task bar moved or
// resized (WM_SETTINGCHANGE with SPI_SETWORKAREA). The frame's window
// procedure is watched for both; the toolkit, which drops its monitors on
// the same messages, has done so by the time the change is answered.
// Windows may tell of a new mode before every process can read the
// monitors' new sizes (Wine does, and the window would keep the old ones),
// so the change is answered once more a second after the last message.
namespace {

struct Watch {
    wxTopLevelWindow& window;
    std::function<void()> changed;
    bool pending = false;
};

const UINT_PTR WatchId = 0x534B5644; // any number of this program's own

LRESULT CALLBACK OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data)
{
    auto* watch = reinterpret_cast<Watch*>(data);
    if (message == WM_DISPLAYCHANGE ||
        (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA)) {
        if (!watch->pending) {
            watch->pending = true;
            watch->window.CallAfter([watch] {
                watch->pending = false;
                watch->changed();
            });
        }
        SetTimer(hwnd, WatchId, 1000, nullptr);
    } else if (message == WM_TIMER && wParam == WatchId) {
        KillTimer(hwnd, WatchId);
        watch->changed();
        return 0;
    } else if (message == WM_NCDESTROY) {
        KillTimer(hwnd, WatchId);
        RemoveWindowSubclass(hwnd, OnMessage, WatchId);
        delete watch;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

void WatchDisplayChanges(wxTopLevelWindow& window, std::function<void()> changed)
{
    auto* watch = new Watch{window, std::move(changed)};
    if (!SetWindowSubclass(static_cast<HWND>(window.GetHandle()), OnMessage, WatchId,
                           reinterpret_cast<DWORD_PTR>(watch)))
        delete watch;
}
