#include <gtest/gtest.h>

#include "app/dialogs/splash/splash_layout.h"

using namespace tabrelle::splash;

TEST(SplashLayout, FrameSizesRoundHalvesToEven) {
    winui::Metrics m;
    m.frameX = 4;
    m.frameY = 3;
    m.borderX = 1;
    m.borderY = 1;
    const Frame at96 = FrameTwips(m, 15, 15);
    EXPECT_EQ(60, at96.fx);
    EXPECT_EQ(45, at96.fy);
    EXPECT_EQ(15, at96.bx);
    // 2.5 and 7.5 twips per pixel (odd resolutions): halves go to even.
    m.frameX = 1;
    m.frameY = 3;
    const Frame odd = FrameTwips(m, 2.5, 2.5);
    EXPECT_EQ(2, odd.fx);   // 2.5
    EXPECT_EQ(8, odd.fy);   // 7.5
    EXPECT_EQ(2, odd.bx);
}

TEST(SplashLayout, PictureFillsTheFormAndTextsHugItsCorners) {
    const Frame f{60, 45, 15, 15};
    // A 250 x 200 pixel picture at 15 twips per pixel; label sizes measured.
    const Layout l = Arrange(f, 3750, 3000, 1200, 240);
    EXPECT_DOUBLE_EQ(22.5, l.imgLeft);   // fy / 2
    EXPECT_DOUBLE_EQ(30, l.imgTop);      // fx / 2
    EXPECT_DOUBLE_EQ(3750 + 120 + 30, l.formWidth);
    EXPECT_DOUBLE_EQ(3000 + 90 + 30, l.formHeight);
    EXPECT_DOUBLE_EQ(3900 - 120 - 60 - 1200, l.productNameLeft);
    EXPECT_DOUBLE_EQ(120, l.versionLeft);
    EXPECT_DOUBLE_EQ(3120 - 90 - 240, l.versionTop);
}
