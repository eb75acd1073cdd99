/*
 * Checks the layout and decision rules by number, without an image, a timer or a browser. The
 * drawing tests use the 120 × 100 cell from Cell120, whose separator S is row 81, and RowsAt turns
 * band lists into row colours that can be compared. The decisions, enlarged sizes, scroll writes
 * and frame sums run from tables, with SCOPED_TRACE marking the failing row. ErrorOf turns a
 * raised VbError into its number, so overflow is compared like an ordinary result.
 */
#include "app/panels/thumbs/thumbrules.h"

#include <gtest/gtest.h>

#include "app/foundation/conversions.h"

namespace tabrelle::thumbs {
namespace {

// 15 twips a pixel, 1-pixel borders, an 18-pixel text row: a 120 × 100 cell.
ThumbCell Cell120() { return ThumbCellGeometry(1800 + 30, 1500 + 15, 15, 15, 1, 1, 270); }

// Gives 0 when nothing is raised; exceptions of other types pass through and fail the test.
int ErrorOf(auto&& fn) {
    try {
        fn();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

// In the overflow case a 40000-pixel column keeps 39998 pixels after its two borders, still above
// the 16-bit limit of 32767.
TEST(ThumbCell, FiguresFromTheGridWithBordersAndRounding) {
    const ThumbCell c = Cell120();
    EXPECT_EQ(c.cellWidth, 1800);
    EXPECT_EQ(c.cellHeight, 1500);
    EXPECT_EQ(c.W, 120);
    EXPECT_EQ(c.H, 100);
    EXPECT_EQ(c.S, 81);
    // Halves go to the even neighbour: 1807.5/15 = 120.5 -> 120, 1822.5/15 = 121.5 -> 122.
    EXPECT_EQ(ThumbCellGeometry(1837.5, 1515, 15, 15, 1, 1, 270).W, 120);
    EXPECT_EQ(ThumbCellGeometry(1852.5, 1515, 15, 15, 1, 1, 270).W, 122);
    // Past 16 bits: overflow.
    EXPECT_EQ(ErrorOf([] { ThumbCellGeometry(15.0 * 40000, 1515, 15, 15, 1, 1, 270); }), 6);
}

// Expands bands into the colour of each row at column x (0 = untouched).
std::vector<std::uint32_t> RowsAt(const std::vector<Band>& bands, int x, int h) {
    std::vector<std::uint32_t> rows(h, 0);
    // Bands are applied in list order, so a later one overwrites an earlier one as in painting.
    // Rows outside the image are clipped, and x2 itself counts as covered.
    for (const Band& b : bands)
        for (int y = std::max(0, b.y1); y <= std::min(h - 1, b.y2); ++y)
            if (x >= b.x1 && x <= b.x2) rows[y] = b.colour;
    return rows;
}

// The panel number and text height play no part with previews on. Row 80 is the last white one
// because the dark line overpaints row 81.
TEST(EmptyFrame, RowsWithPreviews) {
    const auto rows = RowsAt(EmptyFrameBands(Cell120(), true, 2, 14), 60, 100);
    for (int y = 0; y <= 80; ++y) EXPECT_EQ(rows[y], kWhite) << y;
    EXPECT_EQ(rows[81], kDarkShadow3D);
    EXPECT_EQ(rows[82], kHighlight3D);
    for (int y = 83; y <= 97; ++y) EXPECT_EQ(rows[y], 0u) << "left as created, button face: " << y;
    EXPECT_EQ(rows[98], kButtonShadow);
    EXPECT_EQ(rows[99], kBlack);
    for (const Band& b : EmptyFrameBands(Cell120(), true, 2, 14)) {
        EXPECT_EQ(b.x1, 0);
        EXPECT_EQ(b.x2, 120) << "full width, clipped by the image";
    }
}

// A text height of 14 puts the shadow on row 13 and the black line on row 15, with row 14 left
// alone between them. The panel number changes nothing but the top row.
TEST(EmptyFrame, RowsWithoutPreviewsByPanel) {
    struct Case { int panel; std::uint32_t top; };
    for (Case c : {Case{0, kButtonFace}, Case{3, kHighlight3D}}) {
        SCOPED_TRACE(c.panel);
        const auto rows = RowsAt(EmptyFrameBands(Cell120(), false, c.panel, 14), 0, 100);
        EXPECT_EQ(rows[0], c.top);
        EXPECT_EQ(rows[13], kButtonShadow);
        EXPECT_EQ(rows[14], 0u);
        EXPECT_EQ(rows[15], kBlack);
        for (int y = 16; y < 100; ++y) EXPECT_EQ(rows[y], 0u);
    }
}

// Column 119 is the last one inside the image, so the lines have to reach its right edge. Unlike
// the empty frame, the canvas gets no white block.
TEST(Canvas, SeparatorAndBottomLines) {
    const auto rows = RowsAt(CanvasBands(Cell120()), 119, 100);
    for (int y = 0; y < 81; ++y) EXPECT_EQ(rows[y], 0u) << y;
    EXPECT_EQ(rows[81], kDarkShadow3D);
    EXPECT_EQ(rows[82], kHighlight3D);
    EXPECT_EQ(rows[98], kButtonShadow);
    EXPECT_EQ(rows[99], kBlack);
}

// The top line sits on row 83, one above the start of the sides, so its own colour must run the
// full width, corners included.
TEST(Outline, FourLinesAroundTheBottomStrip) {
    const auto bands = OutlineBands(120, 100, kRed, kHighlight3D);
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[0], (Band{0, 83, 119, 83, kHighlight3D}));
    EXPECT_EQ(bands[1], (Band{0, 97, 119, 97, kRed}));
    EXPECT_EQ(bands[2], (Band{0, 84, 0, 97, kRed}));
    EXPECT_EQ(bands[3], (Band{119, 84, 119, 97, kRed}));
    // Rows 98 and 99 stay untouched.
    for (int x : {0, 60, 119}) {
        const auto rows = RowsAt(bands, x, 100);
        EXPECT_EQ(rows[98], 0u);
        EXPECT_EQ(rows[99], 0u);
    }
}

// Without previews CloseButtonPlace moves the button left to column 108 and down a row, while
// CanvasCloseButtonPlace keeps column 109 and changes just the row.
TEST(Outline, NormalTopLineAndOverlayPlaces) {
    EXPECT_EQ(NormalTopLineColour(true, 2), -1);
    EXPECT_EQ(NormalTopLineColour(false, 0), -1);
    EXPECT_EQ(NormalTopLineColour(false, 2), static_cast<std::int32_t>(kHighlight3D));
    EXPECT_EQ(CloseButtonPlace(120, true), (Point{109, 0}));
    EXPECT_EQ(CloseButtonPlace(120, false), (Point{108, 1}));
    EXPECT_EQ(ClockPlace(120), (Point{104, 0}));
    EXPECT_EQ(CanvasCloseButtonPlace(120, false), (Point{109, 1}));
}

// The fill's last column is the percentage of the width, held between 2 and w - 2: 37.5 percent of
// 120 is 45, 100 percent of 100 is held at 98, and 150 percent of 26 would be 39 but is held at
// 24.
TEST(ProgressBar, StripAndFilledPart) {
    struct Case { double colTw; double percent; int w; int f; };
    // Columns are given in twips at 15 a pixel with 1-pixel borders (30 twips).
    const Case cases[] = {
        {120 * 15 + 30, 37.5, 120, 45},
        {100 * 15 + 30, 100, 100, 98},  // limited to w - 2
        {120 * 15 + 30, 0, 120, 2},     // no bound document: one column
        {26 * 15 + 30, 25, 26, 6},      // 6.5 to the even neighbour
        {26 * 15 + 30, 150, 26, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const BarGeometry g = ProgressBarGeometry(c.colTw, 1515, 15, 15, 1, 1, c.percent);
        EXPECT_EQ(g.cell.W, c.w);
        EXPECT_EQ(g.cell.H, 100);
        EXPECT_EQ(g.strip, (Band{2, 84, c.w - 2, 96, kButtonFace}));
        EXPECT_EQ(g.fill, (Band{2, 84, c.f, 96, kGreen}));
    }
    EXPECT_EQ(AveragePercentDone({}), 0);
    EXPECT_EQ(PercentText(37.4), "37%");
    EXPECT_EQ(PercentText(37.5), "38%");
    EXPECT_EQ(PercentText(0), "0%");
    EXPECT_EQ(AveragePercentDone({100, 50, 0}), 50);
}

// Rows with several flags set fix the order of the checks: a dying panel with onStopFired and
// sinkRefreshDue must give Disarm, and a due refresh comes before the start-up wait, so that tick
// leaves the counter at 0. Closing during the wait still gives StartupWait, but without rearm;
// Quit follows once the count reaches 10.
TEST(ThumbTick, DecisionTable) {
    using A = TickAction;
    struct Case {
        const char* name;
        ThumbTickState s;
        A action;
        bool rearm;
        std::int16_t retries;
    };
    auto st = [](auto&& set) {
        ThumbTickState s;
        set(s);
        return s;
    };
    const Case cases[] = {
        {"idle: draw", {}, A::Draw, false, 0},
        {"refresh running wins over all", st([](auto& s) { s.sinkRefreshRunning = s.dying = s.onStopFired = true; }), A::LeaveTimer, false, 0},
        {"dying", st([](auto& s) { s.dying = s.onStopFired = s.sinkRefreshDue = true; }), A::Disarm, false, 0},
        {"stopped page", st([](auto& s) { s.onStopFired = s.updatingSinkArray = true; }), A::ShowUnchanged, false, 0},
        {"sinks rebuilding", st([](auto& s) { s.updatingSinkArray = s.sinkRefreshDue = true; }), A::RetryLater, false, 0},
        {"finished page: refresh first", st([](auto& s) { s.sinkRefreshDue = s.startupFirstLoad = true; }), A::RefreshSinks, true, 0},
        {"start-up tick 1", st([](auto& s) { s.startupFirstLoad = true; }), A::StartupWait, true, 1},
        {"start-up tick 9", st([](auto& s) { s.startupFirstLoad = true; s.startupThumbRetries = 8; }), A::StartupWait, true, 9},
        {"start-up tick 10 draws", st([](auto& s) { s.startupFirstLoad = true; s.startupThumbRetries = 9; }), A::Draw, false, 10},
        {"start-up wait while closing", st([](auto& s) { s.startupFirstLoad = s.appClosing = true; }), A::StartupWait, false, 1},
        {"closing after the wait", st([](auto& s) { s.startupFirstLoad = s.appClosing = true; s.startupThumbRetries = 20; }), A::Quit, false, 21},
        {"counter held at its top", st([](auto& s) { s.startupFirstLoad = true; s.startupThumbRetries = 32767; }), A::Draw, false, 32767},
        {"closing", st([](auto& s) { s.appClosing = true; }), A::Quit, false, 0},
        {"retries kept outside start-up", st([](auto& s) { s.startupThumbRetries = 10; }), A::Draw, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TickDecision d = Timer_DrawThumb(c.s);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.rearm, c.rearm);
        EXPECT_EQ(d.startupThumbRetries, c.retries);
    }
}

// Combined flags show which stop wins: missing sinks end the call before openedNewWindow is looked
// at, previews off beats a hidden column, and a hidden column beats about:blank. The retry limit
// is tried on both sides: 199 earlier ticks still rearm, 200 do not.
TEST(DrawStartRules, DecisionTable) {
    using D = DrawStart;
    struct Case {
        const char* name;
        DrawRequestState s;
        D action;
        // Rows that leave out the trailing fields expect false and 0, so "visible again resets"
        // demands that a count of 50 comes back as 0.
        bool clearNavigating = false;
        bool rearm = false;
        int retries = 0;
    };
    auto st = [](auto&& set) {
        DrawRequestState s;
        set(s);
        return s;
    };
    const Case cases[] = {
        {"ready", {}, D::Proceed},
        {"dying", st([](auto& s) { s.dying = true; }), D::Stop},
        {"slide show", st([](auto& s) { s.slideShowRunning = true; }), D::Stop},
        {"no sinks", st([](auto& s) { s.hasSinks = false; s.openedNewWindow = true; }), D::Stop},
        {"navigating", st([](auto& s) { s.navigating = true; }), D::Stop},
        {"new window ends navigating", st([](auto& s) { s.navigating = s.openedNewWindow = true; }), D::Proceed, true},
        {"previews off", st([](auto& s) { s.showThumbs = false; s.columnVisible = false; }), D::EmptyFrameAndLabel},
        {"previews off while drawing", st([](auto& s) { s.showThumbs = false; s.drawingThumb = true; }), D::Busy},
        {"column hidden otherwise", st([](auto& s) { s.columnVisible = false; s.aboutBlank = true; }), D::ColumnHidden, false, true, 1},
        {"column hidden by the user", st([](auto& s) { s.columnVisible = false; s.panelsButtonPressed = true; }), D::ColumnHidden, false, false, 1},
        {"hidden retries end", st([](auto& s) { s.columnVisible = false; s.hiddenColumnRetries = kHiddenColumnRetries; }), D::ColumnHidden, false, false, kHiddenColumnRetries + 1},
        {"last hidden retry", st([](auto& s) { s.columnVisible = false; s.hiddenColumnRetries = kHiddenColumnRetries - 1; }), D::ColumnHidden, false, true, kHiddenColumnRetries},
        {"visible again resets", st([](auto& s) { s.hiddenColumnRetries = 50; }), D::Proceed},
        {"about:blank", st([](auto& s) { s.aboutBlank = true; }), D::EmptyFrame},
        {"about:blank while drawing", st([](auto& s) { s.aboutBlank = true; s.drawingThumb = true; }), D::Busy},
        {"second draw", st([](auto& s) { s.drawingThumb = true; }), D::Busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawStartDecision d = DrawThumbPreconditions(c.s);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.clearNavigating, c.clearNavigating);
        EXPECT_EQ(d.rearm, c.rearm);
        EXPECT_EQ(d.hiddenColumnRetries, c.retries);
    }
}

// At 15 twips a pixel, a width of 1000 needs 1000 × 15 + 240 = 15240. A height of 5000 passes the
// limit of 2032 and becomes 2 × 15240 = 30480, while 1800 gives 27000. At 300 the element's own
// 600 pixels would do, but they are fewer than 1000, so the height becomes 22740.
TEST(EnlargedBrowser, PagesInAn800By600Element) {
    struct Case { std::int32_t sW, sH; float w, h; };
    const Case cases[] = {
        {1000, 5000, 15240, 30480},  // cut at about twice the width
        {1000, 1800, 15240, 27000},
        {1000, 300, 15240, 22740},   // lower than the page is wide
        {500, 400, 12000, 9000},     // already large enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sH);
        EnlargeInput in;
        in.width = 12000;
        in.height = 9000;
        in.arrowWidth = 240;
        in.scrollWidth = c.sW;
        in.scrollHeight = c.sH;
        const ElementSize s = EnlargedBrowserSize(in);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
    }
}

// The extent gives 800 × 15 + 240 = 12240 and 900 × 15 = 13500 twips. The huge scrollHeight would
// change the result if the page branch were taken.
TEST(EnlargedBrowser, FramesetUsesItsExtentAndOverflowIsAnError) {
    EnlargeInput in;
    in.width = 12000;
    in.height = 9000;
    in.arrowWidth = 240;
    in.frameset = true;
    in.framesWidth = 800;
    in.framesHeight = 900;
    in.scrollWidth = 300;
    in.scrollHeight = 99999;  // not looked at for a frame set
    ElementSize s = EnlargedBrowserSize(in);
    EXPECT_EQ(s.width, 12240);
    EXPECT_EQ(s.height, 13500);
    // The final height check reads scrollWidth for frame sets too, so raising it alone changes the
    // height, to 1.5 × 1000 × 15 + 240.
    in.scrollWidth = 1000;  // 900 pixels high < 1000 wide
    s = EnlargedBrowserSize(in);
    EXPECT_EQ(s.height, 22740);

    EnlargeInput huge;
    // 200000000 × 15 = 3000000000 is above 2147483647, so the wanted width cannot fit.
    huge.scrollWidth = 200000000;
    EXPECT_EQ(ErrorOf([&] { EnlargedBrowserSize(huge); }), 6);
}

TEST(ScrollRestore, WrittenOnceOrUpToSixTimesWhenThePageResists) {
    // A start of 300 equals the target, so nothing is written. With two ignored writes the third
    // takes and ends the loop; a page that ignores them all gets one write and five repeats.
    struct Case { const char* name; std::int32_t start; int resists; int writes; };
    // resists: how many writes the page ignores before it takes the value.
    const Case cases[] = {{"already there", 300, 0, 0}, {"takes it", 0, 0, 1}, {"takes the third", 0, 2, 3},
                          {"never takes it", 0, 1000, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t value = c.start;
        int ignored = 0;
        const int writes = RestoreScrollValue([&] { return value; },
                                              [&](std::int32_t v) {
                                                  // Counts the calls: with resists at 2, those that
                                                  // see 0 and 1 do nothing and the one that sees 2
                                                  // stores the value.
                                                  if (ignored++ >= c.resists) value = v;
                                              },
                                              300);
        EXPECT_EQ(writes, c.writes);
    }
}

// Each silent case meets one condition: error 9 or 91 with a step code set, or an ordinary error
// with code 0. FixUPImageObjErrorText has no such filter, so 91 with code 0 still gives its full
// text.
TEST(ErrorTexts, DrawThumbReportsAllButSilentErrors) {
    EXPECT_EQ(DrawThumbErrorText(6, "Overflow", 505),
              "Error SinkArrayClass: In Draw Thumb\r\nError 6\r\nOverflow\r\nDebug Code = 505");
    EXPECT_FALSE(DrawThumbErrorText(9, "Subscript out of range", 505));
    EXPECT_FALSE(DrawThumbErrorText(91, "Object variable or With block variable not set", 170));
    EXPECT_FALSE(DrawThumbErrorText(6, "Overflow", 0));
    EXPECT_EQ(FixUPImageObjErrorText(91, "Object variable or With block variable not set", 0),
              "Error SinkArrayClass, FixUpImageObj: \r\nError # : 91\r\nObject variable or With block variable not set"
              "\r\nDebug Code = 0");
}

// Frames on the left edge add height, frames on the top edge add width. In the nested case the
// first adds to both, the second to the width, and the third, at 400, 300, to neither.
TEST(FramesPage, TopRowWidthAndLeftColumnHeight) {
    struct Case { const char* name; std::vector<FrameSink> frames; PageExtent want; };
    const Case cases[] = {
        {"side by side", {{0, 0, 400, 600}, {400, 0, 400, 600}}, {0, 0, 800, 600}},
        {"stacked", {{0, 0, 800, 300}, {0, 300, 800, 300}}, {0, 0, 800, 600}},
        {"nested frame off both edges", {{0, 0, 400, 600}, {400, 0, 400, 300}, {400, 300, 200, 300}}, {0, 0, 800, 600}},
        {"no frames", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFramesPageSize(0, 0, c.frames), c.want);
    }
    // The origin is the frame set's client corner, rounded to a whole number.
    EXPECT_EQ(GetFramesPageSize(2.4, 2, {{2, 2, 100, 50}, {2, 52, 100, 50}}), (PageExtent{0, 0, 100, 100}));
    // Both frames sit on the left edge, so their heights add up to 4000000000, past 32 bits; the
    // widths are 0 and cannot be the cause.
    EXPECT_EQ(ErrorOf([] { GetFramesPageSize(0, 0, {{0, 0, 0, 2000000000}, {0, 5, 0, 2000000000}}); }), 6);
}

}  // namespace
}  // namespace tabrelle::thumbs
