// A window dragged to a monitor of another DPI: Windows tells the program
// with WM_DPICHANGED, and the toolkit scales the fonts and borders and
// passes the change on as its DPI-change event. Wine has one DPI for every
// monitor and does not name the per-monitor awareness by the V2 context
// the toolkit looks for, so the test starts the toolkit's handling where
// the message would; the logo, which asks the system for the window's
// DPI, is not looked at.
#include "tests/ui/WindowFixture.h"

#include "app/Placement.h"
#include "app/PrimaryDisplay.h"
#include "app/WindowFrame.h"

#include <wx/window.h>

namespace {

void ChangeDpi(wxWindow& window, int from, int to)
{
    window.MSWUpdateOnDPIChange(wxSize(from, from), wxSize(to, to));
}

} // namespace

TEST_F(WindowTest, MovedToADisplayOfAnotherDpiTakesItsSize)
{
    FrameInspector w = Open();
    Settle();
    const wxSize standard(MyFrame::Width, MyFrame::Height);
    const wxRect workArea = PrimaryWorkArea();
    const int started = w.f.GetDPI().GetHeight();
    int current = started;
    for (int dpi : {120, 144, 192, started}) {
        if (dpi < started)
            continue;
        ChangeDpi(w.f, current, dpi);
        current = dpi;
        Settle();
        const double scale = dpi / 96.0;
        SCOPED_TRACE(testing::Message() << "moved to " << dpi << " dpi");
        EXPECT_EQ(w.f.GetSize(), ScaledWindowSize(standard, scale, workArea.GetSize(),
                                                  ScrollBarRoom(w.panel())));
        EXPECT_TRUE(workArea.Contains(w.f.GetRect()));
        EXPECT_EQ(w.viewDistance().GetFont().GetPointSize(), 8);
        ExpectEveryControlWhole(w, scale);
    }
}
