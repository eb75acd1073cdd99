/*
 * Checks rounding, the screen scale at fixed resolutions, and the round trip from pixels to twips
 * and back. The resolution override is shared by the whole process, so the test that sets it must
 * also clear it.
 */
#include <gtest/gtest.h>

#include "platform/winui/twips.h"

namespace {

TEST(Twips, HalvesRoundToEven) {
    struct Case {
        double v;
        long want;
    };
    for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{2.4999, 2},
                          Case{2.5001, 3}})
        EXPECT_EQ(c.want, winui::RoundHalfEven(c.v)) << c.v;
}

TEST(Twips, ScreenScaleFollowsTheResolution) {
    winui::SetScreenDpiForTests(96, 96);
    EXPECT_EQ(15, winui::TwipsPerPixelX());
    EXPECT_EQ(15, winui::TwipsPerPixelY());
    EXPECT_EQ(426, winui::TwipsToPixelsX(6396));  // 426.4
    EXPECT_EQ(221, winui::TwipsToPixelsY(3312));  // 220.8
    // 37.5 / 15 is exactly 2.5, so this tells half-to-even from ordinary rounding, which would
    // give 3.
    EXPECT_EQ(2, winui::TwipsToPixelsX(37.5));    // 2.5 goes to even
    EXPECT_EQ(690.0, winui::PixelsToTwipsX(46));

    winui::SetScreenDpiForTests(120, 120);
    EXPECT_EQ(12, winui::TwipsPerPixelX());
    winui::SetScreenDpiForTests(144, 144);
    EXPECT_EQ(10, winui::TwipsPerPixelX());
    // Later tests in this process read the display again.
    winui::SetScreenDpiForTests(0, 0);
}

TEST(Twips, RoundTripKeepsWholePixels) {
    for (double tpp : {15.0, 12.0, 10.0}) {
        // Starting at -3 covers negative positions as well.
        for (long px = -3; px <= 2000; px += 7) {
            EXPECT_EQ(px, winui::TwipsToPixels(winui::PixelsToTwips(px, tpp), tpp));
        }
    }
    EXPECT_EQ(0, winui::TwipsToPixels(100, 0));
}

}  // namespace
