#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The program's executable, as a Windows path.
std::wstring ProgramPath();

// Starts the Windows program and works it from outside through Win32
// messages, as a user's clicks would: windows are found by their class
// and text, never by screen coordinates.
class ProgramDriver {
public:
    // Starts the program (or another copy of it) in the folder.
    ProgramDriver(const std::wstring& folder, const std::wstring& arguments = L"",
                  const std::wstring& program = ProgramPath());
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    bool Started() const { return m_process != nullptr; }
    // The program's top-level window with this title, or null after the bound.
    HWND WaitForWindow(const std::wstring& title, std::chrono::milliseconds bound);
    // A message box of the program's (a dialog), or null after the bound.
    HWND WaitForMessageBox(std::chrono::milliseconds bound);
    // Exit code; none while the program is still running after the bound.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds bound);
    // What the program wrote to its standard output and error.
    std::string Output();

private:
    PROCESS_INFORMATION m_info{};
    HANDLE m_process = nullptr;
    HANDLE m_output = nullptr;
    std::string m_captured;
};

// The children of a window, in creation order, of one window class.
std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* className);
HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text);
std::wstring TextOf(HWND window);
// Every text of a message box: its message and its buttons.
std::wstring MessageBoxText(HWND box);

// A click on a button or check box.
void Click(HWND button);
// The OK of a message box.
void Dismiss(HWND box);
// Answers a message box with one of its buttons (IDYES, IDNO, IDOK) and
// waits until it is gone.
void Answer(HWND box, int button);
// The selected item's text of a drop-down list; empty when none.
std::wstring SelectedText(HWND comboBox);
int ItemCount(HWND comboBox);
// The positions of sliders (trackbars), which are the sliders' values.
std::vector<int> Positions(const std::vector<HWND>& trackbars);

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& text); // UTF-8

// Lets this thread see the program's windows in the display's own pixels,
// as the program, which declares itself DPI aware, sizes them; otherwise
// the system would scale every rectangle it reports to 96 dpi.
void SeeDisplayPixels();
// A window's rectangle on the screen.
RECT ScreenRect(HWND window);
// The area inside the window's frame, on the screen.
RECT ContentRect(HWND window);
bool Inside(const RECT& inner, const RECT& outer);
// The width of the window's vertical scroll bar; 0 when it shows none.
long ScrollBarWidth(HWND window);

// A file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// A new, empty folder named what-<a random number> in the folder given
// (the temporary folder when none is).
std::filesystem::path NewFolder(const std::string& what,
                                const std::filesystem::path& in = std::filesystem::temp_directory_path());

// Runs a program of the host (a Unix path and its arguments) and waits
// for it; false when it could not be started.
bool RunOnTheHost(const std::wstring& command);

// Real mouse input through the X server, as a user's mouse makes it:
// Wine runs xdotool, a program of the X desktop, and Wine takes the event
// from the X server like any other. Button 1 clicks, button 5 turns the
// wheel down, 4 up. False when xdotool could not be started.
bool MouseThroughX(POINT at, int button);
POINT Centre(const RECT& rect);
