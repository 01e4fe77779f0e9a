// Turns of the mouse wheel over the real program's lists and sliders, on a
// short screen (1024 x 600 under openbox, with a task bar this test puts
// up) where the window, at any text size, is fitted to the work area and
// its panel scrolls, and in the usual window on a screen that holds it. The wheel turns, and Save is clicked,
// through the X server; the controls are found through AT-SPI on the
// accessibility bus of tests/desktops/with-accessibility-bus; what the
// controls hold is read back from the file Save writes.
#include <gtest/gtest.h>

#include "tests/app/ProgramDriver.h"
#include "tests/app/linux/TaskBar.h"

#include "res/Texts.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>
#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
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
    Window window() const { return m_window; }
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
        if (!Within(30s, [&] { return program.Rect(Save).y != saveAt; })) {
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

// The work area the window manager announces, the whole screen without one.
AtspiRect WorkArea(Display* display)
{
    const std::vector<long> area =
        CardinalProperty(display, DefaultRootWindow(display), "_NET_WORKAREA");
    if (area.size() >= 4)
        return AtspiRect{int(area[0]), int(area[1]), int(area[2]), int(area[3])};
    const Screen* screen = DefaultScreenOfDisplay(display);
    return AtspiRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
}

bool WhollyInside(const XRectangle& frame, const AtspiRect& area)
{
    return frame.x >= area.x && frame.y >= area.y &&
           frame.x + frame.width <= area.x + area.width &&
           frame.y + frame.height <= area.y + area.height;
}

enum class Before {
    Nothing,
    ClickSlider,     // on the view-distance slider, giving it the focus
    RightClickList,  // on the anti-aliasing list, which takes no focus from it
};

struct Case {
    const char* what;
    const char* textScale;
    Before before;
    bool sliderTakesIt; // two turns over the view-distance slider change it;
                        // otherwise each list and slider in turn scrolls the panel
};

void TurnAndSave(const Case& c)
{
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/skarvane-wheel-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Program program(folder, c.textScale);
    ASSERT_TRUE(program.Shown()) << "no window, or no controls on the accessibility bus";
    // A frame still moving when it looked settled (a busy machine) gets
    // the time to come to rest inside.
    const AtspiRect area = WorkArea(program.display());
    XRectangle frame{};
    EXPECT_TRUE(Within(60s, [&] {
        frame = SettledFrame(program.display(), program.window(), 60s);
        return WhollyInside(frame, area);
    }))
        << "frame " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height
        << " in the work area " << area.x << "," << area.y << " " << area.width << "x"
        << area.height;
    const AtspiRect content = program.Content();
    const int saveAtTop = program.Rect(Save).y;
    const auto atTop = [&] { return program.Rect(Save).y == saveAtTop; };
    const auto saveInside = [&] { return Inside(program.Rect(Save), content); };
    Values expected = AsOpened;
    const Screen* screen = DefaultScreenOfDisplay(program.display());
    expected["Video.Mode.Width"] = std::to_string(WidthOfScreen(screen));
    expected["Video.Mode.Height"] = std::to_string(HeightOfScreen(screen));

    if (c.before == Before::RightClickList) {
        const AtspiRect list = program.Rect(ListsAndSliders[1]);
        ClickAt(program.display(), CentreX(list), CentreY(list), 3);
    }
    if (!c.sliderTakesIt) {
        for (const Control& control : ListsAndSliders) {
            SCOPED_TRACE(control.name);
            // The panel at its top, or scrolled just far enough to show
            // the control, turned over the middle of the window.
            TurnUntil(program, CentreX(content), CentreY(content), Up, atTop);
            TurnUntil(program, CentreX(content), CentreY(content), Down,
                      [&] { return CentreY(program.Rect(control)) < content.y + content.height - 10; });
            const AtspiRect at = program.Rect(control);
            ClickAt(program.display(), CentreX(at), CentreY(at), Right);
            ClickAt(program.display(), CentreX(at), CentreY(at), Left);
            const int turns = TurnUntil(program, CentreX(at), CentreY(at), Down, saveInside) +
                              TurnUntil(program, CentreX(at), CentreY(at), Up, atTop);
            EXPECT_GT(turns, 0) << "the panel never scrolled under the pointer";
        }
    } else {
        // The slider shown whole first (below the work area's edge on a
        // short screen at a larger text size).
        const auto shown = [&] { return Inside(program.Rect(ViewDistance), content); };
        if (!shown())
            TurnUntil(program, CentreX(content), CentreY(content), Down, shown);
        const int saveBefore = program.Rect(Save).y;
        const AtspiRect at = program.Rect(ViewDistance);
        if (c.before == Before::ClickSlider) {
            ClickAt(program.display(), CentreX(at), CentreY(at));
            EXPECT_TRUE(Within(30s, [&] { return program.Value(ViewDistance) != 5000; }));
        }
        // Two turns, each awaited: the slider's value settled when read.
        for (int turn = 0; turn < 2; ++turn) {
            const double before = program.Value(ViewDistance);
            ClickAt(program.display(), CentreX(at), CentreY(at), Down);
            EXPECT_TRUE(Within(30s, [&] { return program.Value(ViewDistance) != before; }))
                << "the slider did not take the wheel";
        }
        expected["Video.ClipDist.Far"] = std::to_string(int(program.Value(ViewDistance)));
        EXPECT_EQ(program.Rect(Save).y, saveBefore) << "the panel scrolled";
    }
    EXPECT_EQ(program.ClickSave(content), 0);
    EXPECT_EQ(Saved(folder), expected);
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace

// On a screen shorter than the window (1024 x 600, under a window manager
// with a task bar): the frame, title bar included, lies inside the work
// area at the standard text size as at a larger one, and the panel
// scrolls; the wheel over a list or slider the player has not chosen
// scrolls it and changes nothing, and Save is reached and clicked.
TEST(WheelOverControls, AShortScreensPanelScrollsAndOnlyAChosenControlTakesTheWheel)
{
    if (!std::getenv("DISPLAY") || std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "run under tests/desktops/with-display and with-accessibility-bus";
    ASSERT_EQ(atspi_init(), 0) << "cannot reach the accessibility bus";
    Display* display = XOpenDisplay(nullptr);
    if (HeightOfScreen(DefaultScreenOfDisplay(display)) >= 700) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the screen holds the window";
    }
    auto taskBar = std::make_unique<TaskBar>(display, 30);
    // The window manager takes the bar off the work area in its own time.
    const int screenHeight = HeightOfScreen(DefaultScreenOfDisplay(display));
    ASSERT_TRUE(Within(30s, [&] { return WorkArea(display).height == screenHeight - 30; }))
        << "the window manager did not take the task bar off the work area";
    const Case cases[] = {
        {"standard text size, the pointer over each list and slider", "1", Before::Nothing, false},
        {"text scale 1.5, the pointer over each list and slider", "1.5", Before::Nothing, false},
        {"a right click on one list, then the wheel over each", "1", Before::RightClickList, false},
        {"text scale 1.5, the slider clicked first", "1.5", Before::ClickSlider, true},
    };
    for (const Case& c : cases)
        TurnAndSave(c);
    taskBar.reset(); // while the display is open
    XCloseDisplay(display);
}

// The usual window, on a screen that holds it, does not scroll: the wheel
// over a slider changes the slider.
TEST(WheelOverControls, TheUsualWindowLeavesTheWheelToTheControls)
{
    if (!std::getenv("DISPLAY") || std::getenv("NO_AT_BRIDGE"))
        GTEST_SKIP() << "run under tests/desktops/with-display and with-accessibility-bus";
    ASSERT_EQ(atspi_init(), 0) << "cannot reach the accessibility bus";
    Display* display = XOpenDisplay(nullptr);
    const bool holds = HeightOfScreen(DefaultScreenOfDisplay(display)) >= 700;
    XCloseDisplay(display);
    if (!holds)
        GTEST_SKIP() << "the screen is shorter than the window";
    TurnAndSave({"the usual window, which does not scroll", "1", Before::Nothing, true});
}
