// The settings file held by another program while the window opens (the
// lock a save in place takes): the window shows its built-in values, and
// Save, once the file can be read, keeps the file's values where the
// player left a control as it opened.
#include "settings/SettingsFile.h"
#include "tests/ui/WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const PlayersFile =
    "Video { AnisoFiltration 4\n Mode { Width 1920\n Height 1080\n FullScreen false\n"
    " VSync true }\n Multisample { SCount 1\n SQuality 0 }\n ClipDist { Near 0.1\n Far 1234 } }\n"
    "Input { Mouse { Sensetivity { x 66\n y 77 }\n ShowCursor false } }\n";

} // namespace

// A Save that fails after such a start (the file made immutable) leaves
// the window showing what it tried to save: the player's moved slider,
// the file's values elsewhere. The next Save writes the same.
TEST_F(WindowTest, AFailedSaveAfterAHeldStartKeepsThePlayersChoice)
{
    WriteSettings(PlayersFile);
    const int holder = open("SkarvaneEngine.info", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    FrameInspector w = Open();
    close(holder);
    ASSERT_EQ(w.mouseX().GetValue(), 150) << "the file was read though held";
    ScrollEnd(w.mouseX(), 222);
    if (std::system("chattr +i SkarvaneEngine.info 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make the file immutable (needs root and a disk that can)";

    wxString message;
    wxTEST_DIALOG(Click(w.save()), ExpectErrorBox(message));
    std::system("chattr -i SkarvaneEngine.info");
    EXPECT_FALSE(Closed());
    EXPECT_EQ(w.mouseX().GetValue(), 222);
    EXPECT_EQ(w.mouseY().GetValue(), 77);
    EXPECT_EQ(w.viewDistance().GetValue(), 1234);
    EXPECT_EQ(w.aniso().GetValue(), 4);
    EXPECT_TRUE(w.vsync().GetValue());

    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Input.Mouse.Sensetivity.x"), 222);
    EXPECT_EQ(saved.get<int>("Input.Mouse.Sensetivity.y"), 77);
    EXPECT_EQ(saved.get<int>("Video.ClipDist.Far"), 1234);
    EXPECT_EQ(saved.get<int>("Video.AnisoFiltration"), 4);
}
