/*
 * Checks what a newly opened window looks like before anyone touches it: texts, colours, ranges,
 * list entries and the place of the buttons. A test opens a window through the fixture and reads
 * its controls through the returned inspector. Changes to the scripted platform come before Open,
 * and tests that measure positions call Settle first, since the desktop may still be moving or
 * resizing the window.
 */
#include "tests/ui/WindowFixture.h"

#include "res/Logo.h"
#include "res/Texts.h"
#include "ui/UiText.h"

#include <wx/app.h>
#include <wx/settings.h>

namespace {

// Screen coordinates give the buttons and the panel one common origin; a plain GetPosition would
// be relative to the parent of each window.
wxRect ScreenRect(const wxWindow& window)
{
    return wxRect(window.GetScreenPosition(), window.GetSize());
}

} // namespace

TEST_F(WindowTest, ControlsStartWithTheirTextsStylesAndValues)
{
    FrameInspector w = Open();
    // The exact colour matches below need a theme whose system colours read well on the white
    // panel. Where they do not, the window shows a readable substitute, which ReadabilityTest.cpp
    // covers.
    const wxColour buttonText = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    const wxColour captionText = wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT);

    struct Label {
        wxStaticText& control;
        const char* text;
        wxColour colour;
    };
    for (const Label& label : {Label{w.screenModeLabel(), texts::ScreenModeLabel, buttonText},
                               Label{w.msaaLabel(), texts::MsaaLabel, buttonText},
                               Label{w.anisoLabel(), texts::AnisoLabel, buttonText},
                               Label{w.viewDistanceLabel(), texts::ViewDistanceLabel, buttonText},
                               Label{w.mouseLabel(), texts::MouseLabel, buttonText},
                               Label{w.mouseXLabel(), texts::MouseXLabel, captionText},
                               Label{w.mouseYLabel(), texts::MouseYLabel, captionText}}) {
        EXPECT_EQ(label.control.GetLabel(), UiText(label.text));
        EXPECT_EQ(label.control.GetForegroundColour(), label.colour) << label.text;
    }
    // The axis letters are Cyrillic U+0425 and U+0423, not the Latin X and Y they resemble. They
    // are written as escapes so that a lookalike typed by mistake cannot slip in.
    EXPECT_EQ(w.mouseXLabel().GetLabel(), wxString::FromUTF8("Ось \u0425"));
    EXPECT_EQ(w.mouseYLabel().GetLabel(), wxString::FromUTF8("Ось \u0423"));

    // Check boxes: unticked, label on the left of the box.
    EXPECT_EQ(w.fullScreen().GetLabel(), UiText(texts::FullScreenCheck));
    EXPECT_EQ(w.vsync().GetLabel(), UiText(texts::VSyncCheck));
    for (wxCheckBox* check : {&w.fullScreen(), &w.vsync()}) {
        EXPECT_FALSE(check->GetValue());
        EXPECT_TRUE(check->HasFlag(wxALIGN_RIGHT));
    }
    EXPECT_EQ(w.fullScreen().GetForegroundColour(), buttonText);
    // The two check boxes differ on purpose in this check: this one follows the caption text
    // colour, the other the button text colour.
    EXPECT_EQ(w.vsync().GetForegroundColour(), captionText);

    struct Slider {
        wxSlider& control;
        int value, minimum, maximum;
        bool showsNumbers;
    };
    for (const Slider& slider : {Slider{w.aniso(), 0, 0, 16, true},
                                 Slider{w.viewDistance(), 5000, 1000, 10000, false},
                                 Slider{w.mouseX(), 150, 50, 300, false},
                                 Slider{w.mouseY(), 150, 50, 300, false}}) {
        EXPECT_EQ(slider.control.GetValue(), slider.value);
        EXPECT_EQ(slider.control.GetMin(), slider.minimum);
        EXPECT_EQ(slider.control.GetMax(), slider.maximum);
        EXPECT_EQ(slider.control.HasFlag(wxSL_LABELS), slider.showsNumbers);
        EXPECT_EQ(slider.control.GetForegroundColour(), buttonText);
        // Values beyond the range stay inside it.
        slider.control.SetValue(slider.maximum + 1000);
        EXPECT_LE(slider.control.GetValue(), slider.maximum);
        slider.control.SetValue(slider.minimum - 1000);
        EXPECT_GE(slider.control.GetValue(), slider.minimum);
    }
    EXPECT_EQ(w.viewDistance().GetFont().GetPointSize(), 8);

    EXPECT_EQ(w.save().GetLabel(), UiText(texts::SaveButton));
    EXPECT_EQ(w.reset().GetLabel(), UiText(texts::ResetButton));
    EXPECT_EQ(w.cancel().GetLabel(), UiText(texts::CancelButton));

    EXPECT_EQ(w.panel().GetBackgroundColour(), wxColour(255, 255, 255));
    EXPECT_EQ(w.panel().GetForegroundColour(), wxColour(255, 255, 255));
    // The logo grows with the text or display scale the test command announces; without that
    // setting the factor is 1.
    EXPECT_EQ(w.logo().GetSize(), LogoSize(ExpectedWindowScale()));
    EXPECT_EQ(w.f.GetTitle(), "Skarvane Configurator");
    EXPECT_GE(w.f.GetIcons().GetIconCount(), 1u);
    EXPECT_TRUE(w.f.GetIcons().GetIconByIndex(0).IsOk());
}

TEST_F(WindowTest, ChoicesListTheCataloguesWithTheirFirstSelections)
{
    FrameInspector w = Open();
    // ASSERT rather than EXPECT, so that a short list ends the test before its entries are read by
    // index. The selection 2 is the last of the three scripted modes, 1920x1080.
    ASSERT_EQ(w.screenMode().GetCount(), 3u);
    EXPECT_EQ(w.screenMode().GetString(0), "800x600");
    EXPECT_EQ(w.screenMode().GetSelection(), 2);
    // Off gives one entry, 2x with its single level gives one, and 4x and 8x with several levels
    // give a plain and a quality entry each: 1 + 1 + 2 + 2 = 6. Index 3 is therefore 4x (Quality).
    ASSERT_EQ(w.msaa().GetCount(), 6u);
    EXPECT_EQ(w.msaa().GetString(0), UiText(texts::MsaaOff));
    EXPECT_EQ(w.msaa().GetString(3), "MSAA  4x (Quality)");
    EXPECT_EQ(w.msaa().GetSelection(), 0);
}

TEST_F(WindowTest, EmptyCataloguesLeaveEmptyChoices)
{
    // No mode list at all, as opposed to a list without entries. Both changes must precede Open,
    // because the choices are already filled when it returns.
    platform.modes.reset();
    platform.workingDrivers.clear();
    FrameInspector w = Open();
    EXPECT_EQ(w.screenMode().GetCount(), 0u);
    EXPECT_EQ(w.screenMode().GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(w.msaa().GetCount(), 0u);
    EXPECT_EQ(w.msaa().GetSelection(), wxNOT_FOUND);
}

TEST_F(WindowTest, ButtonsShareTheColumnAtTheBottomEdge)
{
    FrameInspector w = Open();
    Settle();
    const wxRect save = ScreenRect(w.save());
    const wxRect reset = ScreenRect(w.reset());
    const wxRect cancel = ScreenRect(w.cancel());
    // One pixel of slack allows for rounding when the width is shared among three buttons.
    EXPECT_NEAR(save.width, reset.width, 1);
    EXPECT_NEAR(save.width, cancel.width, 1);
    EXPECT_EQ(save.y, reset.y);
    EXPECT_EQ(save.y, cancel.y);
    EXPECT_LT(save.x, reset.x);
    EXPECT_LT(reset.x, cancel.x);

    // Borders of 5 around each button (in pixels at 96 dpi); the column
    // fills the panel, all of it that can be scrolled to.
    const int border = w.f.FromDIP(5);
    // The virtual size equals the client size while everything fits and is larger when the panel
    // scrolls, so the bottom edge is that of the content and not of the visible part.
    const wxRect panel(w.panel().GetScreenPosition(), w.panel().GetVirtualSize());
    EXPECT_NEAR(save.GetLeft() - border, panel.GetLeft(), 1);
    EXPECT_NEAR(cancel.GetRight() + border, panel.GetRight(), 1);
    EXPECT_NEAR(save.GetBottom() + border, panel.GetBottom(), 1);
}
