// The Windows program, started and worked from outside under Wine.
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::wstring Title = L"Skarvane Configurator";

// The example file of the settings tests, with Windows' line ends.
std::string GoldenWithCrLf()
{
    std::string text;
    for (char c : ReadBytes(SKARVANE_GOLDEN_SETTINGS)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

// The example file with the sliders' values (anisotropic filtering, view
// distance, the mouse's two axes) in place of its own.
std::string WithSliders(std::string text, const std::vector<int>& values)
{
    const char* lines[] = {"    AnisoFiltration 0\r\n", "        Far 5000\r\n",
                           "            x 150\r\n", "            y 150\r\n"};
    for (std::size_t i = 0; i < values.size() && i < 4; ++i) {
        std::string line = lines[i];
        const std::size_t at = text.find(line);
        const std::size_t number = line.rfind(' ') + 1;
        line.replace(number, line.size() - 2 - number, std::to_string(values[i]));
        if (at != std::string::npos)
            text.replace(at, std::string(lines[i]).size(), line);
    }
    return text;
}

// The example file with the screen's own size as its mode, the one mode
// Wine's display offers (the example's is 1920 x 1080).
std::string WithScreenMode(std::string text)
{
    for (const auto& [line, metric] : {std::pair{"Width 1920\r\n", SM_CXSCREEN},
                                        std::pair{"Height 1080\r\n", SM_CYSCREEN}}) {
        const std::size_t at = text.find(line);
        const std::string name(line, std::string(line).find(' ') + 1);
        if (at != std::string::npos)
            text.replace(at, std::string(line).size(),
                         name + std::to_string(GetSystemMetrics(metric)) + "\r\n");
    }
    return text;
}

// The display scale the test command set for this run (1 = 96 dpi).
double ExpectedDisplayScale()
{
    const char* scale = std::getenv("SKARVANE_TEST_TEXT_SCALE");
    return scale ? std::atof(scale) : 1.0;
}

long Scaled(long length, double scale) { return std::lround(length * scale); }

class WindowsProgramTest : public testing::Test {
protected:
    WindowsProgramTest() : folder(NewFolder("skarvane-program")) {}
    ~WindowsProgramTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path settings() const { return folder / "SkarvaneEngine.info"; }

    HWND Button(HWND window, const char* utf8Text)
    {
        return ChildWithText(window, L"Button", Wide(utf8Text));
    }
    std::vector<HWND> Choices(HWND window) { return ChildrenOfClass(window, L"ComboBox"); }

    fs::path folder;
};

} // namespace

TEST_F(WindowsProgramTest, OpensCentredAndSaveWritesTheExample)
{
    ProgramDriver program(folder.wstring());
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();

    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, 300);
    EXPECT_EQ(frame.bottom - frame.top, 625);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 625) / 2);

    // Russian texts arrive intact whatever the system's code page.
    ASSERT_EQ(Choices(window).size(), 2u);
    EXPECT_EQ(SelectedText(Choices(window)[1]), Wide("Отключить"));
    EXPECT_NE(ChildWithText(window, L"Static", Wide("Режим экрана:")), nullptr);

    Click(Button(window, "Сохранить"));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
    const std::string written = ReadBytes(settings());
    EXPECT_EQ(written.size(), 426u);
    // Wine's display has one mode, the size of the X screen the suite runs on.
    EXPECT_EQ(written, GoldenWithCrLf());
}

// At the display's scale (the test command runs this under Wine at 96, 120,
// 144 and 192 dpi): the window in proportion, moved and stopped at the
// work area's edge where it would not fit; the logo in proportion; every
// control inside the window, scrolled to where the window was stopped,
// with the wheel over the lists and sliders; and Save, clicked with the
// mouse through the X server, writes the file.
TEST_F(WindowsProgramTest, AtTheDisplayScaleTheWindowIsWholeAndSaveClickedThroughXWrites)
{
    SeeDisplayPixels();
    const double scale = ExpectedDisplayScale();
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT frame = ScreenRect(window);
    const long height = std::min(Scaled(625, scale), work.bottom - work.top);
    const bool stopped = height < Scaled(625, scale);
    // The panel that holds the controls; where it scrolls, its scroll bar
    // stands beside them, the window that much wider.
    const HWND panel = GetParent(Button(window, "Сохранить"));
    ASSERT_NE(panel, nullptr);
    const long barWidth = ScrollBarWidth(panel);
    EXPECT_EQ(barWidth > 0, stopped);
    EXPECT_EQ(frame.right - frame.left, Scaled(300, scale) + barWidth);
    EXPECT_EQ(frame.bottom - frame.top, height);
    EXPECT_TRUE(Inside(frame, work));

    // The logo comes first of the window's static controls, before the labels.
    const std::vector<HWND> statics = ChildrenOfClass(window, L"Static");
    ASSERT_FALSE(statics.empty());
    ASSERT_EQ(TextOf(statics.front()), L"");
    const RECT logoRect = ScreenRect(statics.front());
    EXPECT_EQ(logoRect.right - logoRect.left, Scaled(151, scale));
    EXPECT_EQ(logoRect.bottom - logoRect.top, Scaled(174, scale));

    // Every control inside the window; where the panel scrolls, every one
    // left of the scroll bar, whichever part of the panel is in view.
    const RECT content = ContentRect(window);
    const RECT beside = ContentRect(panel);
    for (const wchar_t* kind : {L"Static", L"ComboBox", L"Button", L"msctls_trackbar32"}) {
        for (HWND control : ChildrenOfClass(window, kind)) {
            if (!IsWindowVisible(control))
                continue;
            const RECT at = ScreenRect(control);
            if (!stopped) {
                EXPECT_TRUE(Inside(at, content)) << "a " << Narrow(kind) << " \""
                                                 << Narrow(TextOf(control))
                                                 << "\" lies outside the window";
            }
            EXPECT_TRUE(at.left >= beside.left && at.right <= beside.right)
                << "a " << Narrow(kind) << " \"" << Narrow(TextOf(control)) << "\" at "
                << at.left << ".." << at.right << " is cut off by the panel's edge at "
                << beside.left << ".." << beside.right;
        }
    }

    // The wheel over each list and slider in turn, as a player scrolling to
    // the buttons passes them: a window stopped at the work area's edge
    // scrolls and leaves them as they were; a window that does not scroll
    // leaves the wheel to them. (Wine's trackbar ignores WM_MOUSEWHEEL even
    // with the focus, and Wine's display offers one screen mode and one
    // anti-aliasing mode, so under Wine no control here changes by the
    // wheel: what the program does with a turn over a control that has the
    // focus shows only in the Linux program's test.)
    const HWND save = Button(window, "Сохранить");
    const std::vector<HWND> sliders = ChildrenOfClass(window, L"msctls_trackbar32");
    ASSERT_EQ(sliders.size(), 4u);
    std::vector<HWND> controls = Choices(window);
    controls.insert(controls.end(), sliders.begin(), sliders.end());
    const std::vector<int> opened = Positions(sliders);
    int scrolled = 0; // turns that moved the panel
    const auto turn = [&](POINT at, int button) {
        const long before = ScreenRect(save).top;
        // Where the panel can still move down, a turn moves it, but on a
        // busy machine only a while after xdotool has sent it.
        const bool canMove = stopped && !Inside(ScreenRect(save), content);
        EXPECT_TRUE(MouseThroughX(at, button)) << "xdotool could not be started";
        const auto deadline = std::chrono::steady_clock::now() + (canMove ? 10s : 0s);
        while (ScreenRect(save).top == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        scrolled += ScreenRect(save).top != before;
    };
    for (HWND control : controls) {
        for (int turns = 0; turns < 20 && !Inside(ScreenRect(control), content); ++turns)
            turn(Centre(content), 5);
        const bool atTheBottom = Inside(ScreenRect(save), content);
        const int before = scrolled;
        turn(Centre(ScreenRect(control)), 5);
        if (stopped && !atTheBottom) {
            EXPECT_EQ(scrolled, before + 1) << "a turn over a list or slider left the panel";
        }
    }
    for (int turns = 0; turns < 50 && !Inside(ScreenRect(save), content); ++turns)
        turn(Centre(content), 5);
    ASSERT_TRUE(Inside(ScreenRect(save), content)) << "Save cannot be scrolled to";
    EXPECT_EQ(scrolled > 0, stopped);
    if (stopped) {
        EXPECT_EQ(Positions(sliders), opened);
    }

    const std::vector<int> chosen = Positions(sliders);

    std::optional<DWORD> code;
    for (int clicks = 0; clicks < 10 && !code; ++clicks) {
        ASSERT_TRUE(MouseThroughX(Centre(ScreenRect(save)), 1));
        code = program.WaitForExit(3s);
    }
    ASSERT_TRUE(code) << "Save clicked through the X server did not end the program";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(ReadBytes(settings()), WithScreenMode(WithSliders(GoldenWithCrLf(), chosen)));
}

// Windows takes the program's DPI awareness from its manifest: the newest
// form for systems that have it, the older per-monitor one for the rest.
// Wine scales every program alike whatever its manifest says, so the
// manifest the program carries is read here.
TEST_F(WindowsProgramTest, ManifestDeclaresPerMonitorDpiAwareness)
{
    const HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr) << "the program carries no manifest";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    const std::string manifest(bytes, SizeofResource(program, found));
    FreeLibrary(program);
    for (const char* part :
         {">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
          "requestedExecutionLevel level=\"asInvoker\"",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST_F(WindowsProgramTest, CancelWritesNothing)
{
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();
    Click(Button(window, "Отмена"));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
    EXPECT_FALSE(fs::exists(settings()));
}

// Wine's Direct3D device (on Mesa's software renderer) supports 4 samples
// but not 2, and the ladder of counts stops at the first unsupported one:
// only "off" is offered. A stored 4-sample setting therefore shows as off,
// and Save writes what the window shows.
TEST_F(WindowsProgramTest, StoredFourSamplesTheLadderDoesNotReachShowAsOff)
{
    std::ofstream(settings()) << "Video\n{\n    Mode\n    {\n        Width 1920\n        Height 1080\n"
                                 "        FullScreen true\n        VSync false\n    }\n"
                                 "    Multisample\n    {\n        SCount 4\n        SQuality 0\n"
                                 "    }\n}\n";
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();
    ASSERT_EQ(ItemCount(Choices(window)[1]), 1);
    EXPECT_EQ(SelectedText(Choices(window)[1]), Wide("Отключить"));
    Click(Button(window, "Сохранить"));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
    const std::string written = ReadBytes(settings());
    EXPECT_NE(written.find("FullScreen true\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("SCount 1\r\n"), std::string::npos) << written;
}

// A folder or a read-only file in the file's place: the save fails, the
// user reads which file and why, in Russian, and the window stays so
// that Save can be tried again once the cause is gone.
TEST_F(WindowsProgramTest, FailedSaveIsToldAndTheProgramGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make, mend;
        const char* told;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { fs::remove(p); }, "не обычный файл"},
        {"read-only file",
         [](const fs::path& p) {
             std::ofstream(p) << "Video\n{\n    AnisoFiltration 4\n}\n";
             SetFileAttributesW(p.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
         },
         [](const fs::path& p) { SetFileAttributesW(p.wstring().c_str(), FILE_ATTRIBUTE_NORMAL); },
         "Файл нельзя открыть для записи: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(settings());
        ProgramDriver program(folder.wstring());
        const HWND window = program.WaitForWindow(Title, 30s);
        ASSERT_NE(window, nullptr) << program.Output();
        Click(Button(window, "Сохранить"));
        const HWND box = program.WaitForMessageBox(20s);
        ASSERT_NE(box, nullptr) << "no message box";
        const std::wstring text = MessageBoxText(box);
        EXPECT_NE(text.find(Wide("Не удалось сохранить настройки в файл")), std::wstring::npos)
            << text.c_str();
        EXPECT_NE(text.find(L"SkarvaneEngine.info"), std::wstring::npos) << text.c_str();
        EXPECT_NE(text.find(Wide(c.told)), std::wstring::npos) << text.c_str();
        Dismiss(box);

        EXPECT_FALSE(program.WaitForExit(1s)) << "the program ended after a failed save";
        c.mend(settings());
        Click(Button(window, "Сохранить"));
        EXPECT_EQ(program.WaitForExit(20s), 0u);
        EXPECT_EQ(ReadBytes(settings()).size(), 426u);
        fs::remove(settings());
    }
}

TEST_F(WindowsProgramTest, CommandLineKnowsOnlyHelpAndVerbose)
{
    struct Case {
        const wchar_t* arguments;
        const wchar_t* told;
    };
    for (const Case& c : {Case{L"--help", L"Usage"}, Case{L"--fullscreen", L"Unknown long option"}}) {
        SCOPED_TRACE(testing::Message() << c.arguments);
        ProgramDriver program(folder.wstring(), c.arguments);
        // The toolkit tells it in message boxes (one or several) or on the
        // standard error; each box is answered until the program ends.
        std::wstring told;
        std::optional<DWORD> code;
        for (int boxes = 0; boxes < 5 && !code; ++boxes) {
            if (const HWND box = program.WaitForMessageBox(10s)) {
                told += MessageBoxText(box);
                Dismiss(box);
                while (IsWindow(box) && !program.WaitForExit(100ms)) {
                }
            }
            code = program.WaitForExit(2s);
        }
        told += Wide(program.Output());
        ASSERT_TRUE(code) << "the program did not end";
        EXPECT_NE(*code, 0u);
        EXPECT_NE(told.find(c.told), std::wstring::npos);
        EXPECT_EQ(program.WaitForWindow(Title, 0ms), nullptr);
    }
}

// Run with every Direct3D driver type failing (WINE_D3D_CONFIG=renderer=no3d):
// no anti-aliasing mode to offer, yet the window opens and saves.
TEST_F(WindowsProgramTest, WithoutDirect3DTheWindowStillOpensAndSaves)
{
    const char* direct3d = std::getenv("WINE_D3D_CONFIG");
    if (!direct3d || !std::strstr(direct3d, "renderer=no3d"))
        GTEST_SKIP() << "run by the test command with WINE_D3D_CONFIG=renderer=no3d";
    ProgramDriver program(folder.wstring());
    const HWND window = program.WaitForWindow(Title, 30s);
    ASSERT_NE(window, nullptr) << program.Output();
    EXPECT_EQ(ItemCount(Choices(window)[1]), 0);
    EXPECT_EQ(SelectedText(Choices(window)[1]), L"");
    Click(Button(window, "Сохранить"));
    EXPECT_EQ(program.WaitForExit(20s), 0u);
    const std::string written = ReadBytes(settings());
    EXPECT_NE(written.find("SCount 1\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("SQuality 0\r\n"), std::string::npos) << written;
}
