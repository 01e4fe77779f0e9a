#include "app/Placement.h"

#include "app/PrimaryDisplay.h"
#include "app/WindowFrame.h"
#include "ui/TextScale.h"

#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>

wxPoint CentredPosition(const wxSize& display, const wxSize& window)
{
    return wxPoint((display.GetWidth() - window.GetWidth()) / 2,
                   (display.GetHeight() - window.GetHeight()) / 2);
}

wxSize ScaledWindowSize(const wxSize& standard, double textScale, const wxSize& workArea)
{
    // Anything else (no answer, a bad setting) counts as the standard size.
    if (!(textScale > 1.0) || !std::isfinite(textScale))
        return standard;
    const auto grown = [textScale](int length, int room, int least) {
        const double scaled = std::min(std::round(length * textScale), 1e6);
        return std::max(least, std::min(static_cast<int>(scaled), room));
    };
    return wxSize(grown(standard.GetWidth(), workArea.GetWidth(), standard.GetWidth()),
                  grown(standard.GetHeight(), workArea.GetHeight(), standard.GetHeight()));
}

namespace {

// The window's corner moved just far enough to put the window inside the
// area; a window larger than the area keeps its corner on that side.
wxPoint MovedInside(const wxPoint& corner, const wxSize& window, const wxRect& area)
{
    const auto inside = [](int at, int length, int start, int room) {
        if (length > room)
            return at;
        return std::max(start, std::min(at, start + room - length));
    };
    return wxPoint(inside(corner.x, window.GetWidth(), area.GetX(), area.GetWidth()),
                   inside(corner.y, window.GetHeight(), area.GetY(), area.GetHeight()));
}

// Whether the work area stopped the window short of its grown size.
bool StoppedShort(const wxSize& standard, double scale, const wxSize& size)
{
    return size != ScaledWindowSize(standard, scale, wxSize(1000000, 1000000));
}

// A window that stopped short of its grown size lets its content scroll;
// one that did not shows all of it without scroll bars.
void ScrollContent(wxTopLevelWindow& window, bool scrolls)
{
    for (wxWindow* child : window.GetChildren()) {
        if (auto* content = wxDynamicCast(child, wxScrolledWindow)) {
            if (!scrolls)
                content->Scroll(0, 0);
            content->SetScrollRate(0, scrolls ? 10 : 0);
        }
    }
}

// The work area of the display the window is on (the primary one when it
// is on none).
wxRect WorkAreaUnder(const wxWindow& window)
{
    const int index = wxDisplay::GetFromWindow(&window);
    return index == wxNOT_FOUND ? PrimaryWorkArea()
                                : wxDisplay(static_cast<unsigned>(index)).GetClientArea();
}

// Moved to a monitor of another DPI (Windows tells the toolkit so), the
// window takes the size for that monitor's scale, keeping its centre where
// it was but staying whole inside that monitor's work area. The toolkit
// has already scaled the fonts and the sizers' borders.
void FollowDisplayScale(wxTopLevelWindow& window, const wxSize& standard)
{
    window.Bind(wxEVT_DPI_CHANGED, [&window, standard](wxDPIChangedEvent& event) {
        const double scale =
            TextScale() * event.GetNewDPI().GetHeight() / double(wxDisplay::GetStdPPIValue());
        const wxRect workArea = WorkAreaUnder(window);
        const wxSize size = ScaledWindowSize(standard, scale, workArea.GetSize());
        const wxRect before = window.GetRect();
        const wxPoint centred(before.GetX() + (before.GetWidth() - size.GetWidth()) / 2,
                              before.GetY() + (before.GetHeight() - size.GetHeight()) / 2);
        ScrollContent(window, StoppedShort(standard, scale, size));
        window.SetSizeHints(size, size);
        window.SetSize(wxRect(MovedInside(centred, size, workArea), size));
        window.Layout();
        // Not skipped: the window has its size, the toolkit need not guess one.
    });
}

} // namespace

wxPoint CentredOn(const wxRect& display, const wxSize& window)
{
    return display.GetTopLeft() + CentredPosition(display.GetSize(), window);
}

wxPoint GrownWindowPosition(const wxRect& display, const wxRect& workArea, const wxSize& window)
{
    return MovedInside(CentredOn(display, window), window, workArea);
}

double WindowScale(const wxWindow& window) { return TextScale() * DisplayScale(window); }

void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& standard)
{
    const wxRect workArea = PrimaryWorkArea();
    const double scale = WindowScale(window);
    const wxSize size = ScaledWindowSize(standard, scale, workArea.GetSize());
    ScrollContent(window, StoppedShort(standard, scale, size));
    const wxRect display = PrimaryDisplayArea();
    const wxPoint position = size == standard ? CentredOn(display, size)
                                              : GrownWindowPosition(display, workArea, size);
    window.SetSize(position.x, position.y, size.GetWidth(), size.GetHeight());
    window.SetSizeHints(size, size);
    HoldVisibleFrameSize(window, size);
    FollowDisplayScale(window, standard);
    window.Show(true);
}
