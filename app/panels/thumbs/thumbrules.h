#pragma once
// The thumbnails' layout and pixel rules as plain functions: the cell's
// sizes, the rows of the empty frame and of the finished canvas, the frame
// lines, the overlay places, the load bar, the thumbnail tick's decision,
// the renderer's stops, the enlarged browser size and a frame set's extent.
// Colours are OLE colours; the caller turns them into RGB when painting.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::thumbs {

inline constexpr std::uint32_t kButtonFace = 0x8000000F;
inline constexpr std::uint32_t kHighlight3D = 0x80000014;
inline constexpr std::uint32_t kButtonShadow = 0x80000010;
inline constexpr std::uint32_t kDarkShadow3D = 0x80000015;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0;
inline constexpr std::uint32_t kRed = 0xFF;
inline constexpr std::uint32_t kGreen = 0xFF00;

// The thumbnail cell, worked out from the grid's column 0 and row 0.
struct ThumbCell {
    double cellWidth = 0;   // twips
    double cellHeight = 0;  // twips
    int W = 0, H = 0, S = 0;
};
// Twips per pixel tx, ty; window border metrics; the text row in twips.
// W, H and S are 16-bit figures: outside that range raises error 6.
ThumbCell ThumbCellGeometry(double columnWidth, double rowHeight, int tx, int ty, int cxBorder, int cyBorder,
                            double textRowHeight);

// One filled rectangle, both corners included (x2 may lie past the image).
struct Band {
    int x1, y1, x2, y2;
    std::uint32_t colour;
    bool operator==(const Band&) const = default;
};

// The empty frame's lines over a button-face W × H image, in painting order.
std::vector<Band> EmptyFrameBands(const ThumbCell& cell, bool showThumbs, int elemNum, int textHeightPixels);
// The lines across the finished canvas.
std::vector<Band> CanvasBands(const ThumbCell& cell);
// The one-pixel frame around the bottom strip of a w × h image: top line,
// bottom line, left and right side.
std::vector<Band> OutlineBands(int w, int h, std::uint32_t outlineColour, std::uint32_t topLineColour);
// ThumbColorNormal's top line: -1 (same as the outline) or the highlight.
std::int32_t NormalTopLineColour(bool showThumbs, int elemNum);

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};
// Close button (11 × 10) and clock as BlitLittleButton and BlitSmallClock place them.
Point CloseButtonPlace(int w, bool showThumbs);
Point ClockPlace(int w);
// The finished canvas puts the button one column further right.
Point CanvasCloseButtonPlace(int W, bool showThumbs);

// The load bar along the bottom of the thumbnail.
struct BarGeometry {
    ThumbCell cell;
    Band strip;  // rows h-16..h-4, columns 2..w-2
    Band fill;   // columns 2..f
};
BarGeometry ProgressBarGeometry(double columnWidth, double rowHeight, int tx, int ty, int cxBorder, int cyBorder,
                                double avgPercentDone);
// Mean load percentage of the bound documents (none bound: 0).
double AveragePercentDone(const std::vector<double>& boundPercentages);
// The status bar's percentage: whole number (a half away from zero) and "%".
std::string PercentText(double avgPercentDone);

// One tick of a panel's thumbnail timer, up to the draw.
struct ThumbTickState {
    bool sinkRefreshRunning = false, dying = false, onStopFired = false, updatingSinkArray = false;
    bool sinkRefreshDue = false, startupFirstLoad = false, appClosing = false;
    std::int16_t startupThumbRetries = 0;
};
enum class TickAction {
    LeaveTimer,      // timer as it is; the tick comes again
    Disarm,          // timer off, nothing else
    ShowUnchanged,   // timer off; show the thumbnail as it is
    RetryLater,      // interval 150 ms, timer stays on
    RefreshSinks,    // timer off, 150 ms; start the sink clean-up, then arm
    StartupWait,     // timer off, 150 ms; arm again when rearm is set
    Quit,            // timer off, 150 ms; nothing drawn
    Draw,            // timer off, 150 ms; draw now
};
struct TickDecision {
    TickAction action;
    bool rearm = false;
    std::int16_t startupThumbRetries = 0;  // the counter after this tick
};
inline constexpr int kStartupTicksBeforeDraw = 10;
TickDecision Timer_DrawThumb(const ThumbTickState& s);

// The renderer's stops before it claims the panel (DrawingThumb).
struct DrawRequestState {
    bool dying = false, slideShowRunning = false, hasSinks = true, openedNewWindow = false, navigating = false;
    bool showThumbs = true, columnVisible = true, panelsButtonPressed = false, aboutBlank = false;
    bool drawingThumb = false;
    int hiddenColumnRetries = 0;
};
enum class DrawStart {
    Stop,                 // nothing to draw
    EmptyFrame,           // rebuild the empty frame and show it
    EmptyFrameAndLabel,   // the same, then rewrite the row label
    ColumnHidden,         // retry later when rearm is set
    Busy,                 // another draw of this panel runs: leave it alone
    Proceed,              // claim DrawingThumb and capture
};
struct DrawStartDecision {
    DrawStart action;
    bool clearNavigating = false;  // OpenedNewWindow: Navigating and OpenedNewWindow go False
    bool rearm = false;
    int hiddenColumnRetries = 0;
};
// While the column is hidden for other reasons the draw is retried, at most
// this many ticks in a row; showing the column asks for a draw anyway.
inline constexpr int kHiddenColumnRetries = 200;
DrawStartDecision DrawThumbPreconditions(const DrawRequestState& s);

// The browser element's size in twips before a whole-page capture.
struct EnlargeInput {
    float width = 0, height = 0;  // the element's, twips
    int tx = 15, ty = 15;
    std::int16_t arrowWidth = 0;  // twips: tx × the scroll-bar arrow
    std::int32_t scrollWidth = 0, scrollHeight = 0;
    bool frameset = false;
    std::int32_t framesWidth = 0, framesHeight = 0;  // the frame set's extent, pixels
};
struct ElementSize {
    float width, height;
};
// Products outside 32 bits raise error 6.
ElementSize EnlargedBrowserSize(const EnlargeInput& in);

// Puts a scroll value back after the whole-page capture: written once when
// it differs, then again while the page still shows another value, at most
// five times more. Returns how many times it was written.
int RestoreScrollValue(const std::function<std::int32_t()>& get, const std::function<void(std::int32_t)>& set,
                       std::int32_t target);

// The renderer's error report: none for errors 9 and 91 or before the first
// step (running line number 0).
std::optional<std::string> DrawThumbErrorText(std::int32_t number, const std::string& description, int debugCode);
std::string FixUPImageObjErrorText(std::int32_t number, const std::string& description, int debugCode);

// A frame's values as its document sink gives them.
struct FrameSink {
    std::int32_t left = 0, top = 0;                      // the frame's browser object in its container
    std::int32_t offsetWidth = 0, offsetHeight = 0;      // of its body
};
// Width of the top row of frames and height of the left column; the origin
// is the frame set's clientLeft and clientTop. Sums outside 32 bits raise error 6.
struct PageExtent {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PageExtent&) const = default;
};
PageExtent GetFramesPageSize(double clientLeft, double clientTop, const std::vector<FrameSink>& frames);

}  // namespace tabrelle::thumbs
