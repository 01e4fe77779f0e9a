#include "app/Placement.h"

#include "app/DisplayChanges.h"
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

wxSize ScaledWindowSize(const wxSize& standard, double textScale, const wxSize& workArea,
                        int scrollBar)
{
    // Anything else (no answer, a bad setting) counts as the standard size.
    const bool grows = textScale > 1.0 && std::isfinite(textScale);
    const auto grown = [grows, textScale](int length) {
        return grows ? static_cast<int>(std::min(std::round(length * textScale), 1e6)) : length;
    };
    // A work area of no size is no answer: it limits nothing.
    const auto fitted = [](int length, int room) {
        return room > 0 ? std::min(length, room) : length;
    };
    const wxSize whole(grown(standard.GetWidth()), grown(standard.GetHeight()));
    wxSize size(fitted(whole.GetWidth(), workArea.GetWidth()),
                fitted(whole.GetHeight(), workArea.GetHeight()));
    if (size != whole)
        size.SetWidth(fitted(size.GetWidth() + std::max(0, scrollBar), workArea.GetWidth()));
    return size;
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

// The window's scrolling panel.
wxScrolledWindow* PanelOf(wxTopLevelWindow& window)
{
    for (wxWindow* child : window.GetChildren()) {
        if (auto* panel = wxDynamicCast(child, wxScrolledWindow))
            return panel;
    }
    return nullptr;
}

// The window's size for this scale and work area. A window the work area
// stopped short of its grown size lets its panel scroll, and is wider by
// the scroll bar the panel then shows, so that nothing of the panel lies
// under it; one that did not shows all of the panel without scroll bars.
wxSize FitPanel(wxTopLevelWindow& window, const wxSize& standard, double scale,
                const wxSize& workArea)
{
    wxScrolledWindow* panel = PanelOf(window);
    const int scrollBar = panel ? ScrollBarRoom(*panel) : 0;
    const wxSize size = ScaledWindowSize(standard, scale, workArea, scrollBar);
    const bool scrolls = size != ScaledWindowSize(standard, scale, wxSize(0, 0));
    if (panel) {
        if (!scrolls)
            panel->Scroll(0, 0);
        panel->SetScrollRate(0, scrolls ? 10 : 0);
    }
    return size;
}

// The work area of the display the window is on (the primary one when it
// is on none).
wxRect WorkAreaUnder(const wxWindow& window)
{
    const int index = wxDisplay::GetFromWindow(&window);
    return index == wxNOT_FOUND ? PrimaryWorkArea()
                                : WorkAreaOf(wxDisplay(static_cast<unsigned>(index)));
}

// The window at its size for this scale and work area, scrolling if that
// size stopped short of the grown one, its centre kept where it was but
// whole inside the work area. The player's values stay in the controls.
void FitAgain(wxTopLevelWindow& window, const wxSize& standard, double scale)
{
    const wxRect workArea = WorkAreaUnder(window);
    const wxSize size = FitPanel(window, standard, scale, workArea.GetSize());
    const wxRect before(window.GetPosition(), VisibleFrameSize(window));
    const wxPoint centred(before.GetX() + (before.GetWidth() - size.GetWidth()) / 2,
                          before.GetY() + (before.GetHeight() - size.GetHeight()) / 2);
    ResizeVisibleFrame(window, wxRect(MovedInside(centred, size, workArea), size));
    window.Layout();
}

// Moved to a monitor of another DPI (Windows tells the toolkit so), the
// window takes the size for that monitor's scale. The toolkit has already
// scaled the fonts and the sizers' borders.
void FollowDisplayScale(wxTopLevelWindow& window, const wxSize& standard)
{
    window.Bind(wxEVT_DPI_CHANGED, [&window, standard](wxDPIChangedEvent& event) {
        FitAgain(window, standard,
                 TextScale() * event.GetNewDPI().GetHeight() / double(wxDisplay::GetStdPPIValue()));
        // Not skipped: the window has its size, the toolkit need not guess one.
    });
}

} // namespace

wxPoint CentredOn(const wxRect& display, const wxSize& window)
{
    return display.GetTopLeft() + CentredPosition(display.GetSize(), window);
}

wxPoint FittedWindowPosition(const wxRect& display, const wxRect& workArea, const wxSize& window)
{
    return MovedInside(CentredOn(display, window), window, workArea);
}

double WindowScale(const wxWindow& window) { return TextScale() * DisplayScale(window); }

void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& standard)
{
    const wxRect workArea = PrimaryWorkArea();
    const double scale = WindowScale(window);
    const wxSize size = FitPanel(window, standard, scale, workArea.GetSize());
    const wxPoint position = FittedWindowPosition(PrimaryDisplayArea(), workArea, size);
    window.SetSize(position.x, position.y, size.GetWidth(), size.GetHeight());
    window.SetSizeHints(size, size);
    HoldVisibleFrameSize(window, size);
    FollowDisplayScale(window, standard);
    // Monitors, the screen's size or the desktop's panels changed: the
    // window fits the work area it is on now, or takes its usual size again.
    WatchDisplayChanges(window, [&window, standard] {
        FitAgain(window, standard, WindowScale(window));
    });
    window.Show(true);
}
