/*
 * Checks a toolbar's layout and press rules through its public calls, with no window or real font.
 * A stub text measure makes widths plain arithmetic, and the tests build the same four-button bar
 * afresh, so a change in one cannot reach another. Buttons are counted from 1, and 0 stands for no
 * button.
 */
#include <gtest/gtest.h>

#include "platform/comctl/toolbar_model.h"

namespace {

using comctl::ButtonStyle;
using comctl::ToolbarModel;

ToolbarModel Bar() {
    ToolbarModel t;
    // Six units per character: "Hide Panels" has 11, so its text is 66 wide.
    t.measure = [](const std::string& s) { return static_cast<int>(s.size()) * 6; };
    t.textHeight = 12;
    t.Add("A", ButtonStyle::Default, "a", "tip a");
    t.Add("", ButtonStyle::Placeholder);
    t.Add("D", ButtonStyle::DropDown, "d");
    t.Add("C", ButtonStyle::Check, "c");
    return t;
}

TEST(ToolbarModel, ButtonsShareOneWidthDropDownsAddTheirArrowPlaceholdersAreFixed) {
    ToolbarModel t = Bar();
    EXPECT_EQ(23, t.ButtonWidth());
    EXPECT_EQ(23, t.ButtonHeight());
    EXPECT_EQ(23 + 8 + 23 + 13 + 23, t.TotalWidth());
    // A caption wider than the image widens every button and adds a text line.
    t.Button("c").Caption = "Hide Panels";
    EXPECT_EQ(66 + 7, t.ButtonWidth());
    EXPECT_EQ(23 + 14, t.ButtonHeight());
    EXPECT_EQ(73, t.Width(1));
    EXPECT_EQ(8, t.Width(2));
    EXPECT_EQ(86, t.Width(3));
    // Beside the picture: wider by the picture, no taller.
    t.textRight = true;
    EXPECT_EQ(16 + 4 + 66 + 7, t.ButtonWidth());
    EXPECT_EQ(23, t.ButtonHeight());
    t.Button(1).Visible = false;
    EXPECT_EQ(0, t.Width(1));
}

TEST(ToolbarModel, HitTestFindsTheButtonAndItsArrow) {
    ToolbarModel t = Bar();
    // Starts true so the first row proves that HitTest writes false, not merely leaves the flag
    // alone.
    bool arrow = true;
    // Spans follow from the widths 23, 8, 23 + 13 and 23: the drop-down's face covers 31 to 53,
    // its arrow 54 to 66, and 90 is the first x past the bar.
    const struct {
        int x, index;
        bool arrow;
    } table[] = {{0, 1, false}, {22, 1, false}, {23, 2, false}, {31, 3, false},
                 {53, 3, false}, {54, 3, true}, {66, 3, true}, {67, 4, false}, {90, 0, false}, {-1, 0, false}};
    for (const auto& c : table) {
        EXPECT_EQ(c.index, t.HitTest(c.x, &arrow)) << c.x;
        EXPECT_EQ(c.arrow, arrow) << c.x;
    }
}

TEST(ToolbarModel, PressTogglesCheckButtonsAndRefusesWhatCannotClick) {
    ToolbarModel t = Bar();
    EXPECT_TRUE(t.Press(4));
    EXPECT_EQ(1, t.Button("C").Value);
    EXPECT_TRUE(t.Press(4));
    EXPECT_EQ(0, t.Button("C").Value);
    EXPECT_TRUE(t.Press(1));
    EXPECT_EQ(0, t.Button(1).Value);
    EXPECT_FALSE(t.Press(2));  // placeholder
    t.Button("C").Enabled = false;
    EXPECT_FALSE(t.Press(4));
    EXPECT_EQ(0, t.Button("C").Value);
    EXPECT_FALSE(t.Press(0));
    EXPECT_FALSE(t.Press(5));
    EXPECT_EQ(0, t.IndexOf(""));  // an empty key names no button
    EXPECT_EQ(3, t.IndexOf("d"));
    EXPECT_THROW(t.Button("X"), std::out_of_range);
}

}  // namespace
