/*
 * Starts a program with its output on a pipe, finds its windows by polling, and works them with
 * window messages from the test's own process. Window searches match on the process id, so another
 * program's window with the same title is not taken. Actions are posted and return without waiting
 * for the program to handle them, while questions are sent with a two-second limit, so a hung
 * program cannot hang the test. Output gathers the pipe's text in m_captured, and WaitForExit
 * calls it while waiting. The remaining helpers measure windows, handle files and run host
 * commands.
 */
#include "ProgramDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The program's path as Wine sees the build tree (through drive Z:).
std::wstring ProgramPath()
{
    // Wine maps Z: to the host's root, so /build/app.exe becomes Z:\build\app.exe.
    std::wstring path = L"Z:" + Wide(SKARVANE_PROGRAM);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

namespace {

struct WindowSearch {
    DWORD processId;
    const wchar_t* className; // null: any
    std::wstring title;       // empty: any
    HWND found;
};

// Returning TRUE asks EnumWindows for the next window, FALSE stops it at the first match. Hidden
// windows are passed over, so a window counts only once it is shown.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window))
        return TRUE;
    wchar_t className[64];
    GetClassNameW(window, className, 64);
    if (search.className && wcscmp(className, search.className) != 0)
        return TRUE;
    if (!search.title.empty() && TextOf(window) != search.title)
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND WaitForTopLevel(HANDLE process, DWORD processId, const wchar_t* className,
                     const std::wstring& title, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        WindowSearch search{processId, className, title, nullptr};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // Checked after the search: a program that has ended will open no window, so the wait need
        // not run to its bound.
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

struct ChildSearch {
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<ChildSearch*>(context);
    wchar_t className[64];
    GetClassNameW(window, className, 64);
    // Window class names are case-insensitive in Windows, so the comparison is too.
    if (_wcsicmp(className, search.className) == 0)
        search.found.push_back(window);
    return TRUE;
}

} // namespace

std::wstring Wide(const std::string& utf8)
{
    // The first call only counts the UTF-16 units, the second fills the string. The size is
    // passed, so no terminator is counted and embedded nulls survive. An empty string gives length
    // 0 and comes back empty.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

ProgramDriver::ProgramDriver(const std::wstring& folder, const std::wstring& arguments,
                             const std::wstring& program)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&m_output, &writeEnd, &inheritable, 0))
        return;
    // Both ends were created inheritable; the child needs only the write end, so the read end
    // stays with this process.
    SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // The quotes keep a path with spaces together as the program's name.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    // CreateProcessW may write into the command line, hence the mutable buffer. If it fails,
    // m_process stays null and Started returns false.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &m_info))
        m_process = m_info.hProcess;
    // The child has its own inherited copy. With this one closed, the pipe breaks once the last
    // process writing to it is gone.
    CloseHandle(writeEnd);
}

ProgramDriver::~ProgramDriver()
{
    if (m_process) {
        // A test that stops early may leave the program running. Termination is only requested by
        // the call, so the wait gives the process time to let go of its folder before the test
        // removes it.
        if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, 5000);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_process);
    }
    if (m_output)
        CloseHandle(m_output);
}

HWND ProgramDriver::WaitForWindow(const std::wstring& title, std::chrono::milliseconds bound)
{
    return WaitForTopLevel(m_process, m_info.dwProcessId, nullptr, title, bound);
}

HWND ProgramDriver::WaitForMessageBox(std::chrono::milliseconds bound)
{
    return WaitForTopLevel(m_process, m_info.dwProcessId, L"#32770", L"", bound);
}

std::optional<DWORD> ProgramDriver::WaitForExit(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    // Keep draining the output pipe so a chatty program cannot block on it.
    while (WaitForSingleObject(m_process, 50) != WAIT_OBJECT_0) {
        // The returned copy is dropped here; the text stays in m_captured for a later call.
        Output();
        if (Clock::now() > deadline)
            return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return code;
}

std::string ProgramDriver::Output()
{
    DWORD available = 0;
    // ReadFile would block on an empty pipe while the program lives, so it is called only when
    // bytes are waiting. The result is everything captured since the start, not just what is new.
    while (PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD read = 0;
        if (!ReadFile(m_output, buffer, sizeof buffer, &read, nullptr) || read == 0)
            break;
        m_captured.append(buffer, read);
    }
    return m_captured;
}

std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* className)
{
    ChildSearch search{className, {}};
    // EnumChildWindows also descends into children of children, so controls inside a panel are
    // found from the top-level window.
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text)
{
    for (HWND child : ChildrenOfClass(parent, className))
        if (TextOf(child) == text)
            return child;
    return nullptr;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    // WM_GETTEXT is sent directly because GetWindowText does not fetch a control's text from
    // another process. The text is cut at 1023 characters, and is empty if the window does not
    // answer in time.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                        2000, nullptr);
    return text;
}

std::wstring MessageBoxText(HWND box)
{
    std::wstring text;
    for (HWND child : ChildrenOfClass(box, L"Static"))
        text += TextOf(child) + L"\n";
    return text;
}

void Click(HWND button)
{
    // Posted, so that a modal box the click opens cannot block the driver.
    PostMessageW(button, BM_CLICK, 0, 0);
}

void Dismiss(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

void Answer(HWND box, int button)
{
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    // Waits about 10 seconds at most (200 times 50 ms), then returns even if the box is still
    // there.
    for (int i = 0; i < 200 && IsWindow(box); ++i)
        Sleep(50);
}

std::wstring SelectedText(HWND comboBox)
{
    DWORD_PTR index = 0;
    SendMessageTimeoutW(comboBox, CB_GETCURSEL, 0, 0, SMTO_BLOCK, 2000, &index);
    // CB_ERR is -1, but the answer arrives in an unsigned variable, so it is made signed again
    // before comparing.
    if (static_cast<LRESULT>(index) == CB_ERR)
        return L"";
    wchar_t text[256] = L"";
    SendMessageTimeoutW(comboBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                        2000, nullptr);
    return text;
}

int ItemCount(HWND comboBox)
{
    DWORD_PTR count = 0;
    SendMessageTimeoutW(comboBox, CB_GETCOUNT, 0, 0, SMTO_BLOCK, 2000, &count);
    return static_cast<int>(count);
}

std::vector<int> Positions(const std::vector<HWND>& trackbars)
{
    std::vector<int> positions;
    for (HWND trackbar : trackbars) {
        DWORD_PTR position = 0;
        // The position is the message's return value. No pointer is passed, which matters because
        // Windows does not carry buffers between processes for messages from WM_USER up.
        SendMessageTimeoutW(trackbar, TBM_GETPOS, 0, 0, SMTO_BLOCK, 2000, &position);
        positions.push_back(static_cast<int>(position));
    }
    return positions;
}

void SeeDisplayPixels()
{
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // Looked up by name because older systems lack the function; there the thread's awareness
    // stays as it was.
    if (auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

RECT ScreenRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ContentRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    // The client rectangle starts at 0,0 of the window; its two corners are converted to screen
    // coordinates as two points.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    // Shared edges count as inside, so a rectangle lies inside itself.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

long ScrollBarWidth(HWND window)
{
    // (GetScrollBarInfo does not reach another process's window under
    // Wine.) Without a horizontal scroll bar the border takes as much of
    // the height as of the width; the rest of the width is the bar's.
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL))
        return 0;
    RECT whole{}, client{};
    GetWindowRect(window, &whole);
    GetClientRect(window, &client);
    // For example, a whole of 321 x 404 around a client area of 300 x 400 gives 21 - 4 = 17 for
    // the bar.
    return (whole.right - whole.left - client.right) - (whole.bottom - whole.top - client.bottom);
}

POINT Centre(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::string ReadBytes(const std::filesystem::path& path)
{
    // Binary mode keeps the line ends as stored, so tests can compare CR LF exactly.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::filesystem::path NewFolder(const std::string& what, const std::filesystem::path& in)
{
    std::random_device random;
    std::filesystem::path folder;
    // A name already taken makes create_directory return false and another number is tried; other
    // failures, such as a missing parent folder, throw and so end the loop.
    do
        folder = in / (what + "-" + std::to_string(random()));
    while (!std::filesystem::create_directory(folder));
    return folder;
}

bool RunOnTheHost(const std::wstring& command)
{
    // A copy, since CreateProcessW needs a command line it may modify.
    std::wstring line = command;
    // Named apart, so Wine does not try each run of the line's words as a
    // program's name: with Windows paths among them it may take long.
    const std::wstring program = command.substr(0, command.find(L' '));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    // Wine does not wait for a program of the host; give it the time it takes.
    WaitForSingleObject(started.hProcess, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    // True means only that the program started; its exit code is not read. HostLink therefore
    // looks for the link itself.
    return true;
}

// Not "mousemove --sync": Debian 12's xdotool then waits for the pointer to
// move, forever when it already is there (every wheel turn after the
// first), and Wine runs the next host program only once that one ends. A
// short pause lets Wine see the pointer arrive before the button.
bool MouseThroughX(POINT at, int button)
{
    // The point 150,312 with button 5 gives "mousemove 150 312 sleep 0.1 click 5".
    return RunOnTheHost(L"/usr/bin/xdotool mousemove " + std::to_wstring(at.x) + L" " +
                        std::to_wstring(at.y) + L" sleep 0.1 click " + std::to_wstring(button));
}
