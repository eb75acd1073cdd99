// The panel list's rules without a window: layout runs, row heights, label
// fitting, the pointer, keeping the active row in view, the deferred tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainwindow/grid_rules.h"

namespace tabrelle::grid {
namespace {

// 15 twips a pixel, borders 1, bars 16 pixels wide.
Metrics M() { return Metrics{}; }

// A list of n rows for panels 0..ub, laid out in a pane whose inner width
// gives a 2000-twip list, Hg high; panel 0's browser is 800 x 600.
struct Fixture {
    comctl::PanelListModel list;
    State state;
    Flags flags;
    Place place{0, 0, 2000, 5000};
    std::vector<std::string> calls;
    Fixture(int rows, int ub, double hg) {
        for (int i = 0; i < rows; ++i) list.AddRow();
        flags.panelUBound = ub;
        place.height = hg;
    }
    bool Run(bool callerRefreshes = false) {
        Calls c{[this] { calls.push_back("RefreshGridRows"); }, [this] { calls.push_back("RedrawAllThumbs"); }};
        return AdjustGridWidth(list, place, M(), flags, state, callerRefreshes, 800, 600, c);
    }
};

// Row height with thumbnails: text row 270 + the picture's height, which is
// nearest(2015 / (800/600)) = 1511 without the bar and 1271 with it.
constexpr double kRow = 270 + 1511, kRowWithBar = 270 + 1271;

TEST(GridLayout, ScrollBarAndFillerByFitResizeSettingAndTheBarBefore) {
    struct Case {
        const char* name;
        int panels;
        double hg;
        bool resize, barBefore;
        bool barAfter;
        double rowHeight;
        bool refreshed;
        double filler;  // 0: none
    };
    const Case cases[] = {
        {"rows fit", 2, 5000, false, false, false, kRow, false, 0},
        {"rows do not fit even a bar narrower", 3, 5000, false, false, true, kRowWithBar, true,
         5000 - 3 * kRowWithBar + 20},
        {"rows fit once a bar narrower: no bar", 3, 5200, false, false, false, kRow, false, 0},
        {"square rows with the resize setting", 3, 5000, true, false, true, 270 + 2015, true, 0},
        {"resize setting, bar kept", 3, 5000, true, true, true, 270 + 2015, false, 0},
        {"bar before and rows now fit: bar stays, filler added", 2, 5000, false, true, true, kRowWithBar, false,
         5000 - 2 * kRowWithBar + 20},
    };
    for (const Case& c : cases) {
        Fixture f(c.panels, c.panels - 1, c.hg);
        f.flags.resizeDuringPreview = c.resize;
        f.state.scrollBarShown = c.barBefore;
        f.list.ScrollBar = c.barBefore;
        ASSERT_TRUE(f.Run()) << c.name;
        EXPECT_EQ(c.barAfter, f.state.scrollBarShown) << c.name;
        EXPECT_EQ(c.barAfter, f.list.ScrollBar) << c.name;
        EXPECT_EQ(c.rowHeight, f.list.RowHeight(0)) << c.name;
        EXPECT_EQ(c.refreshed, !f.calls.empty()) << c.name;
        EXPECT_EQ(c.barAfter ? 2000 - 240 - 15 : 2015, f.list.ColumnWidth) << c.name;
        if (c.filler > 0) {
            ASSERT_EQ(c.panels + 1, f.list.Rows()) << c.name;
            EXPECT_EQ(c.filler, f.list.RowHeight(c.panels)) << c.name;
            EXPECT_EQ("dummy", f.list.Tag) << c.name;
            EXPECT_EQ(f.list.BackColorBkg, f.list.Row(c.panels).BackColor.value_or(1)) << c.name;
        } else {
            EXPECT_EQ(c.panels, f.list.Rows()) << c.name;
            EXPECT_EQ("", f.list.Tag) << c.name;
        }
    }
}

TEST(GridLayout, ClosingPanelsUnderTheBarAddsAFillerThatTheNextRunRemoves) {
    Fixture f(4, 3, 5000);
    ASSERT_TRUE(f.Run());
    ASSERT_TRUE(f.state.scrollBarShown);
    // Two panels go.
    f.list.RemoveRow(3);
    f.list.RemoveRow(2);
    f.flags.panelUBound = 1;
    f.calls.clear();
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.state.scrollBarShown);
    ASSERT_EQ(3, f.list.Rows());
    EXPECT_EQ(5000 - 2 * kRowWithBar + 20, f.list.RowHeight(2));
    EXPECT_TRUE(f.calls.empty());
    // The next run takes the filler and the bar away and sets full rows.
    ASSERT_TRUE(f.Run());
    EXPECT_FALSE(f.state.scrollBarShown);
    EXPECT_FALSE(f.list.ScrollBar);
    EXPECT_EQ(2, f.list.Rows());
    EXPECT_EQ("", f.list.Tag);
    EXPECT_EQ(kRow, f.list.RowHeight(0));
    EXPECT_EQ(kRow, f.list.RowHeight(1));
    EXPECT_EQ((std::vector<std::string>{"RefreshGridRows", "RedrawAllThumbs"}), f.calls);
}

TEST(GridLayout, RowsThatNeedTheBarKeepItRunAfterRun) {
    // The bar comes (a change): the rows are refreshed whatever the caller.
    Fixture f(3, 2, 5000);
    ASSERT_TRUE(f.Run(true));
    EXPECT_EQ(2u, f.calls.size());
    const double filler = f.list.RowHeight(3);
    // Later runs take the filler away, find that full rows would not fit
    // and keep the bar with the same filler: nothing flips, nothing redraws.
    for (int run = 0; run < 3; ++run) {
        f.calls.clear();
        ASSERT_TRUE(f.Run(run % 2 == 0));
        EXPECT_TRUE(f.calls.empty());
        EXPECT_TRUE(f.state.scrollBarShown);
        ASSERT_EQ(4, f.list.Rows());
        EXPECT_EQ(filler, f.list.RowHeight(3));
        EXPECT_EQ(kRowWithBar, f.list.RowHeight(0));
    }
}

TEST(GridLayout, SlideShowAndReentryAndAddingAPanel) {
    Fixture f(2, 1, 5000);
    f.state.adjusting = true;
    EXPECT_FALSE(f.Run());
    EXPECT_TRUE(f.state.adjusting);
    f.flags.slideShowRunning = true;
    EXPECT_FALSE(f.Run());
    EXPECT_FALSE(f.state.adjusting);
    f.flags.slideShowRunning = false;
    // While a panel is being added its row (past the last panel) is sized
    // and a filler row is kept.
    Fixture a(3, 1, 5000);
    a.list.Tag = "dummy";
    a.flags.addingWebBrowser = true;
    ASSERT_TRUE(a.Run());
    EXPECT_EQ(3, a.list.Rows());
    EXPECT_EQ(kRow, a.list.RowHeight(2));
    EXPECT_FALSE(a.state.adjusting);
}

TEST(GridRows, HeightsWithAndWithoutThumbnails) {
    EXPECT_EQ(270, TextRowHeight(10, 15));  // 12 pixels: held at 18
    EXPECT_EQ(270, TextRowHeight(16, 15));  // just 18
    EXPECT_EQ(330, TextRowHeight(20, 15));
    comctl::PanelListModel list;
    for (int i = 0; i < 3; ++i) list.AddRow();
    list.Width = 2000;
    Flags f;
    f.panelUBound = 1;  // row 2 is a filler: left alone
    list.SetRowHeight(2, 77);
    State s;
    f.showThumbs = false;
    SetGridRowHeights(list, M(), f, s, 800, 600);
    EXPECT_EQ(270, list.RowHeight(0));
    EXPECT_EQ(270, list.RowHeight(1));
    EXPECT_EQ(77, list.RowHeight(2));
    EXPECT_EQ(comctl::kAlignLeftBottom, list.Row(1).TextAlignment);
    EXPECT_EQ(comctl::kAlignLeftTop, list.Row(1).PictureAlignment);
    f.showThumbs = true;
    SetGridRowHeights(list, M(), f, s, 800, 600);
    EXPECT_EQ(kRow, list.RowHeight(0));
    // A browser without area gives a square picture; a bar never makes a
    // height negative.
    EXPECT_EQ(2015, ThumbHeight(2000, false, 0, 0, false, M()));
    EXPECT_EQ(0, ThumbHeight(100, false, 800, 10, true, M()));
    EXPECT_EQ(2015, ThumbHeight(2000, true, 800, 600, true, M()));
}

TEST(GridText, FitTextToWidth) {
    // Ten pixels a character; "W" and "€" are forty.
    auto measure = [](const std::string& s) {
        int w = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if ((c & 0xC0) == 0x80) continue;
            w += c == 'W' || c == 0xE2 ? 40 : 10;
        }
        return w;
    };
    struct Case {
        std::int32_t width;
        std::string text, fitted;
    };
    for (const Case& c : {Case{1000, "abc", "abc"},              // fits
                          Case{1000, "abcdefghij", "abcde"},     // shortened, no mark added
                          Case{1500, "WWWWiiiiii", "WW"},        // cut further from the estimate
                          Case{1500, "€€€€iiiiii", "€€"},        // whole characters only
                          Case{1000, "ééééééééé", "ééééé"},
                          Case{400, "Wab", ""},                  // not even the first character
                          Case{0, "", ""}}) {
        EXPECT_EQ(c.fitted, FitTextToWidth(c.width, c.text, measure, 15)) << c.text;
    }
    EXPECT_EQ("", FitTextToWidth(1000, "abc", [](const std::string&) -> int { throw 1; }, 15));
}

TEST(GridPointer, RowsAndTheCloseSpot) {
    EXPECT_EQ(2, RowUnderPointer(2500, 1000, 0));
    EXPECT_EQ(3, RowUnderPointer(500, 1000, 3));
    EXPECT_EQ(-1, RowUnderPointer(500, 0, 0));  // row 0 without height: no row
    // 2000 twips wide column: the spot is 12 x 9 pixels with thumbnails,
    // 13 x 10 without.
    struct Case {
        double x, y;
        int row, top;
        bool thumbs, on;
    };
    for (const Case& c : {Case{1820, 1135, 1, 0, true, true}, Case{1819, 1135, 1, 0, true, false},
                          Case{1820, 1136, 1, 0, true, false}, Case{1805, 1150, 1, 0, false, true},
                          Case{1804, 1150, 1, 0, false, false}, Case{1805, 1151, 1, 0, false, false},
                          Case{1900, 1100, 3, 2, true, true}}) {
        EXPECT_EQ(c.on, OnCloseSpot(c.x, c.y, c.row, c.top, 1000, 2000, c.thumbs, M())) << c.x << "," << c.y;
    }
}

TEST(GridPointer, WhatAClickDoes) {
    using A = ClickResult::Action;
    auto in = [] {
        ClickInput i;
        i.rows = 4;
        i.rowHeight0 = 1000;
        i.columnWidth = 2000;
        i.panelUBound = 3;
        i.activePanel = 0;
        i.previousClicked = 1;
        i.browserCount = 4;
        i.clickedReadyState = 4;
        return i;
    };
    // A row other than the active one is selected.
    ClickInput i = in();
    i.y = 2500;
    i.x = 100;
    i.currentRow = 2;
    ClickResult r = DecideClick(i, M());
    EXPECT_EQ(A::Select, r.action);
    EXPECT_EQ(2, r.panel);
    EXPECT_EQ(2, r.gridClickedPanel);
    // The close corner of row 3 deletes panel 3 and nothing more.
    i = in();
    i.x = 1900;
    i.y = 3050;
    i.currentRow = 3;
    r = DecideClick(i, M());
    EXPECT_EQ(A::Delete, r.action);
    EXPECT_EQ(3, r.panel);
    // With one panel the corner gives the focus back to the page.
    i.panelUBound = 0;
    i.rows = 1;
    i.y = 50;
    i.currentRow = 0;
    EXPECT_EQ(A::FocusActive, DecideClick(i, M()).action);
    // Below the rows: the row last clicked stays; right click gives the
    // menu with its panel items off.
    i = in();
    i.y = 7000;
    r = DecideClick(i, M());
    EXPECT_EQ(A::None, r.action);
    EXPECT_EQ(1, r.gridClickedPanel);
    i.button = 2;
    r = DecideClick(i, M());
    EXPECT_EQ(A::Menu, r.action);
    EXPECT_EQ(7, r.gridClickedPanel);
    EXPECT_FALSE(r.refreshEnabled || r.saveImageEnabled || r.deleteEnabled || r.startAutoLoadEnabled);
    // On a row: delete only with two browsers, auto-loading only when complete.
    i.y = 1500;
    i.browserCount = 1;
    i.clickedReadyState = 3;
    r = DecideClick(i, M());
    EXPECT_TRUE(r.refreshEnabled && r.saveImageEnabled);
    EXPECT_FALSE(r.deleteEnabled || r.startAutoLoadEnabled);
    i.browserCount = 2;
    i.clickedReadyState = 4;
    r = DecideClick(i, M());
    EXPECT_TRUE(r.deleteEnabled && r.startAutoLoadEnabled);
    // No row under the pointer (row 0 has no height).
    i = in();
    i.rowHeight0 = 0;
    EXPECT_EQ(A::None, DecideClick(i, M()).action);
    EXPECT_EQ(1, DecideClick(i, M()).gridClickedPanel);
    // Any other button only moves the row last clicked.
    i = in();
    i.button = 4;
    i.y = 1500;
    r = DecideClick(i, M());
    EXPECT_EQ(A::None, r.action);
    EXPECT_EQ(1, r.gridClickedPanel);
}

TEST(GridView, ActiveRowAndTheDeferredTick) {
    EXPECT_EQ(7, RowToShow(7, 0, 1000, 3000));  // far below: to the top
    EXPECT_EQ(0, RowToShow(2, 0, 1000, 3000));  // wholly visible: stays
    EXPECT_EQ(1, RowToShow(3, 1, 1000, 3000));
    EXPECT_EQ(3, RowToShow(3, 1, 1000, 2999));  // its bottom cut off
    EXPECT_EQ(0, RowToShow(0, 2, 1000, 3000));  // above
    EXPECT_EQ(AdjustTick::DisableOnly, DecideAdjustTick(true, true, false, false));
    EXPECT_EQ(AdjustTick::Wait, DecideAdjustTick(false, true, true, false));
    EXPECT_EQ(AdjustTick::DisableAndClear, DecideAdjustTick(false, true, false, true));
    EXPECT_EQ(AdjustTick::DisableAndClear, DecideAdjustTick(false, false, true, false));
    EXPECT_EQ(AdjustTick::Run, DecideAdjustTick(false, true, false, false));
}

}  // namespace
}  // namespace tabrelle::grid
