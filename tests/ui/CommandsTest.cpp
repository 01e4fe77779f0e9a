#include "tests/ui/WindowFixture.h"

#include "settings/SettingsFile.h"

#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string GoldenFile()
{
    std::ifstream file(SKARVANE_GOLDEN_SETTINGS, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST_F(WindowTest, SaveWithoutAFileWritesTheTwelveKeysAndCloses)
{
    FrameInspector w = Open();
    Click(w.save());
    EXPECT_TRUE(Closed());
    const std::string written = ReadSettings();
    EXPECT_EQ(written, GoldenFile());
    EXPECT_EQ(written.size(), 393u);
}

TEST_F(WindowTest, SaveWritesTheUsersChoices)
{
    FrameInspector w = Open();
    Select(w.screenMode(), 1);
    Tick(w.fullScreen(), true);
    Tick(w.vsync(), true);
    Select(w.msaa(), 3);
    ScrollEnd(w.viewDistance(), 10000);
    ScrollEnd(w.mouseX(), 50);
    ScrollEnd(w.mouseY(), 300);
    ScrollEnd(w.aniso(), 16);
    Click(w.save());
    ASSERT_TRUE(Closed());

    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<std::string>("Video.Mode.Width"), "1024");
    EXPECT_EQ(saved.get<std::string>("Video.Mode.Height"), "768");
    EXPECT_EQ(saved.get<std::string>("Video.Mode.FullScreen"), "true");
    EXPECT_EQ(saved.get<std::string>("Video.Mode.VSync"), "true");
    EXPECT_EQ(saved.get<std::string>("Video.Multisample.SCount"), "4");
    EXPECT_EQ(saved.get<std::string>("Video.Multisample.SQuality"), "2");
    EXPECT_EQ(saved.get<std::string>("Video.ClipDist.Far"), "10000");
    EXPECT_EQ(saved.get<std::string>("Input.Mouse.Sensetivity.x"), "50");
    EXPECT_EQ(saved.get<std::string>("Input.Mouse.Sensetivity.y"), "300");
    EXPECT_EQ(saved.get<std::string>("Video.AnisoFiltration"), "16");
}

TEST_F(WindowTest, SaveKeepsForeignKeysAndFixesTheConstants)
{
    WriteSettings("Engine { Build 7 }\nVideo\n{\n    Gamma 2.2\n    Mode\n    {\n        Width 1280\n"
                  "        Height 720\n    }\n    ClipDist { Near 0.5 }\n}\n"
                  "Input { Mouse { ShowCursor true } }\n");
    FrameInspector w = Open();
    Click(w.save());
    ASSERT_TRUE(Closed());
    EXPECT_EQ(ReadSettings(),
              "Engine\n{\n    Build 7\n}\n"
              "Video\n{\n    Gamma 2.2\n"
              "    Mode\n    {\n        Width 1920\n        Height 1080\n"
              "        FullScreen false\n        VSync false\n    }\n"
              "    ClipDist\n    {\n        Near 0.1\n        Far 5000\n    }\n"
              "    AnisoFiltration 0\n"
              "    Multisample\n    {\n        SCount 1\n        SQuality 0\n    }\n}\n"
              "Input\n{\n    Mouse\n    {\n        ShowCursor false\n"
              "        Sensetivity\n        {\n            x 150\n            y 150\n        }\n"
              "    }\n}\n");
}

TEST_F(WindowTest, SaveAfterAnUnreadableFileReplacesIt)
{
    WriteSettings("Video\n{\n  Mode {\n Width 1024\n");
    FrameInspector w = Open();
    Click(w.save());
    EXPECT_EQ(ReadSettings(), GoldenFile());
}

TEST_F(WindowTest, ResetRestoresTheBuiltValuesAndSaveWritesThem)
{
    WriteSettings("Video { AnisoFiltration 4\n Mode { Width 800\n Height 600\n FullScreen true\n"
                  " VSync true }\n Multisample { SCount 8\n SQuality 1 }\n ClipDist { Far 2000 } }\n"
                  "Input { Mouse { Sensetivity { x 70\n y 90 } } }\n");
    FrameInspector w = Open();
    ASSERT_EQ(w.aniso().GetValue(), 4);
    Click(w.reset());
    EXPECT_FALSE(Closed());
    EXPECT_EQ(w.screenMode().GetSelection(), 2);
    EXPECT_EQ(w.msaa().GetSelection(), 0);
    EXPECT_FALSE(w.fullScreen().GetValue());
    EXPECT_FALSE(w.vsync().GetValue());
    EXPECT_EQ(w.viewDistance().GetValue(), 5000);
    EXPECT_EQ(w.mouseX().GetValue(), 150);
    EXPECT_EQ(w.mouseY().GetValue(), 150);
    EXPECT_EQ(w.aniso().GetValue(), 0);

    // Reset touched only the controls; Save writes what they show, every
    // one of the twelve keys, into the loaded tree.
    Click(w.save());
    ASSERT_TRUE(Closed());
    EXPECT_EQ(ReadSettings(),
              "Video\n{\n    AnisoFiltration 0\n"
              "    Mode\n    {\n        Width 1920\n        Height 1080\n"
              "        FullScreen false\n        VSync false\n    }\n"
              "    Multisample\n    {\n        SCount 1\n        SQuality 0\n    }\n"
              "    ClipDist\n    {\n        Far 5000\n        Near 0.1\n    }\n}\n"
              "Input\n{\n    Mouse\n    {\n        Sensetivity\n        {\n"
              "            x 150\n            y 150\n        }\n"
              "        ShowCursor false\n    }\n}\n");
}

// Where the platform tells which mode the display shows now (a Wayland
// compositor does), that entry is the one the window opens with, Reset
// goes back to and Save writes; not the largest.
TEST_F(WindowTest, TheDisplaysCurrentModeIsTheDefault)
{
    platform.modes = std::vector<caps::DisplayMode>{
        {800, 600}, {1024, 768}, {1024, 768, true}, {1920, 1080}};
    WriteSettings("Video { Mode { Width 1920\n Height 1080 } }\n");
    FrameInspector w = Open();
    ASSERT_EQ(w.screenMode().GetCount(), 3u);
    EXPECT_EQ(w.screenMode().GetStringSelection(), "1920x1080");
    Click(w.reset());
    EXPECT_EQ(w.screenMode().GetStringSelection(), "1024x768");
    RemoveSettings();
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Video.Mode.Width"), 1024);
    EXPECT_EQ(saved.get<int>("Video.Mode.Height"), 768);
}

TEST_F(WindowTest, CancelAndResetNeverWrite)
{
    const std::string original = "Video { Mode { Width 800\n Height 600 } }\n";
    WriteSettings(original);
    FrameInspector w = Open();
    Tick(w.fullScreen(), true);
    Click(w.reset());
    Click(w.cancel());
    EXPECT_TRUE(Closed());
    EXPECT_EQ(ReadSettings(), original);
}

TEST_F(WindowTest, CancelWithoutAFileCreatesNone)
{
    FrameInspector w = Open();
    Click(w.cancel());
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(SettingsExist());
}

// Each observing handler runs (it is connected to its control) and lets
// the event go on; none of them changes the tree, the file or the window.
// The anisotropy slider has no handler, so its event is not let go on.
TEST_F(WindowTest, ObservingHandlersLetTheEventGoOnAndChangeNothing)
{
    FrameInspector w = Open();
    const SettingsTree before = w.settings();
    EXPECT_TRUE(ScrollEnd(w.viewDistance(), 3000)) << "view distance";
    EXPECT_TRUE(ScrollEnd(w.mouseX(), 100)) << "mouse X";
    EXPECT_TRUE(ScrollEnd(w.mouseY(), 200)) << "mouse Y";
    EXPECT_FALSE(ScrollEnd(w.aniso(), 9)) << "anisotropy";
    EXPECT_TRUE(Select(w.screenMode(), 0)) << "screen mode";
    EXPECT_TRUE(Select(w.msaa(), 1)) << "anti-aliasing";
    EXPECT_TRUE(Tick(w.vsync(), true)) << "v-sync";
    EXPECT_TRUE(Tick(w.fullScreen(), true)) << "full screen";
    EXPECT_EQ(w.settings(), before);
    EXPECT_FALSE(SettingsExist());
    EXPECT_FALSE(Closed());

    // The commands handle their event themselves.
    EXPECT_FALSE(Click(w.reset()));
    EXPECT_FALSE(Closed());
    ScrollEnd(w.aniso(), 9);
    EXPECT_FALSE(Click(w.save()));
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    // Its position is still saved.
    EXPECT_EQ(saved.get<int>("Video.AnisoFiltration"), 9);
}

// The destructor disconnects every handler before the base class destroys
// the controls, so no event a control sends while it goes can reach the
// half-destroyed window. The frame's destroy event comes after its own
// destructor has run and while its controls still exist: the moment to look.
TEST_F(WindowTest, DestructorDisconnectsEveryHandlerBeforeTheControlsGo)
{
    FrameInspector w = Open();
    const auto connections = w.connections();
    ASSERT_EQ(connections.size(), 10u);
    int stillConnected = -1;
    w.f.Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != &w.f)
            return;
        stillConnected = 0;
        // Disconnect says whether there was such a connection to remove.
        for (const auto& c : connections)
            stillConnected += c.control->Disconnect(wxID_ANY, wxID_ANY, c.type, c.handler,
                                                    nullptr, &w.f);
    });
    Click(w.cancel());
    ASSERT_TRUE(Closed());
    DestroyClosed();
    EXPECT_EQ(stillConnected, 0) << "handlers still connected when the controls were destroyed";
}

// A save that fails tells the user which file and why, in Russian, and
// keeps the window open with the user's choices, so Save can be tried
// again. (The system's reasons: tests/ui/<system>/SystemTextTest.cpp.)
TEST_F(WindowTest, FailedSaveIsToldAndCanBeRetried)
{
    fs::create_directory("SkarvaneEngine.info"); // a folder in the file's place
    FrameInspector w = Open();
    Tick(w.vsync(), true);
    ScrollEnd(w.mouseX(), 222);
    wxString message;
    wxTEST_DIALOG(Click(w.save()), ExpectErrorBox(message));
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(message.StartsWith(wxString::FromUTF8("Не удалось сохранить настройки в файл\n")))
        << message;
    EXPECT_NE(message.Find(wxString(fs::path(folder).filename().wstring()) + wxFILE_SEP_PATH +
                           "SkarvaneEngine.info"),
              wxNOT_FOUND)
        << message;
    EXPECT_NE(message.Find(wxString::FromUTF8("не обычный файл")), wxNOT_FOUND) << message;
    EXPECT_NE(message.Find(wxString::FromUTF8("«Сохранить» ещё раз")), wxNOT_FOUND) << message;
    EXPECT_TRUE(w.vsync().GetValue());
    EXPECT_EQ(w.mouseX().GetValue(), 222);

    fs::remove("SkarvaneEngine.info");
    Click(w.save());
    EXPECT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Input.Mouse.Sensetivity.x"), 222);
    EXPECT_EQ(saved.get<bool>("Video.Mode.VSync"), true);
}

// With no mode or device to offer, Save keeps the pairs the file held.
TEST_F(WindowTest, SaveWithEmptyCataloguesKeepsTheStoredPairs)
{
    platform.modes.reset();
    platform.workingDrivers.clear();
    WriteSettings("Video { Mode { Width 1600\n Height 900 }\n Multisample { SCount 4\n SQuality 2 } }\n");
    FrameInspector w = Open();
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    EXPECT_EQ(saved.get<int>("Video.Mode.Width"), 1600);
    EXPECT_EQ(saved.get<int>("Video.Mode.Height"), 900);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SCount"), 4);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SQuality"), 2);
}

// ... and without a file it stores the display's size with anti-aliasing off.
TEST_F(WindowTest, SaveWithEmptyCataloguesAndNoFileUsesTheDisplay)
{
    platform.modes.reset();
    platform.workingDrivers.clear();
    FrameInspector w = Open();
    Click(w.save());
    ASSERT_TRUE(Closed());
    SettingsTree saved;
    ReadSettingsFile("SkarvaneEngine.info", saved);
    const wxSize display = wxGetDisplaySize();
    EXPECT_EQ(saved.get<int>("Video.Mode.Width"), display.GetWidth());
    EXPECT_EQ(saved.get<int>("Video.Mode.Height"), display.GetHeight());
    EXPECT_EQ(saved.get<int>("Video.Multisample.SCount"), 1);
    EXPECT_EQ(saved.get<int>("Video.Multisample.SQuality"), 0);
}
