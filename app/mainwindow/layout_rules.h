#pragma once
// The main window's geometry without a window: the three regions between the
// cool bar and the status bar, the two panes' own strips, the browser
// rectangle, the panel column's width, and the status bar's panel widths and
// progress bars. Everything is in twips unless a name says pixels; nothing
// is cached, every call recomputes from what it is given.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle {

// Screen scale and system metrics (pixels) the layout reads.
struct LayoutMetrics {
    double tppx = 15, tppy = 15;
    int caption = 23, menu = 20;
    int frameX = 4, frameY = 4;
    int borderX = 1, borderY = 1;
    int dlgFrameX = 3, dlgFrameY = 3;

    // The quantities of the layout, in twips, as whole numbers.
    double CaptionHeight() const;
    double MenuHeight() const;
    double FrameAcross() const;
    double FrameDown() const;
    double BorderAcross() const;
    double BorderDown() const;
};
// From the program's metrics and the screen's twips per pixel.
LayoutMetrics CurrentLayoutMetrics();

struct TwipsRect {
    double left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// ---- LayoutMainWindow ----
struct MainLayoutInput {
    double formWidth = 0, formHeight = 0;  // outer size, caption and menu included
    double coolBarLeft = 0, coolBarHeight = 0, statusBarHeight = 300;
    bool minimised = false, formLoading = false, columnVisible = true;
    double vsBarLeft = 0, vsBarWidth = 0, leftBoxLeft = 0;
};
struct MainLayout {
    bool placed = false;  // false: minimised, nothing moves
    bool column = false;  // the column branch ran
    double top = 0, height = 0;
    TwipsRect vsBar;  // left and width as given; top and height placed
    TwipsRect leftBox;
    TwipsRect rightBox;
};
MainLayout LayoutMainWindowRects(const MainLayoutInput& in, const LayoutMetrics& m);

// ---- pbLeftBox_Resize ----
struct LeftBoxInput {
    double boxWidth = 0, boxHeight = 0;
    double captionWidth = 0, captionHeight = 0;  // "Close All" in the window's font
    double checkWidth = 0;
    double rightBandMinHeight = 0, rightFrameHeight = 0;
};
struct LeftBoxLayout {
    bool oneRow = true;
    double threshold = 0;
    TwipsRect coolBar;  // height = the band's minimum height
    double bandMinHeight = 0, frameHeight = 0;
    TwipsRect check, button;  // check width as given
    double gridHeight = 0;
};
LeftBoxLayout LayoutLeftBox(const LeftBoxInput& in, const LayoutMetrics& m);

// ---- pbRightBox_Resize ----
struct RightBoxInput {
    double boxWidth = 0;
    double closeWidth = 0, closeHeight = 0;
    double frameWidth = 0;  // frRightBoxToolBar's width once the bar is placed
    bool caption1Visible = false;
    std::optional<int> caption1Pixels;  // empty caption: none
    TwipsRect caption1, caption2;       // current places
};
struct RightBoxLayout {
    TwipsRect coolBar;  // height = the band's minimum height
    double bandMinHeight = 0, frameHeight = 0;
    TwipsRect close, caption1, caption2;
};
RightBoxLayout LayoutRightBox(const RightBoxInput& in, const LayoutMetrics& m);

// Where every browser control of the pane goes.
TwipsRect BrowserRect(double rightBoxWidth, double rightBoxHeight, double coolBarRightBoxHeight,
                      const LayoutMetrics& m);

// ResizeWebBrowser's panel: -1 and numbers above ubound become the active
// panel (0 when that is above ubound too).
std::int16_t ResolveBrowserPanel(std::int16_t panel, std::int16_t active, std::int16_t ubound);

// ---- the panel column's width ----
// The stored text as a number; anything that is no 16-bit whole number is 0.
std::int16_t StoredColumnWidth(const std::string& text);
// GetDefaultLeftPanelWidth: 0 means an eighth of the pane; at least 46 pixels.
std::int16_t DefaultColumnWidth(std::int16_t stored, double rightPaneWidth, const LayoutMetrics& m);
// ShowLeftBox's cut: never wider than a quarter of the window less two frames.
std::int16_t LimitColumnWidth(std::int16_t width, double formWidth, const LayoutMetrics& m);

// ---- splitter borders (pixels) ----
struct SplitterBorders {
    std::int32_t top = 0, right = 0, bottom = 0;
};
SplitterBorders SplitterBordersFor(double coolBarHeight, double statusBarHeight, double formWidth,
                                   const LayoutMetrics& m);

// ---- status bar ----
struct StatusPanelWidths {
    double w[6] = {1440, 1440, 600, 192, 1440, 100};
    double min[6] = {0, 0, 0, 0, 0, 0};
    bool progressVisible = false;
};
// FitStatusPanels: panel 1's width; sets the progress panel's visibility.
double FitStatusPanelWidth(bool showProgress, double formWidth, StatusPanelWidths& p, const LayoutMetrics& m);
// LayoutStatusPanels over the widths; the animation's left follows panel 4's
// left, which the bar computes from the visible panels before it.
void LayoutStatusPanelWidths(double formWidth, double aviWidth, StatusPanelWidths& p, const LayoutMetrics& m);
// Panel 4's left edge for those widths (hidden panels take no room).
double StatusPanelLeft(const StatusPanelWidths& p, int index1);

// ---- PanelBar4's picture (pixels; rectangles inclusive, as DrawRect) ----
struct PixelBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const PixelBox&) const = default;
};
struct ProgressPicture {
    PixelBox background;
    std::vector<PixelBox> bars;
};
// w, h from the panel's rectangle; docs is the panel's document count and
// percents the documents that get a bar, in order.
ProgressPicture ProgressBars(int w, int h, int docs, const std::vector<double>& percents);

// ---- blinkers ----
// TimerInfoIconBlinker: returns the ERROR button's image for this tick;
// stop is set when the run ends.
struct InfoBlinker {
    std::int16_t count = 0;
    std::string Tick(bool& stop);
};
// TimerIndicator: 400 ms red then 1000 ms black. Returns the next interval
// and puts the caption's colour as 0xRRGGBB (red 0xFF0000, black 0).
int IndicatorNext(int interval, std::uint32_t& colour);

}  // namespace tabrelle
