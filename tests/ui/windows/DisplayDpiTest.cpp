// A window dragged to a monitor of another DPI: Windows tells the program
// with WM_DPICHANGED (the new DPI and a suggested rectangle), and the
// toolkit scales the fonts and borders and passes the change on. Wine has
// one DPI for every monitor, so the message is sent here as Windows sends
// it; the logo, which asks the system for the window's DPI, is not looked
// at.
#include "tests/ui/WindowFixture.h"

#include "app/Placement.h"
#include "app/PrimaryDisplay.h"

#include <windows.h>

namespace {

void ChangeDpi(wxWindow& window, int dpi)
{
    RECT suggested;
    GetWindowRect(window.GetHWND(), &suggested);
    SendMessageW(window.GetHWND(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
}

} // namespace

TEST_F(WindowTest, MovedToADisplayOfAnotherDpiTakesItsSize)
{
    FrameInspector w = Open();
    Settle();
    const wxSize standard(MyFrame::Width, MyFrame::Height);
    const wxRect workArea = PrimaryWorkArea();
    const int started = w.f.GetDPI().GetHeight();
    for (int dpi : {144, 192, 120, 96, started}) {
        ChangeDpi(w.f, dpi);
        Settle();
        const double scale = dpi / 96.0;
        SCOPED_TRACE(testing::Message() << "moved to " << dpi << " dpi");
        EXPECT_EQ(w.f.GetSize(), ScaledWindowSize(standard, scale, workArea.GetSize()));
        EXPECT_TRUE(workArea.Contains(w.f.GetRect()));
        EXPECT_EQ(w.viewDistance().GetFont().GetPointSize(), 8);
        ExpectEveryControlWhole(w, scale);
    }
}
