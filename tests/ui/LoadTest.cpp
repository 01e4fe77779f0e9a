/*
 * Writes settings files, opens a window on each and compares the controls with the expected state.
 * The cases pin down how far loading gets: some bad or missing values end it, leaving later
 * controls at their starting values, while others only leave or limit one control. A last test
 * checks that keys without a control survive in the settings tree. The file must be in place
 * before Open, which loads it.
 */
#include "tests/ui/WindowFixture.h"

#include <ostream>

namespace {

// What the window shows for the options the settings file can set.
struct Shown {
    // The defaults here are the state of an untouched window, so an empty Shown means that nothing
    // was loaded.
    int screenMode = 2; // 1920x1080, the last mode
    bool fullScreen = false;
    bool vsync = false;
    int msaa = 0; // off
    int viewDistance = 5000;
    int mouseX = 150;
    int mouseY = 150;
    int aniso = 0;

    // A new field must be added here, to the printing operator, to ShownBy and to the positional
    // lists below; left out here, its differences would go unnoticed.
    bool operator==(const Shown& o) const
    {
        return screenMode == o.screenMode && fullScreen == o.fullScreen && vsync == o.vsync &&
               msaa == o.msaa && viewDistance == o.viewDistance && mouseX == o.mouseX &&
               mouseY == o.mouseY && aniso == o.aniso;
    }
};

// EXPECT_EQ prints a mismatch through this operator. It has to stay in the namespace of Shown,
// where the test library's lookup finds it.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{mode " << s.screenMode << ", full " << s.fullScreen << ", vsync " << s.vsync
               << ", msaa " << s.msaa << ", far " << s.viewDistance << ", mouse " << s.mouseX
               << "/" << s.mouseY << ", aniso " << s.aniso << "}";
}

// The values are matched to the fields by position, so their order must follow the declaration of
// Shown.
Shown ShownBy(const FrameInspector& w)
{
    return {w.screenMode().GetSelection(), w.fullScreen().GetValue(), w.vsync().GetValue(),
            w.msaa().GetSelection(), w.viewDistance().GetValue(), w.mouseX().GetValue(),
            w.mouseY().GetValue(), w.aniso().GetValue()};
}

// A complete file; each case replaces parts of it.
std::string SettingsFile(const std::string& mode, const std::string& multisample,
                         const std::string& rest = "ClipDist { Far 7000 }\n",
                         const std::string& input = "Input { Mouse { Sensetivity { x 60\n y 280 } } }\n",
                         const std::string& aniso = "AnisoFiltration 8\n")
{
    // The rest goes inside the Video section, after Multisample, while input follows the closing
    // brace at the top level. Each part must bring its own line ends, or its last value would run
    // into the next brace or key.
    return "Video\n{\n" + aniso + "Mode\n{\n" + mode + "}\nMultisample\n{\n" + multisample + "}\n" +
           rest + "}\n" + input;
}

// Matches the second scripted mode, index 1 in the list.
const std::string Mode1024 = "Width 1024\nHeight 768\nFullScreen true\nVSync true\n";
// Four samples have three levels, 0 to 2, on the scripted platform. Level 2 is the top one and
// selects the quality entry, index 3.
const std::string Msaa4Quality = "SCount 4\nSQuality 2\n";

struct LoadCase {
    const char* what;
    // A file that exists but holds nothing is written as a single line end, since an empty string
    // already means no file.
    std::string file; // empty: no file at all
    Shown shown;
};

// The expected result when loading runs to its end. The numbers 7000, 60, 280 and 8 repeat the
// default arguments of SettingsFile and must change together with them.
Shown Loaded(int mode, int msaa)
{
    return {mode, true, true, msaa, 7000, 60, 280, 8};
}

// The expected result when loading ends before the anti-aliasing choice is set: that choice and
// the sliders keep their starting values.
Shown ModeOnly(int mode, bool full = true, bool vsync = true)
{
    Shown s;
    s.screenMode = mode;
    s.fullScreen = full;
    s.vsync = vsync;
    return s;
}

// The cases together fix the reading order: mode, full screen, vertical sync, anti-aliasing, view
// distance, mouse, anisotropy. With "far" misspelt, for example, the mouse stays at 150 and the
// anisotropy at 0 although the file gives both. The order of keys in the file plays no part.
std::vector<LoadCase> LoadCases()
{
    // Compare the cases for count 4: level 7 matches no entry, so the choice stays off and the
    // sliders still load, but with no level given loading ends there. Count 2 may omit it, as its
    // only level is 0. A view distance of 20000 is cut to 10000 and loading goes on.
    std::vector<LoadCase> cases = {
        {"no file", "", {}},
        {"empty file", "\n", {}},
        {"not INFO text", "Video\n{\n  Mode {\n", {}},
        {"width without height", "Video { Mode { Width 1024 } }\n", {}},
        {"every key", SettingsFile(Mode1024, Msaa4Quality), Loaded(1, 3)},
        {"mode the machine lacks keeps the last one",
         SettingsFile("Width 1280\nHeight 720\nFullScreen true\nVSync true\n", Msaa4Quality),
         Loaded(2, 3)},
        {"full screen not a boolean stops after the mode",
         SettingsFile("Width 800\nHeight 600\nFullScreen yes\nVSync true\n", Msaa4Quality),
         ModeOnly(0, false, false)},
        {"booleans as 1 and 0",
         SettingsFile("Width 800\nHeight 600\nFullScreen 1\nVSync 0\n", Msaa4Quality),
         Shown{0, true, false, 3, 7000, 60, 280, 8}},
        {"width with a fraction", SettingsFile("Width 1024.5\nHeight 768\nFullScreen true\nVSync true\n",
                                               Msaa4Quality),
         {}},
        {"width with blanks around it",
         SettingsFile("Width \" 1024 \"\nHeight 768\nFullScreen true\nVSync true\n", Msaa4Quality),
         Loaded(1, 3)},
        {"count 0 is off", SettingsFile(Mode1024, "SCount 0\n"), Loaded(1, 0)},
        {"count 1 is off", SettingsFile(Mode1024, "SCount 1\nSQuality 5\n"), Loaded(1, 0)},
        {"negative count is off", SettingsFile(Mode1024, "SCount -4\n"), Loaded(1, 0)},
        {"count 4 at the plain entry's level", SettingsFile(Mode1024, "SCount 4\nSQuality 1\n"),
         Loaded(1, 2)},
        {"count 8 at the quality entry's level", SettingsFile(Mode1024, "SCount 8\nSQuality 1\n"),
         Loaded(1, 5)},
        {"count 4 at neither level keeps off", SettingsFile(Mode1024, "SCount 4\nSQuality 7\n"),
         Loaded(1, 0)},
        {"count 2 without quality matches level 0", SettingsFile(Mode1024, "SCount 2\n"),
         Loaded(1, 1)},
        {"count 4 without quality stops before the sliders", SettingsFile(Mode1024, "SCount 4\n"),
         ModeOnly(1)},
        {"count 16 the machine lacks", SettingsFile(Mode1024, "SCount 16\nSQuality 0\n"),
         Loaded(1, 0)},
        {"sample count missing", SettingsFile(Mode1024, ""), ModeOnly(1)},
        {"mouse key in another spelling",
         SettingsFile(Mode1024, Msaa4Quality, "ClipDist { Far 7000 }\n",
                      "Input { Mouse { Sensitivity { x 60\n y 280 } } }\n"),
         Shown{1, true, true, 3, 7000, 150, 150, 0}},
        {"key in other capitals", SettingsFile(Mode1024, Msaa4Quality, "ClipDist { far 7000 }\n"),
         Shown{1, true, true, 3, 5000, 150, 150, 0}},
        {"view distance beyond the slider", SettingsFile(Mode1024, Msaa4Quality, "ClipDist { Far 20000 }\n"),
         Shown{1, true, true, 3, 10000, 60, 280, 8}},
        {"keys in another order",
         "Input { Mouse { Sensetivity { y 280\n x 60 } } }\nVideo { ClipDist { Far 7000 }\n"
         "AnisoFiltration 8\nMultisample { SQuality 2\n SCount 4 }\n"
         "Mode { VSync true\n FullScreen true\n Height 768\n Width 1024 } }\n",
         Loaded(1, 3)},
    };
    return cases;
}

} // namespace

TEST_F(WindowTest, LoadsWhatTheSettingsFileHolds)
{
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so a file left by the previous case has to be removed.
        if (c.file.empty())
            RemoveSettings();
        else
            WriteSettings(c.file);
        FrameInspector w = Open();
        EXPECT_EQ(ShownBy(w), c.shown);
        // The fixture remembers only the latest frame, so each one must be destroyed before the
        // next Open replaces it.
        w.f.Destroy();
    }
}

TEST_F(WindowTest, KeepsKeysNoControlShows)
{
    WriteSettings(SettingsFile(Mode1024, Msaa4Quality, "ClipDist { Near 0.5\nFar 7000 }\nGamma 2.2\n") +
                  "Audio { Volume 80 }\n");
    FrameInspector w = Open();
    // Read as text, so the check covers the exact spelling in the file and not a rounded number.
    EXPECT_EQ(w.settings().get<std::string>("Video.ClipDist.Near"), "0.5");
    EXPECT_EQ(w.settings().get<std::string>("Video.Gamma"), "2.2");
    EXPECT_EQ(w.settings().get<int>("Audio.Volume"), 80);
}
