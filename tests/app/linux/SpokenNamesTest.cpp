// What a screen reader finds in the window: the real program read through
// AT-SPI, as Orca reads it, on the accessibility bus that
// tests/desktops/with-accessibility-bus gives the test.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"

#include "res/Texts.h"

#include <atspi/atspi.h>

#include <cstdlib>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

using namespace program_test;

namespace {

// A control a screen reader stops at, and what it says for it.
struct Spoken {
    AtspiRole role;
    std::string name;
    // Named by a label of that text, which is related to it both ways.
    bool byLabel;
};

std::ostream& operator<<(std::ostream& out, const Spoken& control)
{
    gchar* role = atspi_role_get_name(control.role);
    out << (role ? role : "?") << " \"" << control.name << "\""
        << (control.byLabel ? " labelled" : "");
    g_free(role);
    return out;
}

bool operator==(const Spoken& a, const Spoken& b)
{
    return a.role == b.role && a.name == b.name && a.byLabel == b.byLabel;
}

// In the window's order, top to bottom. A button's name is its own text.
const std::vector<Spoken> Expected{
    {ATSPI_ROLE_COMBO_BOX, texts::ScreenModeLabel, true},
    // A check box's own text, left of the box, is a label of its own.
    {ATSPI_ROLE_CHECK_BOX, texts::FullScreenCheck, true},
    {ATSPI_ROLE_CHECK_BOX, texts::VSyncCheck, true},
    {ATSPI_ROLE_COMBO_BOX, texts::MsaaLabel, true},
    {ATSPI_ROLE_SLIDER, texts::AnisoLabel, true},
    {ATSPI_ROLE_SLIDER, texts::ViewDistanceLabel, true},
    {ATSPI_ROLE_SLIDER, texts::MouseXLabel, true},
    {ATSPI_ROLE_SLIDER, texts::MouseYLabel, true},
    {ATSPI_ROLE_PUSH_BUTTON, texts::SaveButton, false},
    {ATSPI_ROLE_PUSH_BUTTON, texts::ResetButton, false},
    {ATSPI_ROLE_PUSH_BUTTON, texts::CancelButton, false},
};

std::string Text(gchar* owned)
{
    std::string text = owned ? owned : "";
    g_free(owned);
    return text;
}

std::string NameOf(AtspiAccessible* accessible)
{
    return Text(atspi_accessible_get_name(accessible, nullptr));
}

// The targets of one relation of the object.
std::vector<AtspiAccessible*> Related(AtspiAccessible* accessible, AtspiRelationType type)
{
    std::vector<AtspiAccessible*> targets;
    GArray* relations = atspi_accessible_get_relation_set(accessible, nullptr);
    if (!relations)
        return targets;
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
        if (atspi_relation_get_relation_type(relation) == type) {
            for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t)
                targets.push_back(atspi_relation_get_target(relation, t));
        }
        g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
    return targets;
}

// Labelled by one label of the same text as its name, which names it as
// the control it labels.
bool NamedByItsLabel(AtspiAccessible* control, const std::string& name)
{
    bool found = false;
    for (AtspiAccessible* label : Related(control, ATSPI_RELATION_LABELLED_BY)) {
        if (!found && atspi_accessible_get_role(label, nullptr) == ATSPI_ROLE_LABEL &&
            NameOf(label) == name) {
            for (AtspiAccessible* labelled : Related(label, ATSPI_RELATION_LABEL_FOR)) {
                // The library keeps one object per accessible object.
                found = found || labelled == control;
                g_object_unref(labelled);
            }
        }
        g_object_unref(label);
    }
    return found;
}

void Collect(AtspiAccessible* accessible, std::vector<Spoken>& found, int depth)
{
    const AtspiRole role = atspi_accessible_get_role(accessible, nullptr);
    if (role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_CHECK_BOX ||
        role == ATSPI_ROLE_SLIDER || role == ATSPI_ROLE_PUSH_BUTTON) {
        const std::string name = NameOf(accessible);
        found.push_back({role, name, NamedByItsLabel(accessible, name)});
        return; // a list's items are not controls of their own
    }
    if (depth > 20)
        return;
    const gint count = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) {
            Collect(child, found, depth + 1);
            g_object_unref(child);
        }
    }
}

// The controls of the program's window as the accessibility bus shows
// them; empty while the program has not shown it there yet.
std::vector<Spoken> SpokenControls(pid_t pid)
{
    std::vector<Spoken> found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            atspi_accessible_clear_cache(application);
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            for (gint w = 0; w < windows; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (window && NameOf(window) == texts::WindowTitle)
                    Collect(window, found, 0);
                if (window)
                    g_object_unref(window);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

} // namespace

TEST(SpokenNames, EveryControlHasTheNameOfItsTextOrItsLabel)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display: run the suite through scripts/test";
    if (std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "no accessibility bus: run under tests/desktops/with-accessibility-bus";
    ASSERT_EQ(atspi_init(), 0) << "cannot reach the accessibility bus";

    char pattern[] = "/tmp/skarvane-spoken-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Started program = Start({}, folder);
    // Generous: on a busy machine the window and its accessible tree take
    // seconds to appear.
    std::vector<Spoken> found;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        found = SpokenControls(program.pid);
        if (found.size() >= Expected.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(found, Expected);

    kill(program.pid, SIGTERM);
    std::string output;
    Finish(program, output, std::chrono::seconds(60));
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}
