// The favourites window's layout for captions in fonts other than the
// design's, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/favorites/fav_layout.h"

using namespace tabrelle;
using namespace tabrelle::favorites;

namespace {

const FavMetrics kMetrics{18, 4, 4, 16, 15, 15};  // caption 270, frame 60 twips

// A font of 100 twips a character and 255 a line; the notice and the box
// need more than their design boxes, as in our fonts.
FavTexts WideFont() {
    FavTexts t;
    t.width = [](const std::string& s) { return 100.0 * s.size(); };
    t.lineHeight = 255;
    t.instruct = "Double-Click to Load URL, Right-Click for Options";
    t.instruct2 = "Hold <Shift> Key down while Double-Clicking to Open URL in New Panel.";
    t.loadingWidth = 3900;
    t.loadingHeight = 255;
    t.checkWidth = 3660;
    t.checkHeight = 330;
    return t;
}

std::string Text(const TwipRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width) + "x" +
           std::to_string(r.Height);
}

bool Overlap(const TwipRect& a, const TwipRect& b) {
    return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
           b.Top < a.Top + a.Height;
}

// Each hint's lines fit its box and say the whole caption.
void ExpectHintFits(const TwipRect& box, const std::vector<std::string>& lines, const std::string& text,
                    const FavTexts& t) {
    SCOPED_TRACE(text);
    EXPECT_LE(WidestLine(lines, t.width), box.Width);
    EXPECT_LE(lines.size() * t.lineHeight, box.Height);
    std::string joined;
    for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, text);
}

}  // namespace

TEST(FitLayout, EveryCaptionFitsAndNothingOverlapsFromTheDesignSizeUp) {
    const FavTexts t = WideFont();
    for (const auto& [clientW, clientH] : std::vector<std::pair<double, double>>{
             {kDesignClientWidth, kDesignClientHeight}, {7000, 6000}, {12000, 9000}, {19000, 14000}}) {
        SCOPED_TRACE(std::to_string(clientW) + "x" + std::to_string(clientH));
        FavControls c;
        FavLines lines;
        ASSERT_TRUE(LayoutFavoritesToFit(c, OuterWidth(clientW, kMetrics), OuterHeight(clientH, kMetrics), kMetrics,
                                         t, lines));
        ExpectHintFits(c.lbInstruct, lines.lbInstruct, t.instruct, t);
        ExpectHintFits(c.lbInstruct2, lines.lbInstruct2, t.instruct2, t);
        EXPECT_GE(c.lbLoading.Width, t.loadingWidth);
        EXPECT_GE(c.ckLeaveOpen.Width, t.checkWidth);
        EXPECT_GE(c.ckLeaveOpen.Height, t.checkHeight);
        const std::vector<std::pair<const char*, TwipRect>> all = {
            {"tvFav", c.tvFav},         {"lbInstruct", c.lbInstruct},   {"lbInstruct2", c.lbInstruct2},
            {"lbLoading", c.lbLoading}, {"ckLeaveOpen", c.ckLeaveOpen}, {"cbHelp", c.cbHelp},
            {"cbClose", c.cbClose}};
        for (std::size_t i = 0; i < all.size(); ++i) {
            const TwipRect& r = all[i].second;
            EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= clientW && r.Top + r.Height <= clientH)
                << all[i].first << " " << Text(r);
            for (std::size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(Overlap(r, all[j].second)) << all[i].first << " " << Text(r) << " / " << all[j].first
                                                        << " " << Text(all[j].second);
        }
        // The buttons stay where the window puts them.
        FavControls plain;
        ASSERT_TRUE(LayoutFavorites(plain, OuterWidth(clientW, kMetrics), OuterHeight(clientH, kMetrics), kMetrics));
        EXPECT_EQ(Text(c.cbClose), Text(plain.cbClose));
        EXPECT_EQ(Text(c.cbHelp), Text(plain.cbHelp));
    }
}

TEST(FitLayout, TheTreeMakesRoomForTheWrappedHints) {
    const FavTexts t = WideFont();
    FavControls c;
    FavLines lines;
    ASSERT_TRUE(LayoutFavoritesToFit(c, OuterWidth(kDesignClientWidth, kMetrics),
                                     OuterHeight(kDesignClientHeight, kMetrics), kMetrics, t, lines));
    // Left of the 3900-twip notice, 2424 twips: three lines, the box below
    // the notice; the tree starts a frame below the taller side.
    EXPECT_EQ(lines.lbInstruct, (std::vector<std::string>{"Double-Click to Load", "URL, Right-Click for", "Options"}));
    EXPECT_EQ(c.lbInstruct.Width, 2052);  // never narrower than designed
    EXPECT_EQ(c.lbInstruct.Height, 3 * 255);
    EXPECT_EQ(c.ckLeaveOpen.Top, 255);
    EXPECT_EQ(c.tvFav.Top, 3 * 255 + 60);
    // The box and the notice end inside the window.
    EXPECT_EQ(c.ckLeaveOpen.Left, kDesignClientWidth - 3660);
    EXPECT_EQ(c.lbLoading.Left, kDesignClientWidth - 3900);
    // Left of the buttons (3966 twips): three lines; the tree ends where
    // they end at the window's bottom.
    EXPECT_EQ(lines.lbInstruct2,
              (std::vector<std::string>{"Hold <Shift> Key down while", "Double-Clicking to Open URL in New", "Panel."}));
    EXPECT_EQ(c.lbInstruct2.Top + c.lbInstruct2.Height, kDesignClientHeight);
    EXPECT_EQ(c.lbInstruct2.Top, c.tvFav.Top + c.tvFav.Height);

    // A wide window: both hints on one line, the tree as high as the box allows.
    ASSERT_TRUE(LayoutFavoritesToFit(c, OuterWidth(12000, kMetrics), OuterHeight(9000, kMetrics), kMetrics, t, lines));
    EXPECT_EQ(lines.lbInstruct.size(), 1u);
    EXPECT_EQ(lines.lbInstruct2.size(), 1u);
    EXPECT_EQ(c.lbInstruct.Height, 372);
    EXPECT_EQ(c.tvFav.Top, 255 + 330 + 60);
    EXPECT_EQ(c.lbInstruct2.Height, 372);
    // Back to the design size: the same as the first time.
    FavControls again;
    ASSERT_TRUE(LayoutFavoritesToFit(c, OuterWidth(kDesignClientWidth, kMetrics),
                                     OuterHeight(kDesignClientHeight, kMetrics), kMetrics, t, lines));
    FavLines l2;
    ASSERT_TRUE(LayoutFavoritesToFit(again, OuterWidth(kDesignClientWidth, kMetrics),
                                     OuterHeight(kDesignClientHeight, kMetrics), kMetrics, t, l2));
    for (auto [a, b] : {std::pair{c.tvFav, again.tvFav}, {c.lbInstruct, again.lbInstruct},
                        {c.lbInstruct2, again.lbInstruct2}, {c.ckLeaveOpen, again.ckLeaveOpen},
                        {c.lbLoading, again.lbLoading}})
        EXPECT_EQ(Text(a), Text(b));
}

TEST(FitLayout, NarrowOrLowWindowsFollowTheWindowRules) {
    const FavTexts t = WideFont();
    // Narrower than the hint and the box: the hint keeps its design width
    // (wrapping more) and the box sits right of it, one frame on.
    FavControls n;
    FavLines lines;
    ASSERT_TRUE(LayoutFavoritesToFit(n, 4000, OuterHeight(kDesignClientHeight, kMetrics), kMetrics, t, lines));
    EXPECT_EQ(n.lbInstruct.Width, 2052);
    EXPECT_EQ(n.ckLeaveOpen.Left, 2052 + 60);
    EXPECT_EQ(n.lbLoading.Left, 2052 + 60);
    EXPECT_LE(WidestLine(lines.lbInstruct, t.width), 2052);
    EXPECT_EQ(n.tvFav.Top, lines.lbInstruct.size() * 255 + 60);
    // A word wider than the design width widens the hint to it.
    FavTexts longWord = t;
    longWord.instruct = "Double-Click-to-Load-URL now";
    ASSERT_TRUE(LayoutFavoritesToFit(n, 4000, OuterHeight(kDesignClientHeight, kMetrics), kMetrics, longWord, lines));
    EXPECT_EQ(lines.lbInstruct, (std::vector<std::string>{"Double-Click-to-Load-URL", "now"}));
    EXPECT_EQ(n.lbInstruct.Width, 2400);
    EXPECT_EQ(n.ckLeaveOpen.Left, 2400 + 60);

    // Too low for the tree or for the hint below it: the pass stops.
    FavControls low;
    EXPECT_FALSE(LayoutFavoritesToFit(low, OuterWidth(kDesignClientWidth, kMetrics), 1000, kMetrics, t, lines));
    EXPECT_FALSE(LayoutFavoritesToFit(low, OuterWidth(kDesignClientWidth, kMetrics),
                                      OuterHeight(1400, kMetrics), kMetrics, t, lines));
}
