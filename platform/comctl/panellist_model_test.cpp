// The panel list's rows and scrolling without a window.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/comctl/panellist_model.h"

namespace comctl {
namespace {

// Builds the model through its public calls. AddRow gives the default height first, so
// SetRowHeight then addresses the row just added.
PanelListModel Rows(std::initializer_list<double> heights, double listHeight) {
    PanelListModel m;
    for (double h : heights) {
        m.AddRow();
        m.SetRowHeight(m.Rows() - 1, h);
    }
    m.Height = listHeight;
    return m;
}

TEST(PanelListModel, TopRowRunsToTheFirstRowFromWhichTheRestFits) {
    struct Case {
        std::initializer_list<double> heights;
        double listHeight;
        int maxTop;
    };
    // The heights 100 and 300 in 350 show the count running from the bottom: 300 fits, 400 does
    // not, so row 1 is the limit. The pair 400 and 399 pins that an exact fit counts as fitting.
    for (const Case& c : {Case{{100, 100, 100, 100}, 250, 2},  // rows 2 and 3 fit
                          Case{{100, 100, 100, 100}, 400, 0},  // everything fits
                          Case{{100, 100, 100, 100}, 399, 1},
                          Case{{100, 100, 100, 100}, 50, 3},   // not even the last fits: it still shows
                          Case{{100, 300}, 350, 1},
                          Case{{}, 100, 0}}) {
        PanelListModel m = Rows(c.heights, c.listHeight);
        EXPECT_EQ(c.maxTop, m.MaxTopRow()) << c.listHeight;
        m.SetTopRow(99);
        EXPECT_EQ(c.maxTop, m.TopRow());
        m.SetTopRow(-3);
        EXPECT_EQ(0, m.TopRow());
    }
}

TEST(PanelListModel, ScrollingByWholeRowsAndTheRowUnderAPoint) {
    // Two rows of 100 fit in 250, so the top row can go up to 3.
    PanelListModel m = Rows({100, 100, 100, 100, 100}, 250);
    EXPECT_TRUE(m.ScrollRows(1));
    EXPECT_EQ(1, m.TopRow());
    EXPECT_EQ(1, m.RowAt(0));
    // From row 1 on, row 1 covers 0 to 100 and row 2 covers 100 to 200.
    EXPECT_EQ(2, m.RowAt(150));
    EXPECT_EQ(0, m.RowTop(1));
    EXPECT_EQ(-100, m.RowTop(0));
    // 1 + 5 is clamped to 3, which still counts as a change; the next step has nowhere to go and
    // returns false.
    EXPECT_TRUE(m.ScrollRows(5));
    EXPECT_EQ(3, m.TopRow());
    EXPECT_FALSE(m.ScrollRows(1));
    EXPECT_EQ(-1, m.RowAt(250));  // past the last row
    EXPECT_EQ(-1, m.RowAt(-1));
    EXPECT_EQ(500, m.ContentHeight());
}

TEST(PanelListModel, RemovingRowsKeepsCurrentAndTopRowValid) {
    PanelListModel m = Rows({100, 100, 100, 100}, 150);
    m.SetCurrentCell(3, 0);
    m.SetTopRow(3);
    // Three rows remain and one fits in 150, so both indexes drop from 3 to 2.
    m.RemoveRow(3);
    EXPECT_EQ(2, m.CurrentRow());
    EXPECT_EQ(2, m.TopRow());
    m.RemoveRow(0);
    m.RemoveRow(0);
    EXPECT_EQ(0, m.TopRow());
    EXPECT_THROW(m.RemoveRow(5), std::out_of_range);
    EXPECT_THROW(m.SetCurrentCell(1, 0), std::out_of_range);
    EXPECT_THROW(m.SetCurrentCell(0, 1), std::out_of_range);
    m.SetRowHeight(0, -40);
    EXPECT_EQ(0, m.RowHeight(0));
}

}  // namespace
}  // namespace comctl
