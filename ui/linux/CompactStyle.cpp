#include "ui/CompactStyle.h"

#include "ui/TextScale.h"

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include <gtk/gtk.h>

// GTK's default theme pads every control generously: the window's content
// would need about 357 x 682 px of its fixed 300 x 625. A smaller font and
// tighter paddings, scoped to this window, fit it with room to spare when
// the window has no frame of its own. Inside a title bar and borders (a
// window manager's, or the one GTK draws on Wayland) the content area can
// be as small as 284 x 586; there the buttons and lists get a little
// flatter and narrower, so every control still has its full natural size.
namespace {

// The compact look's text size, in points.
double CompactPoints() { return 9 * DesktopFontScale(); }

const char* const CompactCss = R"css(
.skarvane-compact button { padding: 2px 6px; min-height: 22px; min-width: 0; }
.skarvane-compact combobox button { padding: 1px 6px; min-height: 22px; }
.skarvane-compact checkbutton { padding: 0; }
.skarvane-compact check { min-width: 14px; min-height: 14px; margin: 0 0 0 4px; }
.skarvane-compact scale { padding: 6px 8px; min-height: 0; }
.skarvane-compact scale slider { min-width: 16px; min-height: 16px; margin: -8px; }
.skarvane-compact scale value { margin: 0; color: inherit; }
.skarvane-compact.skarvane-framed button { padding: 2px 4px; min-height: 18px; }
.skarvane-compact.skarvane-framed combobox button { padding: 1px 6px; min-height: 20px; }
)css";

GtkCssProvider* CompactProvider()
{
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        // The text size grows with a larger desktop font.
        // (In the C locale's digits, whatever the player's locale.)
        char points[G_ASCII_DTOSTR_BUF_SIZE];
        g_ascii_formatd(points, sizeof points, "%.2f", CompactPoints());
        char* const fontCss = g_strdup_printf(".skarvane-compact * { font-size: %spt; }\n%s",
                                              points, CompactCss);
        gtk_css_provider_load_from_data(css, fontCss, -1, nullptr);
        g_free(fontCss);
        return css;
    }();
    return provider;
}

// The window's content: the child that carries the controls' sizer.
wxWindow* Content(wxWindow& frame)
{
    for (wxWindow* child : frame.GetChildren())
        if (child->GetSizer())
            return child;
    return nullptr;
}

bool ContentFits(wxWindow& frame, wxWindow& content)
{
    const wxSize border = content.GetSize() - content.GetClientSize();
    const wxSize needed = content.GetSizer()->GetMinSize() + border;
    const wxSize room = frame.GetClientSize();
    return needed.GetWidth() <= room.GetWidth() && needed.GetHeight() <= room.GetHeight();
}

void Relayout(wxWindow& content)
{
    for (wxWindow* child : content.GetChildren())
        child->InvalidateBestSize();
    // A content that scrolls is as tall as the controls now need, no
    // longer as they needed before.
    content.FitInside();
    content.Layout();
}

// Once the window has its size on screen: the framed style if the content
// does not fit without it. It stays on from then on.
void OnAllocated(GtkWidget* widget, GdkRectangle*, gpointer data)
{
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    if (gtk_style_context_has_class(style, "skarvane-framed"))
        return;
    auto* frame = static_cast<wxWindow*>(data);
    wxWindow* content = Content(*frame);
    if (!content || frame->GetClientSize().GetHeight() <= 1 || ContentFits(*frame, *content))
        return;
    gtk_style_context_add_class(style, "skarvane-framed");
    frame->CallAfter([content] { Relayout(*content); });
}

} // namespace

void ApplyCompactStyle(wxWindow& frame)
{
    auto* widget = static_cast<GtkWidget*>(frame.GetHandle());
    if (!widget)
        return;
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "skarvane-compact");
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget),
                                              GTK_STYLE_PROVIDER(CompactProvider()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect_after(widget, "size-allocate", G_CALLBACK(OnAllocated), &frame);
}

void ApplyCompactFont(wxWindow& control)
{
    wxFont font = control.GetFont();
    font.SetFractionalPointSize(CompactPoints());
    control.SetFont(font);
}
