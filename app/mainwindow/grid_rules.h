#pragma once
// What decides the panel list, without a window: row heights, column and
// list widths, the layout run with its scroll bar and filler row, label
// fitting, the row under the pointer and what a click does, keeping the
// active row in view, and the deferred layout tick. Geometry is in twips.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/comctl/panellist_model.h"

namespace tabrelle::grid {

inline constexpr const char* kFillerTag = "dummy";
inline constexpr const char* kDefaultToolTip = "Web Panel Tabs w/Thumbnail Preview Images";

// Whole-number rounding, halves to even.
double Nearest(double x);

struct Metrics {
    double tppx = 15, tppy = 15;
    int cxBorder = 1, cyBorder = 1;  // SM_CXBORDER, SM_CYBORDER
    int cxVScroll = 16;              // SM_CXVSCROLL
    int cxHScroll = 16;              // SM_CXHSCROLL (used across, as the rows do)
};

// Program-wide values the list reads.
struct Flags {
    bool showThumbs = true;
    bool resizeDuringPreview = false;
    bool addingWebBrowser = false;
    bool slideShowRunning = false;
    bool thumbRedrawPending = false;
    bool formLoading = false;
    bool appClosing = false;
    int panelUBound = 0;
};

// Values the list keeps between runs.
struct State {
    bool scrollBarShown = false;  // GridScrollBarShown
    bool adjusting = false;       // AdjustingGrid
    std::int32_t textRowHeightTwips = 270;
    std::int32_t textHeightPixels = 16;
};

// TextRowHeightTwips from the sample text's height: two pixels more, at
// least 18 pixels.
std::int32_t TextRowHeight(int textHeightPixels, double tppy);

// The list's width in the pane: the pane's inner width less three borders.
double GridWidth(double leftBoxInnerWidth, const Metrics& m);
// Column 0: the list's width less the bar and a pixel while the bar shows,
// else one border wider than the list.
double ColumnWidth(double gridWidth, bool scrollBarShown, const Metrics& m);
// Thumbnail height: square with ResizeDuringPreviewGeneration, else the
// shape of panel 0's browser (square when it has no area), a bar's width
// less while the bar shows; never below 0.
double ThumbHeight(double gridWidth, bool resizeDuringPreview, double browserWidth, double browserHeight,
                   bool scrollBarShown, const Metrics& m);
// Every panel row's height and alignments (rows past the last panel only
// while a panel is being added).
void SetGridRowHeights(comctl::PanelListModel& list, const Metrics& m, const Flags& f, const State& s,
                       double browserWidth, double browserHeight);

// The list's place in pbLeftBox.
struct Place {
    double left = 0, top = 0, width = 0, height = 0;
};
Place GridPlace(double leftBoxInnerWidth, double leftBoxInnerHeight, double coolBarHeight, const Metrics& m);

// Work the layout run asks of the form.
struct Calls {
    std::function<void()> RefreshGridRows, RedrawAllThumbs;
};
// The layout run. The model's place and size are set from `place`; row
// heights use the browser's shape. Returns false when it did nothing (a
// slide show, or a run already going).
bool AdjustGridWidth(comctl::PanelListModel& list, const Place& place, const Metrics& m, const Flags& f, State& s,
                     bool callerRefreshes, double browserWidth, double browserHeight, const Calls& calls);

// The label cut from its end (whole characters) until it fits in the width
// less three pixels; "" when not even the first character fits. measure
// gives a text's width in pixels.
std::string FitTextToWidth(std::int32_t widthTwips, const std::string& text,
                           const std::function<int(const std::string&)>& measure, double tppx);

// The row under a height in the list: -1 when none can be (row 0 has no
// height).
int RowUnderPointer(double y, double rowHeight0, int topRow);
// Whether a point is on the close button of its row.
bool OnCloseSpot(double x, double y, int row, int topRow, double rowHeight0, double columnWidth, bool showThumbs,
                 const Metrics& m);

// What a button-up on the list does.
struct ClickInput {
    int button = 1;
    double x = 0, y = 0;
    int topRow = 0, rows = 0, currentRow = 0;
    double rowHeight0 = 0, columnWidth = 0;
    int panelUBound = 0, activePanel = 0;
    bool showThumbs = true;
    int previousClicked = 0;
    int browserCount = 1;
    std::int32_t clickedReadyState = 0;  // ready state of the clicked panel's browser
};
struct ClickResult {
    int gridClickedPanel = 0;
    enum class Action { None, FocusActive, Delete, Select, Menu } action = Action::None;
    int panel = -1;  // the panel deleted or selected
    // Menu items for Action::Menu.
    bool refreshEnabled = false, saveImageEnabled = false, deleteEnabled = false, startAutoLoadEnabled = false;
};
ClickResult DecideClick(const ClickInput& in, const Metrics& m);

// The tooltip for a row (title of its panel, else the list's own text).
bool RowHasPanel(int row, int panelUBound);

// The first row to show so that the active panel's row is wholly visible;
// the current first row when it is already.
int RowToShow(int activePanel, int topRow, double rowHeight0, double gridHeight);

// What a tick of the deferred layout does.
enum class AdjustTick { DisableOnly, Wait, DisableAndClear, Run };
AdjustTick DecideAdjustTick(bool appClosing, bool pending, bool primaryButtonDown, bool formLoading);

}  // namespace tabrelle::grid
