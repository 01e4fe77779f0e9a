#include "ui/CompactStyle.h"

#include <wx/window.h>

#include <gtk/gtk.h>

// GTK's default theme pads every control generously: the window's content
// would need about 357 x 682 px of its fixed 300 x 625. A smaller font and
// tighter paddings, scoped to this window, fit it with room to spare.
namespace {

const char* const CompactCss = R"css(
.skarvane-compact * { font-size: 9pt; }
.skarvane-compact button { padding: 2px 6px; min-height: 22px; min-width: 0; }
.skarvane-compact combobox button { padding: 1px 6px; min-height: 22px; }
.skarvane-compact checkbutton { padding: 0; }
.skarvane-compact check { min-width: 14px; min-height: 14px; margin: 0 0 0 4px; }
.skarvane-compact scale { padding: 6px 8px; min-height: 0; }
.skarvane-compact scale slider { min-width: 16px; min-height: 16px; margin: -8px; }
.skarvane-compact scale value { margin: 0; color: inherit; }
)css";

GtkCssProvider* CompactProvider()
{
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, CompactCss, -1, nullptr);
        return css;
    }();
    return provider;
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
}
