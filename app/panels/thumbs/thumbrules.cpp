/*
 * Turns grid measurements and panel flags into pixel rectangles, overlay places, capture sizes,
 * report texts and decisions; painting and timers stay with the caller. ThumbCellGeometry yields
 * the W, H and S that EmptyFrameBands and CanvasBands draw from, while ProgressBarGeometry works
 * out a cell of its own. Timer_DrawThumb and DrawThumbPreconditions test their conditions in order
 * of priority, so the first match decides. No state is kept between calls: retry counters come in
 * with the state struct and go back in the decision.
 */
#include "app/panels/thumbs/thumbrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/foundation/conversions.h"

namespace tabrelle::thumbs {
namespace {

// A whole-number product or sum that must fit 32 bits (error 6 otherwise).
std::int32_t Long(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) RaiseError(6);
    return static_cast<std::int32_t>(v);
}

Band Row(int W, int y, std::uint32_t colour) { return {0, y, W, y, colour}; }

}  // namespace

ThumbCell ThumbCellGeometry(double columnWidth, double rowHeight, int tx, int ty, int cxBorder, int cyBorder,
                            double textRowHeight) {
    if (tx == 0 || ty == 0) RaiseError(11);
    ThumbCell c;
    // Two borders come off the width but one off the height: 1830 - 2 × 15 = 1800 and 1515 - 15 =
    // 1500 twips.
    c.cellWidth = columnWidth - 2.0 * tx * cxBorder;
    c.cellHeight = rowHeight - static_cast<double>(ty) * cyBorder;
    c.W = CIntValue(c.cellWidth / tx);
    // The last row above the text: (1500 - 270) / 15 = 82 rows lie above it, and counting from 0
    // makes the last one 81.
    c.S = CIntValue((c.cellHeight - textRowHeight) / ty - 1);
    c.H = CIntValue(c.cellHeight / ty);
    return c;
}

std::vector<Band> EmptyFrameBands(const ThumbCell& c, bool showThumbs, int elemNum, int textHeightPixels) {
    if (showThumbs) {
        // White reaches down to row S, which the next band overpaints, so the order matters. Rows
        // S + 2 to H - 3 get no band.
        return {{0, 0, c.W, c.S, kWhite},
                Row(c.W, c.S, kDarkShadow3D),
                Row(c.W, c.S + 1, kHighlight3D),
                Row(c.W, c.H - 2, kButtonShadow),
                Row(c.W, c.H - 1, kBlack)};
    }
    return {Row(c.W, 0, elemNum == 0 ? kButtonFace : kHighlight3D),
            Row(c.W, textHeightPixels - 1, kButtonShadow),
            Row(c.W, textHeightPixels + 1, kBlack)};
}

std::vector<Band> CanvasBands(const ThumbCell& c) {
    return {Row(c.W, c.S, kDarkShadow3D), Row(c.W, c.S + 1, kHighlight3D), Row(c.W, c.H - 2, kButtonShadow),
            Row(c.W, c.H - 1, kBlack)};
}

std::vector<Band> OutlineBands(int w, int h, std::uint32_t outline, std::uint32_t topLine) {
    // The sides start at h - 16, one row below the top line, so that line keeps its own colour at
    // both corners. The last two rows stay free for the bottom lines of CanvasBands.
    return {{0, h - 17, w - 1, h - 17, topLine},
            {0, h - 3, w - 1, h - 3, outline},
            {0, h - 16, 0, h - 3, outline},
            {w - 1, h - 16, w - 1, h - 3, outline}};
}

std::int32_t NormalTopLineColour(bool showThumbs, int elemNum) {
    return showThumbs || elemNum <= 0 ? -1 : static_cast<std::int32_t>(kHighlight3D);
}

Point CloseButtonPlace(int w, bool showThumbs) { return showThumbs ? Point{w - 11, 0} : Point{w - 12, 1}; }
Point ClockPlace(int w) { return {w - 16, 0}; }
Point CanvasCloseButtonPlace(int W, bool showThumbs) { return {W - 11, showThumbs ? 0 : 1}; }

BarGeometry ProgressBarGeometry(double columnWidth, double rowHeight, int tx, int ty, int cxBorder, int cyBorder,
                                double avgPercentDone) {
    if (tx == 0 || ty == 0) RaiseError(11);
    BarGeometry g;
    // Twips are rounded before the division, unlike in ThumbCellGeometry: a cell of 1807.5 twips
    // becomes 1808 and then 121 pixels instead of 120. S stays 0.
    g.cell.cellWidth = CLngValue(columnWidth - 2.0 * tx * cxBorder);
    g.cell.cellHeight = CLngValue(rowHeight - static_cast<double>(ty) * cyBorder);
    const int w = CLngValue(g.cell.cellWidth / tx), h = CLngValue(g.cell.cellHeight / ty);
    g.cell.W = w;
    g.cell.H = h;
    // The lower limit is applied last, so a cell under 4 pixels wide still gives 2. At 26 pixels,
    // 25 percent is 6.5 and rounds to 6; 150 percent is 39 and is held at 24.
    const int f = std::max(2, std::min(w - 2, static_cast<int>(CLngValue(avgPercentDone / 100.0 * w))));
    g.strip = {2, h - 16, w - 2, h - 4, kButtonFace};
    g.fill = {2, h - 16, f, h - 4, kGreen};
    return g;
}

double AveragePercentDone(const std::vector<double>& bound) {
    double sum = 0;
    for (double p : bound) sum += p;
    return bound.empty() ? 0 : sum / static_cast<double>(bound.size());
}

std::string PercentText(double p) { return std::to_string(static_cast<long long>(std::round(p))) + "%"; }

TickDecision Timer_DrawThumb(const ThumbTickState& s) {
    TickDecision d{TickAction::Draw, false, s.startupThumbRetries};
    if (s.sinkRefreshRunning) return d.action = TickAction::LeaveTimer, d;
    if (s.dying) return d.action = TickAction::Disarm, d;
    if (s.onStopFired) return d.action = TickAction::ShowUnchanged, d;
    if (s.updatingSinkArray) return d.action = TickAction::RetryLater, d;
    if (s.sinkRefreshDue) return d.action = TickAction::RefreshSinks, d.rearm = true, d;
    if (s.startupFirstLoad) {
        // The counter only grows; held at its top so that a panel that never
        // gets to draw cannot overflow it.
        if (d.startupThumbRetries < std::numeric_limits<std::int16_t>::max()) ++d.startupThumbRetries;
        // An incoming 8 becomes 9 and waits; an incoming 9 becomes 10 and goes on to the closing
        // check.
        if (d.startupThumbRetries < kStartupTicksBeforeDraw) {
            d.action = TickAction::StartupWait;
            d.rearm = !s.dying && !s.appClosing;
            return d;
        }
    }
    if (s.dying || s.appClosing) return d.action = TickAction::Quit, d;
    return d;
}

DrawStartDecision DrawThumbPreconditions(const DrawRequestState& s) {
    DrawStartDecision d{DrawStart::Stop};
    if (s.dying || s.slideShowRunning || !s.hasSinks) return d;
    bool navigating = s.navigating;
    if (s.openedNewWindow) {
        // Asks the caller to clear its own flags; the request stays set whichever result follows
        // below.
        d.clearNavigating = true;
        navigating = false;
    }
    if (navigating) return d;
    // A draw of this panel is under way: painting the empty frame now would
    // wipe the page it is working on, so the stops that paint leave it be.
    if (!s.showThumbs) return d.action = s.drawingThumb ? DrawStart::Busy : DrawStart::EmptyFrameAndLabel, d;
    if (!s.columnVisible) {
        d.action = DrawStart::ColumnHidden;
        // Other results leave this at 0, so it counts hidden ticks in a row. An incoming 199 still
        // rearms; an incoming 200 returns 201 without rearming.
        d.hiddenColumnRetries = s.hiddenColumnRetries + 1;
        d.rearm = !s.panelsButtonPressed && s.hiddenColumnRetries < kHiddenColumnRetries;
        return d;
    }
    if (s.aboutBlank) return d.action = s.drawingThumb ? DrawStart::Busy : DrawStart::EmptyFrame, d;
    if (s.drawingThumb) return d.action = DrawStart::Busy, d;
    return d.action = DrawStart::Proceed, d;
}

ElementSize EnlargedBrowserSize(const EnlargeInput& in) {
    if (in.tx == 0 || in.ty == 0) RaiseError(11);
    const std::int64_t tx = in.tx, ty = in.ty, A = in.arrowWidth, sW = in.scrollWidth, sH = in.scrollHeight;
    float width = in.width, height = in.height;
    if (in.frameset) {
        const std::int32_t wantW = Long(tx * in.framesWidth + A);
        if (width < wantW) width = static_cast<float>(wantW);
        const std::int32_t wantH = Long(ty * in.framesHeight);
        if (height < wantH) height = static_cast<float>(wantH);
    } else {
        const std::int32_t wantW = Long(tx * sW + A);
        if (width < wantW) width = static_cast<float>(wantW);
        const std::int32_t wantH = Long(ty * sH);
        // With A = 240 and tx = 15, a page 1000 wide has its limit at 2 × (16 + 1000) = 2032
        // pixels: 1800 is taken whole, 5000 is cut to 2 × 15240 = 30480 twips.
        if (height < wantH) {
            // A page far higher than wide is cut at about twice its width.
            if (2.0 * (static_cast<double>(A) / tx + sW) > sH)
                height = static_cast<float>(wantH);
            else
                height = static_cast<float>(Long(2 * Long(ty * sW + A)));
        }
    }
    // Applies to both branches and uses scrollWidth even for a frame set: 600 pixels high against
    // 1000 wide becomes 1000 × 1.5 × 15 + 240 = 22740 twips.
    if (height / static_cast<double>(ty) < sW)
        height = static_cast<float>(static_cast<double>(sW) * 1.5 * static_cast<double>(ty) + static_cast<double>(A));
    return {width, height};
}

int RestoreScrollValue(const std::function<std::int32_t()>& get, const std::function<void(std::int32_t)>& set,
                       std::int32_t target) {
    if (get() == target) return 0;
    set(target);
    // Counts the write above. The loop tests its limit before it reads, so a sixth write is not
    // read back and a result of 6 doesn't tell whether it took.
    int writes = 1;
    for (int c = 0; c < 5 && get() != target; ++c, ++writes) set(target);
    return writes;
}

std::optional<std::string> DrawThumbErrorText(std::int32_t number, const std::string& description, int debugCode) {
    if (number == 9 || number == 91 || debugCode == 0) return std::nullopt;
    return "Error SinkArrayClass: In Draw Thumb\r\nError " + std::to_string(number) + "\r\n" + description +
           "\r\nDebug Code = " + std::to_string(debugCode);
}

std::string FixUPImageObjErrorText(std::int32_t number, const std::string& description, int debugCode) {
    return "Error SinkArrayClass, FixUpImageObj: \r\nError # : " + std::to_string(number) + "\r\n" + description +
           "\r\nDebug Code = " + std::to_string(debugCode);
}

PageExtent GetFramesPageSize(double clientLeft, double clientTop, const std::vector<FrameSink>& frames) {
    const std::int16_t originLeft = CIntValue(clientLeft), originTop = CIntValue(clientTop);
    std::int32_t width = 0, height = 0;
    for (const FrameSink& f : frames) {
        // The corner frame matches both tests and counts in both sums; a frame on neither origin
        // edge adds nothing. Checking at each addition keeps the running sums within 32 bits.
        if (f.left == originLeft) height = Long(static_cast<std::int64_t>(height) + f.offsetHeight);
        if (f.top == originTop) width = Long(static_cast<std::int64_t>(width) + f.offsetWidth);
    }
    return {0, 0, width, height};
}

}  // namespace tabrelle::thumbs
