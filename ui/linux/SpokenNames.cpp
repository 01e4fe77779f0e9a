#include "ui/SpokenNames.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <vector>

// Screen readers read GTK programs through ATK. The toolkit's widget for a
// control is not always the one a screen reader lands on: a check box with
// its text on the left is a box holding a check button without text and a
// separate label, and a slider showing its numbers is a box holding the
// scale and the number labels. The names and the label relation go to the
// inner widget that takes the focus.
namespace {

struct Search {
    GType type;
    GtkWidget* found;
};

void Find(GtkWidget* widget, gpointer data)
{
    auto* search = static_cast<Search*>(data);
    if (search->found)
        return;
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, search->type))
        search->found = widget;
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), Find, data);
}

// The widget itself, or the first one of the type inside it.
GtkWidget* Inner(GtkWidget* widget, GType type)
{
    Search search{type, nullptr};
    if (widget)
        Find(widget, &search);
    return search.found;
}

// The widget a screen reader stops at for a list or slider: a slider's
// scale, wherever its numbers put it; a list is its own widget.
GtkWidget* Focusable(wxWindow& control)
{
    GtkWidget* widget = control.GetHandle();
    if (GtkWidget* scale = Inner(widget, GTK_TYPE_RANGE))
        return scale;
    return widget;
}

// Whatever the label was said to label before (the toolkit relates a
// label to the control created after it, which for a slider showing its
// numbers is the box around the scale) stops being labelled by it.
void Unrelate(AtkObject* label)
{
    AtkRelationSet* relations = atk_object_ref_relation_set(label);
    std::vector<AtkObject*> labelled;
    if (AtkRelation* relation =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABEL_FOR)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i)
            labelled.push_back(ATK_OBJECT(g_ptr_array_index(targets, i)));
    }
    g_object_unref(relations);
    for (AtkObject* target : labelled) {
        atk_object_remove_relationship(label, ATK_RELATION_LABEL_FOR, target);
        atk_object_remove_relationship(target, ATK_RELATION_LABELLED_BY, label);
    }
}

// The relation both ways, which a screen reader follows from either side,
// and the label's text as the control's name, which ATK does not derive
// from the relation.
void Label(GtkWidget* label, GtkWidget* control)
{
    if (!label || !control || !GTK_IS_LABEL(label))
        return;
    AtkObject* labelAccessible = gtk_widget_get_accessible(label);
    AtkObject* controlAccessible = gtk_widget_get_accessible(control);
    Unrelate(labelAccessible);
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, controlAccessible);
    atk_object_add_relationship(controlAccessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    atk_object_set_name(controlAccessible, gtk_label_get_text(GTK_LABEL(label)));
}

} // namespace

void NameByItsText(wxCheckBox& check)
{
    GtkWidget* widget = check.GetHandle();
    GtkWidget* button = Inner(widget, GTK_TYPE_CHECK_BUTTON);
    // A check box with its text on the right carries its text itself.
    if (button == widget)
        return;
    Label(Inner(widget, GTK_TYPE_LABEL), button);
}

void NameByLabel(wxStaticText& label, wxWindow& control)
{
    Label(label.GetHandle(), Focusable(control));
}
