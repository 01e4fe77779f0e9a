#include "tests/ui/PanelTexts.h"

#include <wx/window.h>

#include <gtk/gtk.h>

// What GTK itself draws with: the colour each text's style resolves to,
// theme, the program's style and its own colours all applied.
namespace {

wxColour DrawnColour(GtkWidget* widget)
{
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA rgba;
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &rgba);
    const auto channel = [](double value) { return static_cast<unsigned char>(value * 255 + 0.5); };
    return wxColour(channel(rgba.red), channel(rgba.green), channel(rgba.blue), channel(rgba.alpha));
}

void Collect(GtkWidget* widget, std::vector<PanelText>& texts)
{
    // Buttons and lists draw their texts on their own background.
    if ((GTK_IS_BUTTON(widget) && !GTK_IS_CHECK_BUTTON(widget)) || GTK_IS_COMBO_BOX(widget))
        return;
    if (!gtk_widget_get_visible(widget))
        return;
    if (GTK_IS_LABEL(widget))
        texts.push_back({std::string("label \"") + gtk_label_get_text(GTK_LABEL(widget)) + "\"",
                         DrawnColour(widget)});
    // A slider's current value is drawn in the slider's own colour.
    if (GTK_IS_SCALE(widget) && gtk_scale_get_draw_value(GTK_SCALE(widget)))
        texts.push_back({"slider value", DrawnColour(widget)});
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                Collect(child, *static_cast<std::vector<PanelText>*>(data));
            },
            &texts);
}

} // namespace

std::vector<PanelText> TextsOnPanel(wxWindow& panel)
{
    std::vector<PanelText> texts;
    Collect(static_cast<GtkWidget*>(panel.GetHandle()), texts);
    return texts;
}
