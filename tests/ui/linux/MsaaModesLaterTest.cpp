// The window is shown without waiting for the GPU probe child: the
// anti-aliasing list comes when the child answers, from the event loop.
// Here the child is scripted, and waits for the test's word before it
// answers, crashes or hangs, so the window is surely shown first.
#include "caps/MsaaModes.h"
#include "caps/linux/GpuReport.h"
#include "caps/linux/LinuxPlatform.h"
#include "caps/linux/ProbeProcess.h"
#include "res/Texts.h"
#include "settings/SettingsFile.h"
#include "tests/ui/WindowFixture.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/utils.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// For children that answer: the wait ends as soon as they have.
constexpr std::chrono::milliseconds Patient = 60s;
// For a child that hangs: short, so the test costs little.
constexpr std::chrono::milliseconds Bound = 300ms;
// Only a guard against a test that would hang.
constexpr std::chrono::milliseconds HangGuard = 60s;

// Display modes from the fixture's script, devices from a probe child.
class ProbedPlatform : public caps::GraphicsPlatform {
public:
    ProbedPlatform(caps::GraphicsPlatform& modes, caps::ProbeProcess& probe,
                   std::chrono::milliseconds bound)
        : m_modes(modes), m_devices(probe, bound)
    {
    }

    bool ListDisplayModes(std::vector<caps::DisplayMode>& modes) override
    {
        return m_modes.ListDisplayModes(modes);
    }
    std::unique_ptr<caps::GraphicsDevice> CreateDevice(caps::DriverType type) override
    {
        return m_devices.CreateDevice(type);
    }
    bool DevicesPending(caps::DeviceWait& wait) override { return m_devices.DevicesPending(wait); }
    void WindowShown() override { m_devices.WindowShown(); }

private:
    caps::GraphicsPlatform& m_modes;
    caps::LinuxPlatform m_devices;
};

// Software rendering that lists 2 and 4 samples: "off", 2x and 4x.
std::string Report()
{
    caps::GpuReport report;
    report[caps::DriverType::Software] = {true, {4, 2}};
    return caps::FormatGpuReport(report);
}

std::string SettingsWithMultisample(int count)
{
    return "Video\n{\n    AnisoFiltration 8\n    Mode\n    {\n        Width 1024\n"
           "        Height 768\n        FullScreen true\n        VSync true\n    }\n"
           "    Multisample\n    {\n        SCount " +
           std::to_string(count) +
           "\n        SQuality 0\n    }\n    ClipDist\n    {\n        Far 7000\n    }\n}\n"
           "Input\n{\n    Mouse\n    {\n        Sensetivity\n        {\n            x 60\n"
           "            y 280\n        }\n    }\n}\n";
}

std::vector<std::string> Items(const wxChoice& choice)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < choice.GetCount(); ++i)
        items.push_back(choice.GetString(i).ToStdString(wxConvUTF8));
    return items;
}

const std::vector<std::string> TheRealList = {
    UiText(texts::MsaaOff).ToStdString(wxConvUTF8), "MSAA  2x", "MSAA  4x"};

[[noreturn]] void Hang()
{
    std::this_thread::sleep_for(120s);
    ::_exit(9);
}

[[noreturn]] void Crash()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

class MsaaModesLater : public WindowTest {
protected:
    MsaaModesLater() { EXPECT_EQ(::pipe(m_go), 0); }

    ~MsaaModesLater() override
    {
        // The window goes first: it watches the probe.
        DestroyWindow();
        ::close(m_go[0]);
        ::close(m_go[1]);
    }

    // The devices come from a probe child that waits for the test's word,
    // then does `work`, and has `bound` to answer from the window's first
    // question.
    void ProbeWith(caps::ProbeWork work, std::chrono::milliseconds bound = Patient,
                   caps::ProbeStart start = caps::ProbeStart::AtOnce)
    {
        UseSystemGraphics();
        m_scope.reset();
        m_platform.reset();
        m_probe.reset();
        const int go = m_go[0];
        m_probe = std::make_unique<caps::ProbeProcess>([go, work](int fd) {
            char word = 0;
            while (::read(go, &word, 1) < 0 && errno == EINTR) {
            }
            work(fd);
        }, start);
        m_platform = std::make_unique<ProbedPlatform>(platform, *m_probe, bound);
        m_scope = std::make_unique<testing_support::PlatformScope>(*m_platform);
    }

    void Answer()
    {
        ProbeWith([](int fd) { caps::WriteAll(fd, Report()); });
    }

    // Lets the probe child go on.
    void Go() { ASSERT_EQ(::write(m_go[1], "g", 1), 1); }

    // Handles the window's events until the list is there to use.
    bool HandleEventsUntilTheListComes(FrameInspector& w)
    {
        const auto guard = Clock::now() + HangGuard;
        while (!w.msaa().IsEnabled()) {
            if (Clock::now() > guard)
                return false;
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxTheApp->ProcessIdle();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    void ExpectTheListOnItsWay(FrameInspector& w)
    {
        EXPECT_TRUE(w.f.IsShown());
        EXPECT_EQ(w.msaa().GetCount(), 0u);
        EXPECT_FALSE(w.msaa().IsEnabled());
        EXPECT_FALSE(w.msaa().CanAcceptFocus()) << "the keyboard reaches a list still on its way";
    }

    void ExpectChildReaped()
    {
        const pid_t child = m_probe->ChildPid();
        ASSERT_GT(child, 0);
        errno = 0;
        EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << "probe child not reaped";
        EXPECT_EQ(errno, ECHILD);
    }

private:
    int m_go[2] = {-1, -1};
    std::unique_ptr<caps::ProbeProcess> m_probe;
    std::unique_ptr<ProbedPlatform> m_platform;
    std::unique_ptr<testing_support::PlatformScope> m_scope;
};

TEST_F(MsaaModesLater, TheListComesAfterTheWindowIsShownWithTheStoredChoice)
{
    WriteSettings(SettingsWithMultisample(4));
    // What an earlier window left in the catalogue is never shown.
    MsaaModeNames = {texts::MsaaOff, "MSAA  8x"};
    Answer();
    FrameInspector w = Open();
    ExpectTheListOnItsWay(w);
    // Everything else is loaded already.
    EXPECT_EQ(w.screenMode().GetSelection(), 1);
    EXPECT_EQ(w.viewDistance().GetValue(), 7000);
    EXPECT_EQ(w.aniso().GetValue(), 8);

    Go();
    ASSERT_TRUE(HandleEventsUntilTheListComes(w));
    EXPECT_EQ(Items(w.msaa()), TheRealList);
    EXPECT_EQ(w.msaa().GetSelection(), 2) << "the stored 4x";
    EXPECT_TRUE(w.msaa().CanAcceptFocus());
    ExpectEveryControlWhole(w, ExpectedWindowScale());
    ExpectChildReaped();
}

// The system's probe is held back until the window is on screen, so that
// loading the drivers does not slow the window down; the window lets it go.
TEST_F(MsaaModesLater, AProbeHeldBackIsLetGoOnceTheWindowIsShown)
{
    ProbeWith([](int fd) { caps::WriteAll(fd, Report()); }, Patient,
              caps::ProbeStart::WhenReleased);
    Go();
    const auto start = Clock::now();
    FrameInspector w = Open();
    ASSERT_TRUE(HandleEventsUntilTheListComes(w));
    EXPECT_LT(Clock::now() - start, caps::HoldLimit) << "not let go";
    EXPECT_EQ(Items(w.msaa()), TheRealList);
}

// Reset means the values the window is built with: the first entry.
TEST_F(MsaaModesLater, ResetBeforeTheListComesSelectsItsFirstEntry)
{
    WriteSettings(SettingsWithMultisample(4));
    Answer();
    FrameInspector w = Open();
    ExpectTheListOnItsWay(w);
    Click(w.reset());
    Go();
    ASSERT_TRUE(HandleEventsUntilTheListComes(w));
    EXPECT_EQ(Items(w.msaa()), TheRealList);
    EXPECT_EQ(w.msaa().GetSelection(), 0);
}

// Save writes what the real list selects: the stored 8x is not in it, so
// "off" stays selected, as when the window waited for the list while being
// built. (With no list at all, Save would have kept the stored 8x.)
TEST_F(MsaaModesLater, SaveBeforeTheListComesWaitsForIt)
{
    WriteSettings(SettingsWithMultisample(8));
    Answer();
    FrameInspector w = Open();
    ExpectTheListOnItsWay(w);
    Go();
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SCount"), 1);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SQuality"), 0);
    EXPECT_EQ(saved.get<int>("Video.ClipDist.Far"), 7000);
    ExpectChildReaped();
}

// The file held by another program while the window opened (it shows
// its built-in values) and the list still on its way: once the file can
// be read, a Save with nothing chosen keeps the file's anti-aliasing, not
// the entry the list came with.
TEST_F(MsaaModesLater, AfterAHeldStartSaveKeepsTheStoredChoice)
{
    WriteSettings(SettingsWithMultisample(4));
    Answer();
    const int holder = open("SkarvaneEngine.info", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    FrameInspector w = Open();
    close(holder);
    ExpectTheListOnItsWay(w);
    Go();
    ASSERT_TRUE(HandleEventsUntilTheListComes(w));
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SCount"), 4);
    EXPECT_EQ(saved.get<int>("Video.ClipDist.Far"), 7000);
    ExpectChildReaped();
}

// A probe that fails leaves the window as it always has: open, with an
// empty list, which Save treats as no device at all.
TEST_F(MsaaModesLater, AFailingProbeLeavesTheListEmpty)
{
    const struct {
        const char* what;
        caps::ProbeWork work;
    } cases[] = {
        {"crashes", [](int) { Crash(); }},
        {"answers garbage", [](int fd) { caps::WriteAll(fd, "skarvane-gpu-probe 1\nhello\n"); }},
        {"crashes after its answer",
         [](int fd) {
             caps::WriteAll(fd, Report());
             Crash();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(SettingsWithMultisample(4));
        ProbeWith(c.work);
        FrameInspector w = Open();
        ExpectTheListOnItsWay(w);
        Go();
        ASSERT_TRUE(HandleEventsUntilTheListComes(w));
        EXPECT_EQ(w.msaa().GetCount(), 0u);
        EXPECT_FALSE(Closed());
        ExpectChildReaped();
        DestroyWindow();
    }
}

// A probe that hangs is killed at its bound, whether the window is waiting
// for it in its event loop or in a Save. (Whether the bound runs out before
// or after the window is shown is up to the machine's speed; it ends the
// same either way.)
TEST_F(MsaaModesLater, AHangingProbeIsGivenUpAtItsBound)
{
    {
        SCOPED_TRACE("while the window is open");
        ProbeWith([](int) { Hang(); }, Bound);
        FrameInspector w = Open();
        Go();
        ASSERT_TRUE(HandleEventsUntilTheListComes(w));
        EXPECT_EQ(w.msaa().GetCount(), 0u);
        EXPECT_FALSE(Closed());
        ExpectChildReaped();
        DestroyWindow();
    }
    {
        SCOPED_TRACE("while Save waits for it");
        WriteSettings(SettingsWithMultisample(4));
        ProbeWith([](int) { Hang(); }, Bound);
        FrameInspector w = Open();
        Go();
        const auto start = Clock::now();
        Click(w.save());
        EXPECT_LT(Clock::now() - start, HangGuard);
        ASSERT_TRUE(Closed());
        SettingsTree saved;
        ReadSettingsFile("SkarvaneEngine.info", saved);
        EXPECT_EQ(saved.get<int>("Video.Multisample.SCount"), 4);
        ExpectChildReaped();
    }
}

} // namespace
