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
