// What a Windows screen reader says for the lists and sliders: it names a
// control without text of its own after the nearest static text before it
// in the window's sibling order. Each must get the label the Linux program
// speaks for it (tests/app/linux/SpokenNamesTest.cpp reads those).
#include "ProgramDriver.h"

#include "res/Texts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The program's texts are in its narrow encoding, Windows-1251.
std::wstring ProgramText(const char* text)
{
    const int length = MultiByteToWideChar(1251, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(1251, 0, text, -1, wide.data(), length);
    wide.resize(wide.empty() ? 0 : wide.size() - 1);
    return wide;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

bool IsClass(HWND window, const wchar_t* className)
{
    return _wcsicmp(ClassOf(window).c_str(), className) == 0;
}

// A list or slider and the static text a screen reader names it after.
struct Named {
    std::wstring kind;
    std::wstring name;
};

bool operator==(const Named& a, const Named& b) { return a.kind == b.kind && a.name == b.name; }

std::ostream& operator<<(std::ostream& out, const Named& control)
{
    return out << Narrow(control.kind) << " \"" << Narrow(control.name) << "\"";
}

// Walks the children of the controls' parent in sibling order
// (GW_HWNDNEXT), as a screen reader looks for a name.
std::vector<Named> NamesInSiblingOrder(HWND parent)
{
    std::vector<Named> named;
    std::wstring lastText;
    bool textSeen = false;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsClass(child, L"Static") && IsWindowVisible(child)) {
            lastText = TextOf(child);
            textSeen = true;
        } else if (IsClass(child, L"ComboBox")) {
            named.push_back({L"list", textSeen ? lastText : L"(nothing)"});
        } else if (IsClass(child, L"msctls_trackbar32")) {
            named.push_back({L"slider", textSeen ? lastText : L"(nothing)"});
        }
    }
    return named;
}

} // namespace

TEST(WindowsSpokenNames, EveryListAndSliderFollowsItsLabelInSiblingOrder)
{
    const fs::path folder = NewFolder("skarvane-names");
    {
        ProgramDriver program(folder.wstring());
        const HWND window = program.WaitForWindow(L"Skarvane Configurator", 30s);
        ASSERT_NE(window, nullptr) << program.Output();
        const std::vector<HWND> lists = ChildrenOfClass(window, L"ComboBox");
        ASSERT_FALSE(lists.empty());

        const std::vector<Named> expected{
            {L"list", ProgramText(texts::ScreenModeLabel)},
            {L"list", ProgramText(texts::MsaaLabel)},
            {L"slider", ProgramText(texts::AnisoLabel)},
            {L"slider", ProgramText(texts::ViewDistanceLabel)},
            {L"slider", ProgramText(texts::MouseXLabel)},
            {L"slider", ProgramText(texts::MouseYLabel)},
        };
        EXPECT_EQ(NamesInSiblingOrder(GetParent(lists.front())), expected);

        // The controls a user tabs through keep the order of creation in
        // the sibling order too (as the toolkit's own tab order does).
        std::vector<std::wstring> focusable;
        for (HWND child = GetWindow(GetParent(lists.front()), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsClass(child, L"Static") && IsWindowVisible(child))
                focusable.push_back(ClassOf(child) + L" " + TextOf(child));
        }
        const std::wstring slider = L"msctls_trackbar32 ";
        const std::vector<std::wstring> created{
            L"ComboBox " + TextOf(lists.front()),
            L"Button " + ProgramText(texts::FullScreenCheck),
            L"Button " + ProgramText(texts::VSyncCheck),
            L"ComboBox " + TextOf(lists.back()),
            slider, slider, slider, slider,
            L"Button " + ProgramText(texts::SaveButton),
            L"Button " + ProgramText(texts::ResetButton),
            L"Button " + ProgramText(texts::CancelButton),
        };
        EXPECT_EQ(focusable, created);

        // The slider with numbers still shows them, beside its trackbar.
        const HWND anisoLabel =
            ChildWithText(window, L"Static", ProgramText(texts::AnisoLabel));
        ASSERT_NE(anisoLabel, nullptr);
        const HWND aniso = GetWindow(anisoLabel, GW_HWNDNEXT);
        ASSERT_TRUE(IsClass(aniso, L"msctls_trackbar32"));
        for (const wchar_t* number : {L"0", L"16"})
            EXPECT_NE(ChildWithText(window, L"Static", number), nullptr) << Narrow(number);

        Click(ChildWithText(window, L"Button", ProgramText(texts::CancelButton)));
        EXPECT_EQ(program.WaitForExit(20s), 0u);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
