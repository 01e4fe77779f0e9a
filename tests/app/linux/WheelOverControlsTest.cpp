// Turns of the mouse wheel over the real program's lists and sliders, on a
// small screen (tests/desktops/with-display, 1024 x 600) where a window
// grown for larger text stopped at the screen's edge and its panel
// scrolls, and in the usual window. The wheel turns, and Save is clicked,
// through the X server; the controls are found through AT-SPI on the
// accessibility bus of tests/desktops/with-accessibility-bus; what the
// controls hold is read back from the file Save writes.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"

#include "res/Texts.h"

#include <atspi/atspi.h>
#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace program_test;
using namespace std::chrono_literals;

namespace {

const std::string Title = "Skarvane Configurator";
enum Wheel : unsigned { Up = 4, Down = 5, Left = 6, Right = 7 };

struct Control {
    AtspiRole role;
    const char* name;
};
const Control ViewDistance{ATSPI_ROLE_SLIDER, texts::ViewDistanceLabel};
const std::vector<Control> ListsAndSliders{
    {ATSPI_ROLE_COMBO_BOX, texts::ScreenModeLabel}, {ATSPI_ROLE_COMBO_BOX, texts::MsaaLabel},
    {ATSPI_ROLE_SLIDER, texts::AnisoLabel}, ViewDistance,
    {ATSPI_ROLE_SLIDER, texts::MouseXLabel}, {ATSPI_ROLE_SLIDER, texts::MouseYLabel}};
const Control Save{ATSPI_ROLE_PUSH_BUTTON, texts::SaveButton};

// What Save writes for the controls as the window opens them here.
using Values = std::map<std::string, std::string>;
const Values AsOpened{{"Video.AnisoFiltration", "0"},  {"Video.Mode.Width", "1024"},
                      {"Video.Mode.Height", "600"},    {"Video.Multisample.SCount", "1"},
                      {"Video.ClipDist.Far", "5000"},  {"Input.Mouse.Sensetivity.x", "150"},
                      {"Input.Mouse.Sensetivity.y", "150"}};

std::string NameOf(AtspiAccessible* accessible)
{
    gchar* name = atspi_accessible_get_name(accessible, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

AtspiAccessible* FindIn(AtspiAccessible* accessible, const Control& control, int depth)
{
    if (atspi_accessible_get_role(accessible, nullptr) == control.role &&
        NameOf(accessible) == control.name)
        return static_cast<AtspiAccessible*>(g_object_ref(accessible));
    AtspiAccessible* found = nullptr;
    const gint count = depth < 20 ? atspi_accessible_get_child_count(accessible, nullptr) : 0;
    for (gint i = 0; i < count && !found; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) {
            found = FindIn(child, control, depth + 1);
            g_object_unref(child);
        }
    }
    return found;
}

class Program;
int TurnUntil(Program& program, int x, int y, Wheel wheel, const std::function<bool()>& reached);

bool Inside(const AtspiRect& inner, const AtspiRect& outer)
{
    return inner.y >= outer.y && inner.y + inner.height <= outer.y + outer.height;
}

// The program, its window and its controls as the accessibility bus shows them.
class Program {
public:
    Program(const std::string& folder, const char* textScale)
    {
        StartOptions options;
        options.environment = {{"GDK_DPI_SCALE", textScale}};
        m_started = Start({}, folder, options);
        m_display = XOpenDisplay(nullptr);
        m_window = WaitForWindow(m_display, m_started.pid, Title, 60s);
        const auto deadline = Clock::now() + 60s;
        while (m_window && !m_application && Clock::now() < deadline) {
            AtspiAccessible* desktop = atspi_get_desktop(0);
            for (gint i = 0; i < atspi_accessible_get_child_count(desktop, nullptr); ++i) {
                AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
                if (application && !m_application &&
                    atspi_accessible_get_process_id(application, nullptr) == guint(m_started.pid)) {
                    if (AtspiAccessible* save = FindIn(application, Save, 0)) {
                        g_object_unref(save);
                        m_application = static_cast<AtspiAccessible*>(g_object_ref(application));
                    }
                }
                if (application)
                    g_object_unref(application);
            }
            g_object_unref(desktop);
            std::this_thread::sleep_for(200ms);
        }
    }
    ~Program()
    {
        if (m_application)
            g_object_unref(m_application);
        if (m_started.pid > 0 && !m_finished) {
            kill(m_started.pid, SIGKILL);
            Finish();
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool Shown() const { return m_application != nullptr; }
    Display* display() const { return m_display; }

    AtspiRect Rect(const Control& control) const
    {
        AtspiRect rect{};
        if (AtspiAccessible* found = FindIn(m_application, control, 0)) {
            AtspiComponent* component = atspi_accessible_get_component_iface(found);
            if (AtspiRect* extents =
                    atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                rect = *extents;
                g_free(extents);
            }
            g_object_unref(component);
            g_object_unref(found);
        }
        return rect;
    }

    double Value(const Control& control) const
    {
        double value = -1;
        if (AtspiAccessible* found = FindIn(m_application, control, 0)) {
            if (AtspiValue* iface = atspi_accessible_get_value_iface(found)) {
                value = atspi_value_get_current_value(iface, nullptr);
                g_object_unref(iface);
            }
            g_object_unref(found);
        }
        return value;
    }

    // The area inside the window's frame, on the screen.
    AtspiRect Content() const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, m_window, &attributes);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return AtspiRect{x, y, attributes.width, attributes.height};
    }

    // Clicks Save, scrolled to if need be, and waits for the program to end.
    int ClickSave(const AtspiRect& content)
    {
        const auto saveInside = [&] { return Inside(Rect(Save), content); };
        TurnUntil(*this, content.x + content.width / 2, content.y + content.height / 2, Down,
                  saveInside);
        const AtspiRect save = Rect(Save);
        m_finished = true;
        EXPECT_TRUE(ClickUntilExit(m_display, m_started.pid, save.x + save.width / 2,
                                   save.y + save.height / 2, 60s));
        return Finish();
    }

private:
    int Finish()
    {
        std::string output;
        return program_test::Finish(m_started, output, 60s);
    }

    Started m_started;
    bool m_finished = false;
    Display* m_display = nullptr;
    Window m_window = 0;
    AtspiAccessible* m_application = nullptr;
};

int CentreX(const AtspiRect& r) { return r.x + r.width / 2; }
int CentreY(const AtspiRect& r) { return r.y + r.height / 2; }

// Waits until the condition holds; false when the bound passes first.
bool Within(std::chrono::seconds bound, const std::function<bool()>& holds)
{
    const auto deadline = Clock::now() + bound;
    while (!holds()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Turns the wheel with the pointer at one spot until `reached` holds, each
// turn moving the panel (Save with it); the number of turns it took.
int TurnUntil(Program& program, int x, int y, Wheel wheel, const std::function<bool()>& reached)
{
    int turns = 0;
    while (!reached() && turns < 40) {
        const int saveAt = program.Rect(Save).y;
        ClickAt(program.display(), x, y, wheel);
        ++turns;
        if (!Within(5s, [&] { return program.Rect(Save).y != saveAt; })) {
            ADD_FAILURE() << "a wheel turn at " << x << "," << y << " did not scroll the panel";
            return turns;
        }
    }
    EXPECT_TRUE(reached()) << "not reached in " << turns << " turns";
    return turns;
}

Values Saved(const std::string& folder)
{
    boost::property_tree::ptree saved;
    try {
        boost::property_tree::read_info(folder + "/SkarvaneEngine.info", saved);
    } catch (const boost::property_tree::info_parser_error& error) {
        ADD_FAILURE() << "no settings file after Save: " << error.what();
    }
    Values values;
    for (const auto& [key, value] : AsOpened)
        values[key] = saved.get(key, std::string("(missing)"));
    return values;
}

struct Case {
    const char* what;
    const char* textScale;
    bool clickFirst;    // on the view-distance slider, giving it the focus
    Wheel wheel;        // two turns over that slider
    bool sliderTakesIt; // otherwise every list and slider in turn, down and back up
};

} // namespace

TEST(WheelOverControls, AnUnfocusedControlScrollsAScrollingPanelAndChangesNothing)
{
    if (!std::getenv("DISPLAY") || std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "run under tests/desktops/with-display and with-accessibility-bus";
    ASSERT_EQ(atspi_init(), 0) << "cannot reach the accessibility bus";
    const Case cases[] = {
        {"scrolled panel, the pointer over each list and slider", "1.5", false, Down, false},
        {"scrolled panel, the slider clicked first", "1.5", true, Down, true},
        {"the usual window, which does not scroll", "1", false, Up, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char pattern[] = "/tmp/skarvane-wheel-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        Program program(folder, c.textScale);
        ASSERT_TRUE(program.Shown()) << "no window, or no controls on the accessibility bus";
        const AtspiRect content = program.Content();
        const int screenBottom = HeightOfScreen(DefaultScreenOfDisplay(program.display()));
        const int saveAtTop = program.Rect(Save).y;
        const auto atTop = [&] { return program.Rect(Save).y == saveAtTop; };
        const auto saveInside = [&] { return Inside(program.Rect(Save), content); };
        Values expected = AsOpened;

        if (!c.sliderTakesIt) {
            for (const Control& control : ListsAndSliders) {
                SCOPED_TRACE(control.name);
                // The panel at its top, or scrolled just far enough to show
                // the control, turned over the middle of the window.
                TurnUntil(program, CentreX(content), CentreY(content), Up, atTop);
                TurnUntil(program, CentreX(content), CentreY(content), Down,
                          [&] { return CentreY(program.Rect(control)) < screenBottom - 10; });
                const AtspiRect at = program.Rect(control);
                ClickAt(program.display(), CentreX(at), CentreY(at), Right);
                ClickAt(program.display(), CentreX(at), CentreY(at), Left);
                const int turns =
                    TurnUntil(program, CentreX(at), CentreY(at), Down, saveInside) +
                    TurnUntil(program, CentreX(at), CentreY(at), Up, atTop);
                EXPECT_GT(turns, 0) << "the panel never scrolled under the pointer";
            }
        } else {
            const AtspiRect at = program.Rect(ViewDistance);
            if (c.clickFirst) {
                ClickAt(program.display(), CentreX(at), CentreY(at));
                EXPECT_TRUE(Within(5s, [&] { return program.Value(ViewDistance) != 5000; }));
            }
            const double before = program.Value(ViewDistance);
            ClickAt(program.display(), CentreX(at), CentreY(at), c.wheel);
            ClickAt(program.display(), CentreX(at), CentreY(at), c.wheel);
            EXPECT_TRUE(Within(5s, [&] { return program.Value(ViewDistance) != before; }))
                << "the slider did not take the wheel";
            // Settled: a turn still on its way would change it once more.
            std::this_thread::sleep_for(500ms);
            expected["Video.ClipDist.Far"] = std::to_string(int(program.Value(ViewDistance)));
            EXPECT_TRUE(atTop()) << "the panel scrolled";
        }
        EXPECT_EQ(program.ClickSave(content), 0);
        EXPECT_EQ(Saved(folder), expected);
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
}
