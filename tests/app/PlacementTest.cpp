#include "app/Placement.h"

#include <gtest/gtest.h>

TEST(Placement, CentresTheWindowTruncatingTowardZero)
{
    struct Case {
        wxSize display;
        wxPoint expected;
    };
    const wxSize window(300, 625);
    for (const Case& c : {Case{{1920, 1080}, {810, 227}}, Case{{1366, 768}, {533, 71}},
                          Case{{1280, 1024}, {490, 199}},
                          // -25 / 2 is -12, not -13; -1 / 2 is 0.
                          Case{{800, 600}, {250, -12}}, Case{{299, 625}, {0, 0}},
                          Case{{300, 624}, {0, 0}}, Case{{0, 0}, {-150, -312}}}) {
        EXPECT_EQ(CentredPosition(c.display, window), c.expected)
            << c.display.GetWidth() << "x" << c.display.GetHeight();
    }
}

TEST(Placement, CentresOnADisplayWhereverItStands)
{
    struct Case {
        wxRect display;
        wxPoint expected;
    };
    const wxSize window(300, 625);
    for (const Case& c : {Case{{0, 0, 1920, 1080}, {810, 227}},
                          Case{{1920, 0, 1920, 1080}, {2730, 227}},
                          Case{{-1366, 0, 1366, 768}, {-833, 71}},
                          Case{{0, 1080, 1280, 1024}, {490, 1279}},
                          Case{{100, 50, 800, 600}, {350, 38}}}) {
        EXPECT_EQ(CentredOn(c.display, window), c.expected)
            << c.display.GetX() << "," << c.display.GetY();
    }
}

// The window's frame for a work area and a scale, and where it goes on the
// display that work area is part of: the usual window where the area holds
// it, else no larger than the area and wholly inside it.
TEST(Placement, FitsTheFrameToTheWorkArea)
{
    struct Case {
        const char* what;
        wxRect display;
        wxRect workArea;
        double scale;
        wxRect expected;
    };
    const wxSize standard(300, 625);
    for (const Case& c : {
             Case{"1920x1080, task bar", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, 1,
                  {810, 227, 300, 625}},
             Case{"1366x768, no panel", {0, 0, 1366, 768}, {0, 0, 1366, 768}, 1,
                  {533, 71, 300, 625}},
             Case{"1920x1080 at 1.5", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, 1.5,
                  {735, 71, 450, 938}},
             Case{"1024x600, task bar", {0, 0, 1024, 600}, {0, 0, 1024, 570}, 1,
                  {362, 0, 300, 570}},
             Case{"1024x600 at 1.5, task bar", {0, 0, 1024, 600}, {0, 0, 1024, 570}, 1.5,
                  {287, 0, 450, 570}},
             Case{"800x600, no panel (once at 250,-12)", {0, 0, 800, 600}, {0, 0, 800, 600}, 1,
                  {250, 0, 300, 600}},
             Case{"800x600, panel on top", {0, 0, 800, 600}, {0, 28, 800, 572}, 1,
                  {250, 28, 300, 572}},
             Case{"1366x768 at 1.25 (text), task bar", {0, 0, 1366, 768}, {0, 0, 1366, 728},
                  1.25, {495, 0, 375, 728}},
             Case{"GDK_SCALE=2 on 1920x1080, task bar", {0, 0, 960, 540}, {0, 0, 960, 525}, 1,
                  {330, 0, 300, 525}},
             Case{"a 660-pixel screen whose panel the centred window would cover",
                  {0, 0, 1280, 660}, {0, 0, 1280, 630}, 1, {490, 5, 300, 625}},
             Case{"the second of two monitors", {1920, 0, 1024, 600}, {1920, 0, 1024, 570}, 1,
                  {2282, 0, 300, 570}},
             Case{"narrower than the window", {0, 0, 280, 700}, {0, 0, 280, 700}, 1,
                  {0, 37, 280, 625}},
             Case{"no work area known", {0, 0, 1920, 1080}, {0, 0, 0, 0}, 1,
                  {810, 227, 300, 625}},
         }) {
        const wxSize size = ScaledWindowSize(standard, c.scale, c.workArea.GetSize());
        const wxPoint at = FittedWindowPosition(c.display, c.workArea, size);
        EXPECT_EQ(wxRect(at, size), c.expected) << c.what;
    }
}

// A window stopped short of its size lets its panel scroll and is wider by
// the panel's scroll bar, as far as the work area allows; a window that
// fits, or one whose scroll bars lie over the content, is not.
TEST(Placement, MakesRoomForTheScrollBarOfAStoppedWindow)
{
    struct Case {
        const char* what;
        wxSize workArea;
        double scale;
        int scrollBar;
        wxSize expected;
    };
    const wxSize standard(300, 625);
    for (const Case& c : {
             Case{"1920x1080, task bar", {1920, 1050}, 1, 17, {300, 625}},
             Case{"1024x600", {1024, 600}, 1, 17, {317, 600}},
             Case{"1366x768 at 144 dpi", {1366, 768}, 1.5, 26, {476, 768}},
             Case{"overlay scroll bars", {1024, 600}, 1, 0, {300, 600}},
             Case{"a work area narrower than the room", {310, 500}, 1, 17, {310, 500}},
             Case{"no work area known", {0, 0}, 1, 17, {300, 625}},
         }) {
        EXPECT_EQ(ScaledWindowSize(standard, c.scale, c.workArea, c.scrollBar), c.expected)
            << c.what;
    }
}
