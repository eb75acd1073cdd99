/*
 * Pins the exact results of the viewer's rules: the version boundaries, every separator in the
 * list texts, the layout arithmetic with its rounding, the find keys and the failure text. Each
 * test calls the functions directly with literal values and shares nothing with the others, so
 * they can run in any order.
 */
#include "app/dialogs/sourceview/viewsource_rules.h"

#include <gtest/gtest.h>

namespace tabrelle::sourceview {
namespace {

TEST(ViewSourceRules, VersionsDecideHowThePageIsRead) {
    EXPECT_EQ(VersionKind(5, 0), BrowserVersion::V50);
    EXPECT_EQ(VersionKind(5, 1), BrowserVersion::V50);
    // 49, 50 and 51 sit on both sides of the two limits: a slip from < to <= would turn 5.50 into
    // V50.
    EXPECT_EQ(VersionKind(5, 49), BrowserVersion::V50);
    EXPECT_EQ(VersionKind(5, 50), BrowserVersion::V550);
    EXPECT_EQ(VersionKind(5, 51), BrowserVersion::Other);
    EXPECT_EQ(VersionKind(6, 0), BrowserVersion::Other);
    EXPECT_EQ(VersionKind(11, 0), BrowserVersion::Other);
}

TEST(ViewSourceRules, ListEntriesAsTheyAreWritten) {
    EXPECT_EQ(DocumentEntryText("page.html", "A page", "http://h/page.html"), "page.html: A page | http://h/page.html");
    // Unlike the directly read frames below, this form keeps its separators when all parts are
    // empty.
    EXPECT_EQ(DocumentEntryText("", "", ""), ":  | ");
    // Frames read directly: the parts run together, an empty one is left out.
    EXPECT_EQ(FrameEntryText(0, "left.html", "Left", "http://h/left.html"), "Frame 1: left.htmlLefthttp://h/left.html");
    EXPECT_EQ(FrameEntryText(9, "x.html", "", "http://h/x.html"), "Frame 10: x.htmlhttp://h/x.html");
    EXPECT_EQ(FrameEntryText(1, "", "", ""), "Frame 2: ");
    // Document sinks at 5.0.
    EXPECT_EQ(SinkEntryText(0, "FRAMESET", "top.html", "http://h/top.html"), "Frame 1: FRAMESET  top.html | http://h/top.html");
    // Four spaces come before the bar: one after the colon, two after the empty frame name and one
    // from " | ".
    EXPECT_EQ(SinkEntryText(2, "", "", ""), "Frame 3:    | ");
}

TEST(ViewSourceRules, LayoutKeepsTheOptionsTopRightAndTheTextBelow) {
    // 96 DPI: 15 twips a pixel; caption 23, frame 4, menu 20 pixels.
    ViewSourceMetrics m{23 * 15, 4 * 15, 4 * 15, 20 * 15};
    ViewSourceLayout l = LayoutViewSource(7848, 5424, 1452, 732, m);
    EXPECT_EQ(l.frame1Left, 7848 - 1452 - 60);
    EXPECT_EQ(l.cbFrameWidth, 7848 - 1452 - 120);
    EXPECT_EQ(l.textLeft, 0);
    EXPECT_EQ(l.textTop, 732 + 120);
    EXPECT_EQ(l.textWidth, 7848 - 120);
    // Comes to 3807 twips. With textTop at 852 the text ends at 4659, leaving 765 for caption,
    // menu and two borders (345 + 300 + 120).
    EXPECT_EQ(l.textHeight, 5424 - 732 - 345 - 300 - 240);
    EXPECT_TRUE(l.sizeText);
    // Halves go to even.
    ViewSourceMetrics half{0, 0.25, 0.25, 0};
    EXPECT_EQ(LayoutViewSource(100, 100, 10, 10, half).frame1Left, 90);   // 89.75 -> 90
    // This exact half tells the rounding modes apart: rounding away from zero would give 101. The
    // next one gives 102 either way.
    EXPECT_EQ(LayoutViewSource(100.5, 100, 10, 10, ViewSourceMetrics{}).textWidth, 100);  // 100.5 -> 100
    EXPECT_EQ(LayoutViewSource(101.5, 100, 10, 10, ViewSourceMetrics{}).textWidth, 102);  // 101.5 -> 102
    // Smaller than its fixed parts: the text box is left alone.
    ViewSourceLayout tiny = LayoutViewSource(1000, 900, 1452, 732, m);
    // The height alone clears the flag here: 900 - 732 - 345 - 300 - 240 is -717, while the width
    // is still 880.
    EXPECT_FALSE(tiny.sizeText);
    // 1000 - 1452 - 120 is -572 before the clamp.
    EXPECT_EQ(tiny.cbFrameWidth, 0);
}

TEST(ViewSourceRules, FindDialogKeysActOnlyWithAlt) {
    EXPECT_EQ(FindDialogKey('N', true), FindKey::FocusText);
    EXPECT_EQ(FindDialogKey('C', true), FindKey::CheckMatchCase);
    EXPECT_EQ(FindDialogKey('W', true), FindKey::CheckWholeWord);
    EXPECT_EQ(FindDialogKey('F', true), FindKey::Ok);
    EXPECT_EQ(FindDialogKey('X', true), FindKey::None);
    // The int casts give the list one element type, which the loop needs because 13 is an int.
    // Streaming k names the failing key code.
    for (int k : {int('N'), int('C'), int('W'), int('F'), 13}) EXPECT_EQ(FindDialogKey(k, false), FindKey::None) << k;
}

TEST(ViewSourceRules, RawSourceFailureText) {
    EXPECT_EQ(RawHtmlErrorText(91, "Object variable or With block variable not set", 1015),
              "Error in GetRawHTMLFromDoc Module:\r\nError Number:91\r\nObject variable or With block variable not "
              "set\r\nDebug code = 1015");
}

}  // namespace
}  // namespace tabrelle::sourceview
