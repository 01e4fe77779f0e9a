#include "app/Placement.h"

#include "app/PrimaryDisplay.h"
#include "app/WindowFrame.h"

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

wxPoint GrownWindowPosition(const wxSize& display, const wxRect& workArea, const wxSize& window)
{
    wxPoint position = CentredPosition(display, window);
    const auto inside = [](int at, int length, int start, int room) {
        if (length > room)
            return at;
        return std::max(start, std::min(at, start + room - length));
    };
    position.x = inside(position.x, window.GetWidth(), workArea.GetX(), workArea.GetWidth());
    position.y = inside(position.y, window.GetHeight(), workArea.GetY(), workArea.GetHeight());
    return position;
}

// A window that stopped short of its grown size lets its content scroll.
void ScrollContent(wxTopLevelWindow& window)
{
    for (wxWindow* child : window.GetChildren())
        if (auto* content = wxDynamicCast(child, wxScrolledWindow))
            content->SetScrollRate(0, 10);
}

void ShowCentredFixed(wxTopLevelWindow& window, const wxSize& standard)
{
    const wxRect workArea = PrimaryWorkArea();
    const double scale = TextScale();
    const wxSize size = ScaledWindowSize(standard, scale, workArea.GetSize());
    if (size != ScaledWindowSize(standard, scale, wxSize(1000000, 1000000)))
        ScrollContent(window);
    const wxPoint position = size == standard
                                 ? CentredPosition(PrimaryDisplaySize(), size)
                                 : GrownWindowPosition(PrimaryDisplaySize(), workArea, size);
    window.SetSize(position.x, position.y, size.GetWidth(), size.GetHeight());
    window.SetSizeHints(size, size);
    HoldVisibleFrameSize(window, size);
    window.Show(true);
}
