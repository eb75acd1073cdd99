/*
 * Checks that a metrics record fixed for tests answers lookups by SM number, and that passing null
 * lifts it again. The record lives in state shared by the whole module, so the order counts: fix,
 * read, lift, then read the defaults.
 */
#include <gtest/gtest.h>

#include "platform/winui/metrics.h"

namespace {

TEST(Metrics, FixedRecordAnswersBySmNumberAndCanBeLifted) {
    winui::Metrics m;
    m.frameX = 7;
    m.frameY = 8;
    m.caption = 30;
    m.menu = 25;
    m.borderX = 2;
    m.vscrollX = 14;
    m.swapButtons = true;
    winui::SetMetricsForTests(&m);
    // Every field gets its own value, so a mixed-up lookup shows; 999 stands for an unknown number
    // and expects 0.
    const struct {
        int sm, want;
    } table[] = {{winui::SM_CXFRAME, 7}, {winui::SM_CYFRAME, 8},   {winui::SM_CYCAPTION, 30},
                 {winui::SM_CYMENU, 25}, {winui::SM_CXBORDER, 2},  {winui::SM_CXVSCROLL, 14},
                 {winui::SM_SWAPBUTTON, 1}, {999, 0}};
    for (const auto& t : table) EXPECT_EQ(t.want, winui::GetSystemMetrics(t.sm)) << t.sm;

    winui::SetMetricsForTests(nullptr);
    winui::SetSwapButtons(false);
    winui::SetMenuHeight(31);
    // Without a display: the defaults at 96 DPI, the measured menu bar.
    EXPECT_EQ(4, winui::GetSystemMetrics(winui::SM_CXFRAME));
    EXPECT_EQ(1, winui::GetSystemMetrics(winui::SM_CXBORDER));
    EXPECT_EQ(23, winui::GetSystemMetrics(winui::SM_CYCAPTION));
    EXPECT_EQ(31, winui::GetSystemMetrics(winui::SM_CYMENU));
    EXPECT_EQ(0, winui::GetSystemMetrics(winui::SM_SWAPBUTTON));
}

}  // namespace
