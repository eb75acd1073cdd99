// The main window's geometry, the splitter and the status bar's arithmetic
// without a window: fixed metrics, 15 twips per pixel.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app/foundation/programstate.h"
#include "app/mainwindow/cSplitRVX.h"
#include "app/mainwindow/layout_rules.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {
namespace {

// The expected numbers below rest on these header defaults; changing a default shifts them.
LayoutMetrics M() { return LayoutMetrics{}; }  // 15 tw/px, caption 23, menu 20, frame 4, border 1

// The fields not set here keep their defaults, among them a status bar of 300, a left box at 0 and
// a visible column. Each test changes just what it is about.
MainLayoutInput Window() {
    MainLayoutInput in;
    in.formWidth = 12000;
    in.formHeight = 9000;
    in.coolBarHeight = 900;
    in.vsBarLeft = 1500;
    in.vsBarWidth = 60;
    return in;
}

TEST(LayoutMainWindow, RegionsBetweenCoolBarAndStatusBar) {
    struct Case {
        const char* name;
        double vsBarLeft, formHeight;
        bool visible, loading, minimised;
        TwipsRect left, right;
        double height;
    };
    // height = 9000 - menu 300 - cool bar 900 - status 300 - caption 345 - 3 x 60
    const Case cases[] = {
        {"shown", 1500, 9000, true, false, false, {0, 960, 1500, 6975}, {1560, 960, 10320, 6975}, 6975},
        {"hidden: pane from x = 0", 1500, 9000, false, false, false, {}, {0, 960, 11880, 6975}, 6975},
        {"loading uses the column branch", 1500, 9000, false, true, false, {0, 960, 1500, 6975},
         {1560, 960, 10320, 6975}, 6975},
        {"bar at the column's left: a quarter", 0, 9000, true, false, false, {0, 960, 3000, 6975},
         {60, 960, 8820, 6975}, 6975},
        {"bar past the right: pane three quarters", 12000, 9000, true, false, false, {0, 960, 12000, 6975},
         {12060, 960, 9000, 6975}, 6975},
        {"tiny window: no negative height", 1500, 1000, true, false, false, {0, 960, 1500, 0},
         {1560, 960, 10320, 0}, 0},
    };
    // The top stays 960 (900 + 60) throughout, since it does not depend on the form's height. The
    // tiny window comes to 1000 - 300 - 900 - 300 - 345 - 180 = -1025, which is held at 0.
    for (const Case& c : cases) {
        MainLayoutInput in = Window();
        in.vsBarLeft = c.vsBarLeft;
        in.formHeight = c.formHeight;
        in.columnVisible = c.visible;
        in.formLoading = c.loading;
        const MainLayout l = LayoutMainWindowRects(in, M());
        EXPECT_TRUE(l.placed) << c.name;
        EXPECT_EQ(c.visible || c.loading, l.column) << c.name;
        // The hidden case gives an empty left rectangle in the table; it is not compared, because
        // the column branch does not run there.
        if (l.column) {
            EXPECT_EQ(c.left, l.leftBox) << c.name;
            EXPECT_EQ((TwipsRect{c.vsBarLeft, 960, 60, c.height}), l.vsBar) << c.name;
        }
        EXPECT_EQ(c.right, l.rightBox) << c.name;
    }
    MainLayoutInput in = Window();
    in.minimised = true;
    EXPECT_FALSE(LayoutMainWindowRects(in, M()).placed);
}

TEST(PaneLayout, LeftBoxOneRowAtTheThresholdAndTwoBelowIt) {
    // With a border of 15, the button is 780 + 45 = 825 wide and 195 + 15 = 210 high. In one row
    // the check box is 405 - 60 = 345 high, and the button starts at 30 + 900 + 60 = 990.
    LeftBoxInput in;
    in.boxHeight = 6000;
    in.captionWidth = 780;
    in.captionHeight = 195;
    in.checkWidth = 900;
    in.rightBandMinHeight = 420;
    in.rightFrameHeight = 405;
    in.boxWidth = 1905;  // 825 + 900 + 3 x 60
    LeftBoxLayout l = LayoutLeftBox(in, M());
    EXPECT_TRUE(l.oneRow);
    EXPECT_EQ(1905, l.threshold);
    EXPECT_EQ((TwipsRect{-15, -15, 1905, 420}), l.coolBar);
    EXPECT_EQ(405, l.frameHeight);
    EXPECT_EQ((TwipsRect{30, 30, 900, 345}), l.check);
    EXPECT_EQ((TwipsRect{990, 15, 825, 210}), l.button);
    EXPECT_EQ(6000 - 420 + 15, l.gridHeight);

    // One pixel, 15 twips, below the threshold is enough to put the button on a second row.
    in.boxWidth = 1890;
    l = LayoutLeftBox(in, M());
    EXPECT_FALSE(l.oneRow);
    EXPECT_EQ((TwipsRect{30, 420, 825, 210}), l.button);
    EXPECT_EQ(660, l.frameHeight);  // 420 + 30 + 210
    EXPECT_EQ(660, l.bandMinHeight);
    EXPECT_EQ(660, l.coolBar.height);
    EXPECT_EQ(6000 - 660 + 15, l.gridHeight);
}

TEST(PaneLayout, RightBoxStripAndCaptionWidths) {
    RightBoxInput in;
    in.boxWidth = 9000;
    in.closeWidth = 300;
    in.closeHeight = 300;
    in.frameWidth = 8800;
    // Odd left and width values make it visible later whether a caption was moved or kept. The
    // zero tops and heights must be overwritten in each case.
    in.caption1 = {111, 0, 222, 0};
    in.caption2 = {333, 0, 444, 0};

    in.caption1Visible = true;
    in.caption1Pixels = 100;
    RightBoxLayout l = LayoutRightBox(in, M());
    // The close button's left is 9000 - 300 - 60 - 30 = 8610: the box less the button, a frame,
    // and one pixel plus a border.
    EXPECT_EQ((TwipsRect{8610, 15, 300, 300}), l.close);
    EXPECT_EQ(315, l.frameHeight);
    EXPECT_EQ(330, l.bandMinHeight);
    EXPECT_EQ((TwipsRect{15, 15, 1500, 315}), l.caption1);
    // Caption 2 starts where caption 1 ends, at 15 + 1500, and gets 8800 - 15 - 1500 - 15 = 7270.
    EXPECT_EQ((TwipsRect{1515, 15, 7270, 315}), l.caption2);

    in.caption1Pixels.reset();  // visible, empty caption: widths kept
    l = LayoutRightBox(in, M());
    EXPECT_EQ((TwipsRect{111, 15, 222, 315}), l.caption1);
    EXPECT_EQ((TwipsRect{333, 15, 444, 315}), l.caption2);

    in.caption1Visible = false;
    l = LayoutRightBox(in, M());
    // A hidden caption 1 still gets a quarter of the strip: (8800 - 15) / 4 = 2196.25, rounded to
    // 2196.
    EXPECT_EQ((TwipsRect{15, 15, 2196, 315}), l.caption1);
    EXPECT_EQ((TwipsRect{2211, 15, 6574, 315}), l.caption2);

    in.caption1Visible = true;  // a caption wider than the strip leaves caption 2 alone
    // 700 pixels are 10500 twips, more than the strip's 8800, so no width is left to hand to
    // caption 2.
    in.caption1Pixels = 700;
    l = LayoutRightBox(in, M());
    EXPECT_EQ(444, l.caption2.width);
}

TEST(PaneLayout, BrowserRectangleAndPanelResolution) {
    EXPECT_EQ((TwipsRect{0, 300, 8940, 5640}), BrowserRect(9000, 6000, 330, M()));
    // A pane smaller than its margins: 30 - 60 and 100 - 330 - 30 are both negative and become 0,
    // while the top is still 300.
    EXPECT_EQ((TwipsRect{0, 300, 0, 0}), BrowserRect(30, 100, 330, M()));
    // The last row shows that ubound itself is a valid panel, so 3 stays 3 even though the active
    // panel is 0.
    struct {
        std::int16_t panel, active, ubound, want;
    } cases[] = {{-1, 2, 3, 2}, {5, 2, 3, 2}, {5, 4, 3, 0}, {1, 2, 3, 1}, {3, 0, 3, 3}};
    for (auto c : cases) EXPECT_EQ(c.want, ResolveBrowserPanel(c.panel, c.active, c.ubound)) << c.panel;
}

TEST(ColumnWidth, StoredTextDefaultAndLimit) {
    struct {
        const char* text;
        std::int16_t stored;
        std::int16_t width;  // with a pane 8000 wide
    } cases[] = {
        {"0", 0, 1000},     {"", 0, 1000},        {"abc", 0, 1000}, {"99999", 0, 1000},
        {" 2000 ", 2000, 2000}, {"-5", -5, 690}, {"12.5", 0, 1000},
    };
    // Text that does not parse ends as 0 and so takes the default of 8000 / 8 = 1000. The -5 does
    // parse, so it skips that default and is raised to 690.
    for (auto c : cases) {
        EXPECT_EQ(c.stored, StoredColumnWidth(c.text)) << c.text;
        EXPECT_EQ(c.width, DefaultColumnWidth(StoredColumnWidth(c.text), 8000, M())) << c.text;
    }
    // An eighth of a narrow pane is below 46 pixels.
    EXPECT_EQ(690, DefaultColumnWidth(0, 4000, M()));
    // A quarter of the window less two frames.
    EXPECT_EQ(2880, LimitColumnWidth(5000, 12000, M()));
    // A width below the limit comes back as it was.
    EXPECT_EQ(2000, LimitColumnWidth(2000, 12000, M()));
    // The borders are in pixels: 900 / 15 + 4 = 64, 300 / 15 = 20 and 0.75 x 12000 / 15 = 600.
    const SplitterBorders b = SplitterBordersFor(900, 300, 12000, M());
    EXPECT_EQ(64, b.top);
    EXPECT_EQ(20, b.bottom);
    EXPECT_EQ(600, b.right);
}

// ---- the splitter on a recording screen ----

class FakeScreen : public ISplitScreen {
public:
    std::int32_t cx = 0, cy = 0;
    bool captured = false, failCursor = false;
    int focus = 0;
    std::string className = "wxFrame";
    // Inverting the same rectangle twice restores its pixels, so an odd count means a line was
    // left on the screen.
    std::map<std::tuple<int, int, int, int>, int> inverted;  // times each rectangle was drawn
    void Capture(std::uintptr_t) override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    ScreenRect WindowRect(std::uintptr_t) override { return {96, 4, 904, 654}; }
    // The client area starts at (100, 50), the same offset that ScreenToClient subtracts; the two
    // must be changed together.
    ScreenRect ClientRectOnScreen(std::uintptr_t) override { return {100, 50, 900, 650}; }
    std::string ClassName(std::uintptr_t) override { return className; }
    void CursorPos(std::int32_t& x, std::int32_t& y) override {
        // Lets a test make a drag fail partway, at the point where the cursor is read.
        if (failCursor) throw VbError(5, "", "cursor");
        x = cx, y = cy;
    }
    void InvertRect(const ScreenRect& r) override { ++inverted[{r.left, r.top, r.right, r.bottom}]; }
    void ScreenToClient(std::uintptr_t, std::int32_t& x, std::int32_t& y) override { x -= 100, y -= 50; }
    void FocusActiveBrowser() override { ++focus; }
    double TwipsPerPixelX() override { return 15; }
    double TwipsPerPixelY() override { return 15; }
    // The 23 and 20 come back in the expected top of the frame area in the orientation test.
    int Metric(int sm) override { return sm == 4 ? 23 : sm == 15 ? 20 : 1; }
    bool ScreenRestored() const {
        for (auto& [r, n] : inverted)
            if (n % 2) return false;
        return true;
    }
};

struct FakeBar : ISplitObject {
    // Starting at -1 tells a bar that was never moved from one moved to 0. The pointer and style
    // also start at values other than the 9 and 0 expected after setup.
    double left = -1, top = -1;
    int pointer = 0, style = 1;
    void SetLeft(double t) override { left = t; }
    void SetTop(double t) override { top = t; }
    void SetBorderStyle(int s) override { style = s; }
    void SetMousePointer(int p) override { pointer = p; }
};

struct Splitter : ::testing::Test {
    // screen must be declared before split, which is constructed from it; members are built in
    // this order and destroyed in reverse.
    FakeScreen screen;
    FakeBar bar;
    cSplitRVX split{screen};
    void SetUp() override {
        split.SetSplitObject(&bar);
        // Borders 1 to 4 are left, top, right and bottom, in pixels. With the client area they
        // allow x from 100 + 48 = 148 to 900 - 600 = 300, and y from 50 + 70 = 120 to 650 - 20 =
        // 630.
        split.SetBorder(1, 48);
        split.SetBorder(2, 70);
        split.SetBorder(3, 600);
        split.SetBorder(4, 20);
    }
};

TEST_F(Splitter, LineAndReleaseInsideAndPastEitherLimit) {
    EXPECT_EQ(0, bar.style);
    EXPECT_EQ(9, bar.pointer);
    // The bar lands two pixels left of the position used, in client twips: (200 - 100 - 2) x 15 =
    // 98 x 15, and at the lower limit (148 - 100 - 2) x 15 = 46 x 15. A line held at a limit is
    // expected to be five pixels wide instead of four.
    struct {
        std::int32_t x;
        ScreenRect line;
        double left;
    } cases[] = {
        {200, {198, 120, 202, 630}, 98 * 15},  // inside
        {100, {146, 120, 151, 630}, 46 * 15},  // below min = 100 + 48
        {500, {298, 120, 303, 630}, 198 * 15},  // above max = 900 - 600
    };
    for (auto c : cases) {
        // The counts start afresh for each case, so a line left over from one cannot be cancelled
        // out by the next.
        screen.inverted.clear();
        screen.cx = 400, screen.cy = 300;
        split.SplitterMouseDown(1, 0, 0);
        EXPECT_TRUE(screen.captured);
        screen.cx = c.x;
        split.SplitterFormMouseMove(0, 0);
        EXPECT_EQ(c.line, split.LastLine()) << c.x;
        EXPECT_TRUE(split.SplitterFormMouseUp(0, 0)) << c.x;
        EXPECT_EQ(c.left, bar.left) << c.x;
        EXPECT_FALSE(screen.captured);
        // Covers the line drawn on the press as well as those drawn while moving: each must have
        // been inverted an even number of times.
        EXPECT_TRUE(screen.ScreenRestored()) << c.x;
    }
}

TEST_F(Splitter, ReleaseWithoutDragOnlyFocusesAndCancelMovesNothing) {
    EXPECT_FALSE(split.SplitterFormMouseUp(0, 0));
    EXPECT_EQ(1, screen.focus);
    EXPECT_EQ(-1, bar.left);

    screen.cx = 300;
    split.SplitterMouseDown(1, 0, 0);
    // Cancelling has to erase the line and release the capture by itself, and the mouse-up that
    // follows must not count as the end of a drag.
    split.CancelDrag();
    EXPECT_FALSE(screen.captured);
    EXPECT_TRUE(screen.ScreenRestored());
    EXPECT_FALSE(split.SplitterFormMouseUp(0, 0));
    EXPECT_EQ(-1, bar.left);
}

TEST_F(Splitter, BordersOrientationAndFrameArea) {
    Flags.AppClosing = true;  // no dialog in a window-free test
    // Border numbers run from 1 to 4, so 0 and 5 are the nearest values outside.
    EXPECT_THROW(split.SetBorder(0, 1), VbError);
    EXPECT_THROW(split.Border(5), VbError);
    // Changing the orientation replaces the borders from SetUp with 0, 64, 0, 64, so the rest of
    // this test does not work with 48, 70, 600 and 20.
    split.SetOrientation(2);
    EXPECT_EQ(7, bar.pointer);
    EXPECT_EQ(0, split.Border(1));
    EXPECT_EQ(64, split.Border(2));
    EXPECT_EQ(0, split.Border(3));
    EXPECT_EQ(64, split.Border(4));

    // For this class name the area comes from the window rectangle, not the client one: one pixel
    // in at the left, right and bottom, and 50 at the top.
    screen.className = "ThunderMDIForm";
    screen.cy = 300;
    split.SplitterMouseDown(1, 0, 0);
    EXPECT_EQ((ScreenRect{97, 4 + 3 + 23 + 20, 903, 653}), split.Area());
    // Horizontal bar: the line follows y.
    EXPECT_EQ((ScreenRect{97, 298, 903, 302}), split.LastLine());
    EXPECT_TRUE(split.SplitterFormMouseUp(0, 0));
    // Vertical counterpart of the earlier cases: 300 - 50 - 2 = 248 pixels.
    EXPECT_EQ(248 * 15, bar.top);

    // A failure after the capture gives it back and reports.
    screen.failCursor = true;
    // Emptied first so that the search below cannot match a message from an earlier step.
    LastErrorMessage.clear();
    split.SplitterMouseDown(1, 0, 0);
    EXPECT_FALSE(screen.captured);
    EXPECT_FALSE(split.Dragging());
    EXPECT_NE(std::string::npos, LastErrorMessage.find("Error: SplitRVX Class, SplitterMouseDown Module\r\nError #: 5"))
        << LastErrorMessage;
    // The flag is global, so it is put back for the tests that run after this one.
    Flags.AppClosing = false;
}

// ---- status bar ----

TEST(StatusBarLayout, PanelWidthsAndTheNarrowWindow) {
    StatusPanelWidths p;
    // Set before the layout call, which passes the current visibility on to FitStatusPanelWidth
    // and counts panel 2 only when it is visible.
    p.progressVisible = true;
    LayoutStatusPanelWidths(12000, 240, p, M());
    // Panel 1 uses panel 2's width from before: 12000 - 1440 - 4050.
    EXPECT_EQ(6510, p.w[0]);
    EXPECT_EQ(2400, p.w[1]);
    EXPECT_EQ(750, p.w[2]);
    EXPECT_EQ(285, p.w[3]);
    EXPECT_EQ(285, p.min[3]);
    EXPECT_EQ(465, p.w[4]);
    EXPECT_EQ(12000 - (6510 + 2400 + 750 + 285 + 465) - 90, p.w[5]);
    EXPECT_EQ(6510 + 2400 + 750, StatusPanelLeft(p, 4));

    // The width is only returned, so p.w[0] is still 6510 in the left edge checked below; the
    // visibility, however, has changed in p.
    double w = FitStatusPanelWidth(false, 12000, p, M());
    EXPECT_EQ(7950, w);
    EXPECT_FALSE(p.progressVisible);
    EXPECT_EQ(6510 + 750, StatusPanelLeft(p, 4));  // hidden panel 2 takes no room

    // Narrower than 270 pixels plus panel 2: panel 1 keeps its width.
    p.w[0] = 1234;
    EXPECT_EQ(1234, FitStatusPanelWidth(true, 4000, p, M()));
    EXPECT_TRUE(p.progressVisible);
    // Panel 1 again falls back to 1234. With 600, 750, 285 and 465 the panels need 3334 of the
    // 3000 available, so nothing remains for the last one.
    LayoutStatusPanelWidths(3000, 240, p, M());
    EXPECT_EQ(0, p.w[5]);  // never negative
}

TEST(StatusBarLayout, ProgressBarsGapsRowsAndPercents) {
    // One document fills the height; 0 % ends at column 0, 100 % at w - 1.
    ProgressPicture pic = ProgressBars(100, 16, 1, {0});
    EXPECT_EQ((PixelBox{1, 0, 100, 15}), pic.background);
    ASSERT_EQ(1u, pic.bars.size());
    EXPECT_EQ((PixelBox{0, 0, 0, 15}), pic.bars[0]);
    EXPECT_EQ((PixelBox{0, 0, 99, 15}), ProgressBars(100, 16, 1, {100}).bars[0]);
    // Out-of-range percentages are held to 0-100.
    EXPECT_EQ((PixelBox{0, 0, 99, 15}), ProgressBars(100, 16, 1, {250}).bars[0]);
    EXPECT_EQ((PixelBox{0, 0, 0, 15}), ProgressBars(100, 16, 1, {-20}).bars[0]);

    // Nine documents: a one-pixel gap; segH = (16 - 8) / 9 = 0 -> 1.
    pic = ProgressBars(100, 16, 9, std::vector<double>(9, 50));
    // With a gap the bars start on even rows, 0 to 14, so only eight fit.
    ASSERT_EQ(8u, pic.bars.size());  // the ninth would start at row 16
    EXPECT_EQ((PixelBox{0, 2, 50, 2}), pic.bars[1]);
    EXPECT_EQ((PixelBox{0, 14, 50, 14}), pic.bars[7]);

    // Ten documents touch; three documents in 16 rows are 4 high with gaps.
    pic = ProgressBars(100, 16, 10, std::vector<double>(10, 50));
    ASSERT_EQ(10u, pic.bars.size());
    // 16 / 10 gives one row per bar, so ten bars end at row 9 and the rows below stay empty.
    EXPECT_EQ((PixelBox{0, 9, 50, 9}), pic.bars[9]);
    pic = ProgressBars(100, 16, 3, {10, 20, 30});
    // Each bar is 4 rows high and the next starts 5 rows further down: 0, 5 and 10. The right edge
    // equals the percentage because the picture is 100 wide.
    EXPECT_EQ((PixelBox{0, 0, 10, 3}), pic.bars[0]);
    EXPECT_EQ((PixelBox{0, 5, 20, 8}), pic.bars[1]);
    EXPECT_EQ((PixelBox{0, 10, 30, 13}), pic.bars[2]);

    // Forty documents in 16 rows: every bar one pixel, none below row 15.
    pic = ProgressBars(100, 16, 40, std::vector<double>(40, 100));
    ASSERT_EQ(16u, pic.bars.size());
    for (const PixelBox& b : pic.bars) EXPECT_LE(b.y2, 15);
}

TEST(Blinkers, InfoButtonEightFlashesAndIndicatorAlternates) {
    InfoBlinker b;
    int red = 0;
    std::string last;
    bool stop = false;
    // The loop covers one complete run: stop must be false for fifteen ticks and true on the
    // sixteenth alone.
    for (int i = 0; i < 16; ++i) {
        last = b.Tick(stop);
        red += last == "InfoRed";
        EXPECT_EQ(i == 15, stop) << i;
    }
    EXPECT_EQ(8, red);
    EXPECT_EQ("Info", last);
    // A zero count shows that the blinker is ready for another run without being rebuilt.
    EXPECT_EQ(0, b.count);

    // 7 is neither of the two colours, so the first check fails if the call leaves colour
    // unwritten.
    std::uint32_t colour = 7;
    EXPECT_EQ(400, IndicatorNext(1000, colour));
    EXPECT_EQ(0xFF0000u, colour);
    EXPECT_EQ(1000, IndicatorNext(400, colour));
    EXPECT_EQ(0u, colour);
}

}  // namespace
}  // namespace tabrelle
