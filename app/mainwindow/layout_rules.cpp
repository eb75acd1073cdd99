/*
 * Turns window, bar and text sizes into the rectangles, widths and pixel boxes of the main
 * window's panes and status bar, and steps two blinking indicators. Pixel metrics become whole
 * twips in the LayoutMetrics accessors, and the pane functions add and subtract those. The column
 * width goes through steps: stored text is parsed, zero is replaced by a default, and the result
 * can be cut to suit the window. The pane functions return their results and keep no state, but
 * the status panel functions read and update the StatusPanelWidths they are given, and InfoBlinker
 * carries its count between ticks.
 */
#include "app/mainwindow/layout_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"

namespace tabrelle {

namespace {
double Round(double v) { return static_cast<double>(winui::RoundHalfEven(v)); }
double NonNegative(double v) { return v < 0 ? 0 : v; }
// Rounds before it compares, so the limits are tested against the very value that is cast: 40000
// comes back as 32767 instead of overflowing the cast.
std::int16_t ToInt16(double v) {
    const double r = Round(v);
    if (r > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    if (r < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(r);
}
}  // namespace

// Each product is rounded by itself before a caller multiplies or sums it. At 14.4 twips per pixel
// a caption of 23 is 331.2, so 331, and three frames are three times one rounded frame.
double LayoutMetrics::CaptionHeight() const { return Round(caption * tppy); }
double LayoutMetrics::MenuHeight() const { return Round(menu * tppy); }
double LayoutMetrics::FrameAcross() const { return Round(frameX * tppx); }
double LayoutMetrics::FrameDown() const { return Round(frameY * tppy); }
double LayoutMetrics::BorderAcross() const { return Round(borderX * tppx); }
double LayoutMetrics::BorderDown() const { return Round(borderY * tppy); }

// Copies pixel counts and the scale side by side; conversion waits for the accessors. The result
// is a snapshot and does not follow later changes of either.
LayoutMetrics CurrentLayoutMetrics() {
    const winui::Metrics& s = winui::SystemMetrics();
    LayoutMetrics m;
    m.tppx = winui::TwipsPerPixelX();
    m.tppy = winui::TwipsPerPixelY();
    m.caption = s.caption;
    m.menu = s.menu;
    m.frameX = s.frameX;
    m.frameY = s.frameY;
    m.borderX = s.borderX;
    m.borderY = s.borderY;
    m.dlgFrameX = s.dlgFrameX;
    m.dlgFrameY = s.dlgFrameY;
    return m;
}

MainLayout LayoutMainWindowRects(const MainLayoutInput& in, const LayoutMetrics& m) {
    MainLayout out;
    out.top = Round(in.coolBarHeight + m.FrameDown());
    // A window smaller than its bars leaves the panes no room rather than a
    // negative height.
    out.height = NonNegative(Round(in.formHeight - m.MenuHeight() - in.coolBarHeight - in.statusBarHeight -
                                   m.CaptionHeight() - 3 * m.FrameDown()));
    // Filled in before the minimised test, so a minimised window still returns top, height and
    // vsBar; only placed tells the two outcomes apart.
    out.vsBar = {in.vsBarLeft, out.top, in.vsBarWidth, out.height};
    if (in.minimised) return out;
    out.placed = true;
    // While the form loads, the column is laid out even when it is not marked visible.
    if (in.formLoading || in.columnVisible) {
        out.column = true;
        // The column reaches from its own left edge to the splitter bar. A bar at or left of that
        // edge leaves no width, so a quarter of the form is used: 3000 of 12000.
        double w = in.vsBarLeft - in.leftBoxLeft;
        if (w <= 0) w = 0.25 * in.formWidth;
        out.leftBox = {in.coolBarLeft, out.top, Round(w), out.height};
        // Works from the final column width, fallback included: 12000 - (60 + 1500 + 120) = 10320.
        // With the bar at 12000 this is -180, and three quarters of the form, 9000, replaces it.
        double rw = in.formWidth - (in.vsBarWidth + out.leftBox.width + 2 * m.FrameAcross());
        if (rw <= 0) rw = 0.75 * in.formWidth;
        double rl = in.vsBarWidth + in.vsBarLeft;
        if (rl <= 0) rl = 0.25 * in.formWidth;
        out.rightBox = {Round(rl), out.top, NonNegative(Round(rw)), out.height};
    } else {
        out.rightBox = {0, out.top, NonNegative(Round(in.formWidth - 2 * m.FrameDown())), out.height};
    }
    return out;
}

LeftBoxLayout LayoutLeftBox(const LeftBoxInput& in, const LayoutMetrics& m) {
    LeftBoxLayout out;
    const double bx = m.BorderAcross(), by = m.BorderDown();
    out.button.width = Round(in.captionWidth + 3 * bx);
    out.button.height = Round(in.captionHeight + by);
    out.threshold = Round(out.button.width + in.checkWidth + 3 * m.FrameDown());
    out.coolBar.left = -m.borderX * m.tppx;
    out.coolBar.top = -m.borderY * m.tppy;
    out.coolBar.width = in.boxWidth;
    out.check.width = in.checkWidth;
    out.check.left = 2 * bx;
    out.check.top = 2 * by;
    out.oneRow = in.boxWidth >= out.threshold;
    // In one row the strip takes over the right pane's band and frame heights, and the button
    // stands beside the check box.
    if (out.oneRow) {
        out.bandMinHeight = in.rightBandMinHeight;
        out.frameHeight = in.rightFrameHeight;
        out.check.height = NonNegative(out.frameHeight - 4 * by);
        out.button.left = out.check.left + out.check.width + m.FrameDown();
        out.button.top = by;
    } else {
        // In two rows the check box keeps its one-row height, and the button starts below the
        // right pane's frame height. The frame height is known only once the button is placed: 420
        // + 30 + 210 = 660.
        out.check.height = NonNegative(in.rightFrameHeight - 4 * by);
        out.button.left = 2 * bx;
        out.button.top = in.rightFrameHeight + by;
        out.frameHeight = out.button.top + out.check.top + out.button.height;
        out.bandMinHeight = out.frameHeight;
    }
    out.coolBar.height = out.bandMinHeight;
    // The bar starts one border above the box, so the grid gets that border back: 6000 - 420 + 15
    // = 5595.
    out.gridHeight = NonNegative(in.boxHeight - out.coolBar.height + m.borderY * m.tppy);
    return out;
}

RightBoxLayout LayoutRightBox(const RightBoxInput& in, const LayoutMetrics& m) {
    RightBoxLayout out;
    const double bx = m.BorderAcross(), by = m.BorderDown();
    out.coolBar = {-bx, -by, in.boxWidth, 0};
    out.close.width = in.closeWidth;
    out.close.height = in.closeHeight;
    out.close.top = by;
    out.frameHeight = out.close.top + out.close.height;
    out.bandMinHeight = out.frameHeight + by;
    out.coolBar.height = out.bandMinHeight;
    out.close.left = out.coolBar.width - out.close.width - Round(m.frameX * m.tppx) - (m.tppx + bx);
    // Start from the current places, because a visible caption 1 without a pixel width must keep
    // both captions' left and width; only top and height are replaced for it.
    out.caption1 = in.caption1;
    out.caption2 = in.caption2;
    out.caption1.top = out.close.top;
    out.caption1.height = out.frameHeight;
    out.caption2.top = out.caption1.top;
    out.caption2.height = out.caption1.height;
    if (in.caption1Visible && in.caption1Pixels) {
        out.caption1.left = bx;
        out.caption1.width = m.tppx * *in.caption1Pixels;
        // When caption 1 uses up the strip, caption 2 keeps its old width, though its left edge
        // still moves.
        const double r = in.frameWidth - bx - out.caption1.width - out.caption1.left;
        if (r > 0) out.caption2.width = r;
        out.caption2.left = out.caption1.left + out.caption1.width;
    } else if (!in.caption1Visible) {
        out.caption1.left = bx;
        out.caption1.width = Round((in.frameWidth - bx) / 4);
        out.caption2.left = out.caption1.left + out.caption1.width;
        const double r = in.frameWidth - bx - out.caption1.width - out.caption1.left;
        if (r > 0) out.caption2.width = r;
    }
    return out;
}

TwipsRect BrowserRect(double rightBoxWidth, double rightBoxHeight, double coolBarRightBoxHeight,
                      const LayoutMetrics& m) {
    const double t = Round(m.tppy), s = Round(m.tppx);
    return {0, coolBarRightBoxHeight - 2 * t, NonNegative(rightBoxWidth - 4 * s),
            NonNegative(rightBoxHeight - coolBarRightBoxHeight - 2 * t)};
}

// The -1 is replaced first, so the active panel is itself held against ubound: panel -1, active 4,
// ubound 3 gives 0.
std::int16_t ResolveBrowserPanel(std::int16_t panel, std::int16_t active, std::int16_t ubound) {
    if (panel == -1) panel = active;
    if (panel > ubound) panel = active > ubound ? 0 : active;
    return panel;
}

std::int16_t StoredColumnWidth(const std::string& text) {
    // The cast matters: isspace is undefined for a negative char.
    auto b = text.begin(), e = text.end();
    while (b != e && std::isspace(static_cast<unsigned char>(*b))) ++b;
    while (e != b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
    std::string digits(b, e);
    // from_chars takes a minus sign but no plus, so a leading plus is dropped here.
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    std::int16_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Overflow shows in ec ("99999"), and trailing text in ptr, which stops at the point of
    // "12.5".
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return 0;
    return v;
}

std::int16_t DefaultColumnWidth(std::int16_t stored, double rightPaneWidth, const LayoutMetrics& m) {
    double w = stored;
    if (w == 0) w = ToInt16(rightPaneWidth / 8);
    // The minimum holds for stored widths too, so a stored -5 becomes 46 x 15 = 690, not an eighth
    // of the pane.
    if (w / m.tppx < 46) w = 46 * m.tppx;
    return ToInt16(w);
}

std::int16_t LimitColumnWidth(std::int16_t width, double formWidth, const LayoutMetrics& m) {
    const double limit = 0.25 * formWidth - 2 * m.frameY * m.tppx;
    if (limit < width) return ToInt16(limit);
    return width;
}

SplitterBorders SplitterBordersFor(double coolBarHeight, double statusBarHeight, double formWidth,
                                   const LayoutMetrics& m) {
    SplitterBorders b;
    b.top = static_cast<std::int32_t>(winui::RoundHalfEven(coolBarHeight / m.tppy + m.frameY));
    b.bottom = static_cast<std::int32_t>(winui::RoundHalfEven(statusBarHeight / m.tppy));
    b.right = static_cast<std::int32_t>(winui::RoundHalfEven(0.75 * formWidth / m.tppx));
    return b;
}

// Returns the width without storing it; p.w[0] serves as the fallback when nothing is left over.
// The 16-bit limit also applies to the result.
double FitStatusPanelWidth(bool showProgress, double formWidth, StatusPanelWidths& p, const LayoutMetrics& m) {
    double w = showProgress ? Round(formWidth - p.w[1] - 270 * m.tppx) : formWidth - 270 * m.tppx;
    if (w <= 0) w = p.w[0];
    p.progressVisible = showProgress;
    return ToInt16(w);
}

void LayoutStatusPanelWidths(double formWidth, double aviWidth, StatusPanelWidths& p, const LayoutMetrics& m) {
    const double frameAcross = Round(m.tppx * m.dlgFrameX);
    p.min[2] = 50 * m.tppx;
    p.min[4] = 31 * m.tppx;
    // Must come before w[1] is replaced, as it subtracts the previous w[1]. From the default 1440,
    // a form of 12000 gives 6510; a second call subtracts 2400 and gives 5550.
    p.w[0] = FitStatusPanelWidth(p.progressVisible, formWidth, p, m);
    p.w[1] = formWidth * 0.2;
    p.w[2] = 50 * m.tppx;
    p.w[4] = 31 * m.tppx;
    p.min[3] = p.w[3] = aviWidth + frameAcross;
    double used = p.w[0] + p.w[2] + p.w[3] + p.w[4];
    if (p.progressVisible) used += p.w[1];
    p.w[5] = NonNegative(formWidth - used - 2 * frameAcross);
}

// index1 counts from 1, so index 4 sums the first three panels, each at least its minimum width.
// An index of 1 or less gives 0.
double StatusPanelLeft(const StatusPanelWidths& p, int index1) {
    double left = 0;
    for (int i = 0; i < index1 - 1 && i < 6; ++i) {
        if (i == 1 && !p.progressVisible) continue;
        left += std::max(p.w[i], p.min[i]);
    }
    return left;
}

ProgressPicture ProgressBars(int w, int h, int docs, const std::vector<double>& percents) {
    ProgressPicture pic;
    pic.background = {1, 0, w, h - 1};
    // Up to nine documents are one pixel apart; from ten on, the rows touch. Three documents in 16
    // rows get (16 - 2) / 3 = 4 rows each.
    const int gap = docs <= 9 ? 1 : 0;
    int segH = docs <= 1 ? h : (h - (docs - 1) * gap) / docs;
    if (segH < 1) segH = 1;
    int k = 0;
    for (double pct : percents) {
        pct = std::clamp(pct, 0.0, 100.0);
        // The added 1 keeps a one-column bar at 0 %, and the cap keeps 100 % inside the picture:
        // for w = 100, 50 % gives x = 51 and a last column of 50.
        const int x = std::min(static_cast<int>(winui::RoundHalfEven(pct / 100 * w + 1)), w);
        const int top = (segH + gap) * k;
        const int bottom = std::min(top + segH, h);
        ++k;
        // More documents than rows: the rest would lie below the picture.
        if (top >= h) break;
        pic.bars.push_back({0, top, x - 1, bottom - 1});
    }
    return pic;
}

std::string InfoBlinker::Tick(bool& stop) {
    ++count;
    stop = false;
    // The sixteenth tick ends the run and resets the count, so the same object can start another
    // run.
    if (count > 15) {
        count = 0;
        stop = true;
        return "Info";
    }
    return count % 2 == 1 ? "InfoRed" : "Info";
}

// The argument is the interval just elapsed, and the colour belongs to the phase now starting. Any
// other interval comes back unchanged and leaves colour untouched.
int IndicatorNext(int interval, std::uint32_t& colour) {
    if (interval == 400) {
        colour = 0x000000;
        return 1000;
    }
    if (interval == 1000) {
        colour = 0xFF0000;
        return 400;
    }
    return interval;
}

}  // namespace tabrelle
