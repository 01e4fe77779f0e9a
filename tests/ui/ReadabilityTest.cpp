#include "tests/ui/PanelTexts.h"
#include "tests/ui/WindowFixture.h"

#include "ui/ReadableColour.h"

#include <wx/settings.h>

#include <cstdlib>

TEST(ContrastRatio, FollowsTheRelativeLuminanceOfBothColours)
{
    struct Case {
        wxColour a, b;
        double low, high;
    };
    for (const Case& c : {Case{{0, 0, 0}, {255, 255, 255}, 20.99, 21.01},
                          Case{{255, 255, 255}, {0, 0, 0}, 20.99, 21.01},
                          Case{{128, 128, 128}, {128, 128, 128}, 1.0, 1.0},
                          // The lightest grey that still reads on white, and
                          // the next one, which does not.
                          Case{{0x76, 0x76, 0x76}, {255, 255, 255}, 4.5, 4.6},
                          Case{{0x77, 0x77, 0x77}, {255, 255, 255}, 4.4, 4.5},
                          // Adwaita's dark-theme text on white.
                          Case{{0xEE, 0xEE, 0xEC}, {255, 255, 255}, 1.1, 1.2}}) {
        const double ratio = ContrastRatio(c.a, c.b);
        EXPECT_GE(ratio, c.low) << c.a.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_LT(ratio, c.high + 1e-9) << c.a.GetAsString(wxC2S_HTML_SYNTAX);
    }
}

TEST(ReadableOn, KeepsAReadableColourAndReplacesOneThatIsNot)
{
    const wxColour white(255, 255, 255);
    const wxColour black(0, 0, 0);
    struct Case {
        wxColour background, text, expected;
    };
    for (const Case& c : {Case{white, {0x2E, 0x34, 0x36}, {0x2E, 0x34, 0x36}}, // light theme
                          Case{white, {0x76, 0x76, 0x76}, {0x76, 0x76, 0x76}},
                          Case{white, {0x77, 0x77, 0x77}, black},
                          Case{white, {0xEE, 0xEE, 0xEC}, black},             // dark theme
                          Case{white, white, black},                          // high contrast
                          Case{white, {0, 0, 0, 80}, black},                  // faint
                          Case{white, wxColour(), black},                     // no answer
                          Case{black, {0x10, 0x10, 0x10}, white}}) {
        EXPECT_EQ(ReadableOn(c.background, c.text), c.expected)
            << c.text.GetAsString(wxC2S_HTML_SYNTAX);
    }
}

// Run in the default look and again in a dark and a high-contrast theme.
TEST_F(WindowTest, EveryTextOnThePanelReadsWell)
{
    FrameInspector w = Open();
    const wxColour panel = w.panel().GetBackgroundColour();
    EXPECT_EQ(panel, wxColour(255, 255, 255));
    const std::vector<PanelText> texts = TextsOnPanel(w.panel());
    // Seven labels, the two check boxes' texts, the labelled slider's numbers.
    EXPECT_GE(texts.size(), 9u);
    for (const PanelText& text : texts) {
        EXPECT_GE(ContrastRatio(text.colour, panel), ReadableContrast)
            << text.what << " in " << text.colour.GetAsString(wxC2S_HTML_SYNTAX)
            << " (alpha " << int(text.colour.Alpha()) << ")";
        // Translucent text is fainter than its colour says.
        EXPECT_EQ(text.colour.Alpha(), 255) << text.what;
    }
}

// The described system colours stay wherever they read well on the white
// panel. The runs in a dark or high-contrast theme say so
// (SKARVANE_TEST_LIGHT_TEXT), and there the system's text must really be
// light, or the run would prove nothing.
TEST_F(WindowTest, SystemColoursAreKeptWhereTheyReadWell)
{
    FrameInspector w = Open();
    const wxColour panel(255, 255, 255);
    const wxColour buttonText = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    const wxColour captionText = wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT);
    if (std::getenv("SKARVANE_TEST_LIGHT_TEXT")) {
        EXPECT_LT(ContrastRatio(buttonText, panel), ReadableContrast)
            << "the theme did not take effect: " << buttonText.GetAsString(wxC2S_HTML_SYNTAX);
    }
    struct Control {
        wxWindow& control;
        wxColour system;
    };
    for (const Control& c : {Control{w.screenModeLabel(), buttonText},
                             Control{w.fullScreen(), buttonText}, Control{w.vsync(), captionText},
                             Control{w.aniso(), buttonText}, Control{w.mouseXLabel(), captionText}}) {
        const wxColour shown = c.control.GetForegroundColour();
        if (ContrastRatio(c.system, panel) >= ReadableContrast && c.system.Alpha() == 255) {
            EXPECT_EQ(shown, c.system) << c.control.GetLabel();
        } else {
            EXPECT_GE(ContrastRatio(shown, panel), ReadableContrast) << c.control.GetLabel();
        }
    }
}
