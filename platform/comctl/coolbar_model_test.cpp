#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comctl/coolbar_model.h"

namespace {

using comctl::CoolBarModel;

// Four bands; widths are whole units, no header or padding.
CoolBarModel Four() {
    CoolBarModel m;
    for (const char* k : {"A", "B", "C", "D"}) {
        auto& b = m.Add(k);
        b.MinWidth = 100;
        b.Width = 150;
        b.MinHeight = 20;
    }
    return m;
}

// The keys of each row, rows split by '|'.
std::string Rows(CoolBarModel& m) {
    std::string out;
    int row = -1;
    for (const auto& r : m.Rects()) {
        if (r.row != row && row >= 0) out += '|';
        row = r.row;
        out += m.Band(r.position).Key;
    }
    return out;
}

TEST(CoolBarModel, RowsFollowNewRowMinimumsAndVisibility) {
    struct Case {
        const char* name;
        double width;
        void (*setup)(CoolBarModel&);
        const char* rows;
    } table[] = {
        {"all fit", 1000, [](CoolBarModel&) {}, "ABCD"},
        {"wrap where a minimum no longer fits", 350, [](CoolBarModel&) {}, "ABC|D"},
        {"one per row when only one fits", 150, [](CoolBarModel&) {}, "A|B|C|D"},
        {"new row", 1000, [](CoolBarModel& m) { m.Band("C").NewRow = true; }, "AB|CD"},
        {"new row on the first band changes nothing", 1000, [](CoolBarModel& m) { m.Band("A").NewRow = true; },
         "ABCD"},
        {"hidden bands take nothing", 1000,
         [](CoolBarModel& m) {
             m.Band("B").Visible = false;
             m.Band("D").Visible = false;
         },
         "AC"},
        {"a hidden band's new row is not inherited", 1000,
         [](CoolBarModel& m) {
             m.Band("C").Visible = false;
             m.Band("C").NewRow = true;
         },
         "ABD"},
        {"a band as wide as the bar takes a row alone", 1000,
         [](CoolBarModel& m) {
             m.Band("B").MinWidth = 1000;
             m.Band("B").Style = 1;
         },
         "A|B|CD"},
    };
    for (const auto& c : table) {
        CoolBarModel m = Four();
        c.setup(m);
        m.Refresh(c.width);
        EXPECT_EQ(c.rows, Rows(m)) << c.name;
    }
}

TEST(CoolBarModel, WidthsNeverUnderMinimumAndTheLastBandTakesTheRest) {
    CoolBarModel m = Four();
    m.Band("A").Width = 40;   // under its minimum
    m.Band("B").Width = 260;
    m.Refresh(700);
    ASSERT_EQ("ABCD", Rows(m));
    EXPECT_EQ(100, m.RectOf("A")->width);
    EXPECT_EQ(100, m.RectOf("B")->left);
    EXPECT_EQ(260, m.RectOf("B")->width);
    EXPECT_EQ(360, m.RectOf("C")->left);
    EXPECT_EQ(700 - 510, m.RectOf("D")->width);  // the rest, above its 150

    // Wished widths too wide for the row give back from the right.
    m.Band("C").Width = 300;
    m.Refresh(350);
    ASSERT_EQ("ABC|D", Rows(m));
    EXPECT_EQ(100, m.RectOf("A")->width);
    EXPECT_EQ(150, m.RectOf("B")->width);
    EXPECT_EQ(100, m.RectOf("C")->width);
    EXPECT_EQ(350, m.RectOf("D")->width);
    m.Band("D").Visible = false;
    m.Refresh(350);
    EXPECT_EQ(nullptr, m.RectOf("D"));
}

TEST(CoolBarModel, HeightFollowsTheTallestBandPerRowAndIsReportedOnlyOnChange) {
    CoolBarModel m = Four();
    m.rowGap = 4;
    m.bandPadding = 2;
    m.Band("B").MinHeight = 30;
    std::vector<double> reported;
    m.HeightChanged = [&](double h) { reported.push_back(h); };
    m.Refresh(1000);
    EXPECT_EQ(34, m.Height());
    m.Refresh(1000);
    m.Refresh(900);  // same rows, same height
    m.Band("C").NewRow = true;
    m.Refresh(900);
    EXPECT_EQ(34 + 4 + 24, m.Height());
    EXPECT_EQ(0, m.RectOf("C")->left);
    EXPECT_EQ(38, m.RectOf("C")->top);
    m.Band("C").Visible = false;
    m.Band("D").Visible = false;
    m.Refresh(900);
    EXPECT_EQ((std::vector<double>{62, 34}), reported);
}

TEST(CoolBarModel, BandsByKeyOrPositionAndUnknownOnesAreErrors) {
    CoolBarModel m = Four();
    EXPECT_EQ(4, m.Count());
    EXPECT_EQ(3, m.Position("c"));
    EXPECT_EQ("B", m.Band(2).Key);
    EXPECT_THROW(m.Band("nope"), std::out_of_range);
    EXPECT_THROW(m.Band(0), std::out_of_range);
    EXPECT_THROW(m.Band(5), std::out_of_range);
}

TEST(CoolBarModel, DragsResizeAgainstTheLeftNeighbourAndMoveRows) {
    CoolBarModel m = Four();
    m.Refresh(600);
    // Right: A grows, B gives up to its minimum and not past it.
    EXPECT_TRUE(m.DragTo("B", 180));
    EXPECT_EQ(180, m.RectOf("A")->width);
    EXPECT_TRUE(m.DragTo("B", 500));
    EXPECT_EQ(200, m.RectOf("A")->width);
    EXPECT_EQ(100, m.RectOf("B")->width);
    // Left: A down to its minimum.
    EXPECT_TRUE(m.DragTo("B", 10));
    EXPECT_EQ(100, m.RectOf("A")->width);
    EXPECT_EQ(200, m.RectOf("B")->width);
    // The first band has no left neighbour; a fixed band does not move.
    EXPECT_FALSE(m.DragTo("A", 50));
    m.Band("C").Style = 1;
    EXPECT_FALSE(m.DragTo("C", 50));
    EXPECT_FALSE(m.MoveRow("C", 1));
    m.Band("C").Style = 0;

    // Down from inside a row: the band gets a row of its own.
    EXPECT_TRUE(m.MoveRow("B", +1));
    EXPECT_EQ("A|B|CD", Rows(m));
    EXPECT_TRUE(m.Band("B").NewRow);
    EXPECT_TRUE(m.Band("C").NewRow);
    // Up again: it joins the row above, the band after it keeps its row.
    EXPECT_TRUE(m.MoveRow("B", -1));
    EXPECT_EQ("AB|CD", Rows(m));
    EXPECT_FALSE(m.Band("B").NewRow);
    EXPECT_TRUE(m.MoveRow("C", +1));
    EXPECT_EQ("AB|C|D", Rows(m));
    // Alone in a row, down: it joins the front of the next row.
    EXPECT_TRUE(m.MoveRow("C", +1));
    EXPECT_EQ("AB|CD", Rows(m));
    EXPECT_FALSE(m.Band("D").NewRow);
    EXPECT_TRUE(m.MoveRow("C", -1));
    EXPECT_EQ("ABC|D", Rows(m));
    // The first row cannot go up; the middle of a row cannot go up.
    EXPECT_FALSE(m.MoveRow("A", -1));
    EXPECT_FALSE(m.MoveRow("B", -1));
}

}  // namespace
