/*
 * Works out a one-column list's layout and what pointer events on it mean. It keeps nothing
 * itself: the list model, Flags and a State that carries the bar and re-entry marks between runs
 * are passed in. GridPlace gives the place that AdjustGridWidth applies; that run sizes column and
 * rows, weighs the rows' total against the list's height, settles the bar, and may append a filler
 * row for the next run to take off. DecideClick turns a height into a row, and that into an
 * action. Row 0's height stands for all panel rows throughout.
 */
#include "app/mainwindow/grid_rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tabrelle::grid {

// nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives 4.
double Nearest(double x) { return std::nearbyint(x); }

std::int32_t TextRowHeight(int textHeightPixels, double tppy) {
    auto h = static_cast<std::int32_t>(Nearest(2 * tppy + tppy * textHeightPixels));
    // At 15 twips a pixel, a 10-pixel text gives 180 twips, or 12 pixels, and is raised to 270; a
    // 20-pixel text gives 330 and stays.
    if (h / tppy < 18) h = static_cast<std::int32_t>(Nearest(18 * tppy));
    return h;
}

double GridWidth(double leftBoxInnerWidth, const Metrics& m) {
    return std::max(0.0, Nearest(leftBoxInnerWidth - 3 * m.cxBorder * m.tppx));
}

double ColumnWidth(double gridWidth, bool scrollBarShown, const Metrics& m) {
    // With default metrics a 2000-twip list gets a column of 2000 - 240 - 15 = 1745 beside the
    // bar, else 2015.
    const double w = scrollBarShown ? Nearest(gridWidth - m.cxHScroll * m.tppx - m.tppx)
                                    : Nearest(gridWidth + m.cxBorder * m.tppx);
    return std::max(0.0, w);
}

double ThumbHeight(double gridWidth, bool resizeDuringPreview, double browserWidth, double browserHeight,
                   bool scrollBarShown, const Metrics& m) {
    const double c = Nearest(gridWidth + m.cxBorder * m.tppx);
    // Returns before the bar is taken off, so in this mode row heights don't depend on the bar.
    if (resizeDuringPreview) return std::max(0.0, c);
    // A browser without area gives a square picture.
    double th = browserWidth > 0 && browserHeight > 0 ? Nearest(c / (browserWidth / browserHeight)) : c;
    // For a 2000-twip list and an 800 x 600 browser: 2015 / 1.333 rounds to 1511, less 240 is
    // 1271.
    if (scrollBarShown) th = Nearest(th - m.cxHScroll * m.tppx);
    return std::max(0.0, th);
}

// Reads list.Width and s.scrollBarShown, so both must be set first, and a change of the bar calls
// for another pass.
void SetGridRowHeights(comctl::PanelListModel& list, const Metrics& m, const Flags& f, const State& s,
                       double browserWidth, double browserHeight) {
    const double th = ThumbHeight(list.Width, f.resizeDuringPreview, browserWidth, browserHeight, s.scrollBarShown, m);
    for (int i = 0; i < list.Rows(); ++i) {
        // A filler row keeps the height it was given; a row being added for a new panel is sized
        // like the rest.
        if (i > f.panelUBound && !f.addingWebBrowser) break;
        list.SetCurrentCell(i, 0);
        auto& r = list.Row(i);
        r.TextAlignment = comctl::kAlignLeftBottom;
        r.PictureAlignment = comctl::kAlignLeftTop;
        list.SetRowHeight(i, f.showThumbs ? s.textRowHeightTwips + th : s.textRowHeightTwips);
    }
}

Place GridPlace(double leftBoxInnerWidth, double leftBoxInnerHeight, double coolBarHeight, const Metrics& m) {
    Place p;
    p.top = Nearest(coolBarHeight - m.cyBorder * m.tppx);
    p.left = Nearest((m.cxBorder - 1) * m.tppx);
    p.height = std::max(0.0, Nearest(leftBoxInnerHeight - coolBarHeight + m.cyBorder * m.tppy));
    p.width = GridWidth(leftBoxInnerWidth, m);
    return p;
}

bool AdjustGridWidth(comctl::PanelListModel& list, const Place& place, const Metrics& m, const Flags& f, State& s,
                     bool callerRefreshes, double browserWidth, double browserHeight, const Calls& calls) {
    // A slide show also clears the guard, while the re-entry test below leaves it to the run that
    // set it.
    if (f.slideShowRunning) {
        s.adjusting = false;
        return false;
    }
    if (s.adjusting) return false;
    s.adjusting = true;
    // The guard is cleared however the run ends, so later runs go on.
    struct Clear {
        State& s;
        ~Clear() { s.adjusting = false; }
    } clear{s};

    list.Width = place.width;
    list.Height = place.height;
    list.ColumnWidth = ColumnWidth(list.Width, s.scrollBarShown, m);
    // This first pass uses the bar state of the previous run, so h0 below is a height under that
    // state.
    SetGridRowHeights(list, m, f, s, browserWidth, browserHeight);

    const double h0 = list.Rows() > 0 ? list.RowHeight(0) : 0;
    const double hg = list.Height;
    const int n = list.Rows();
    const bool filler = n - 1 > f.panelUBound;
    // The filler is left out of the total. Both n and t are read before it is removed and keep
    // counting it afterwards.
    const double t = filler ? h0 * (n - 1) : h0 * n;
    // Rows may exceed the list by one bar width before a bar is needed: three rows of 1781 make
    // 5343, so a height of 5200 passes the 5103 limit and 5000 does not.
    const double t2 = f.resizeDuringPreview ? t : t - m.cxVScroll * m.tppx;
    // Saved because removing the filler clears the mark, and the tests below need to know whether
    // the bar was up.
    const bool s0 = s.scrollBarShown;
    bool changed = false;

    if (filler) {
        if (!f.addingWebBrowser) {
            list.RemoveRow(n - 1);
            list.Tag.clear();
        }
        s.scrollBarShown = false;
    }
    // If the rows fit, the bar was up and there was no filler, no branch applies: the bar stays, a
    // filler is added below, and the next run decides.
    if (hg < t) {
        if (f.resizeDuringPreview) {
            changed = !s0;
            s.scrollBarShown = true;
            list.ScrollBar = true;
        } else if (hg >= t2) {
            changed = s.scrollBarShown;
            s.scrollBarShown = false;
            list.ScrollBar = false;
        } else {
            changed = !s.scrollBarShown;
            s.scrollBarShown = true;
            list.ScrollBar = true;
        }
    } else if (!s0) {
        s.scrollBarShown = false;
        list.ScrollBar = false;
    } else if (!s.scrollBarShown) {
        // The bar was kept for a filler row that is gone now. It goes only
        // when the rows fit at their height without it; else the next run
        // would find them cut off with no bar to reach them, and the list
        // would flip between the two states on every run.
        const int panelRows = filler ? n - 1 : n;
        // Height of a row as it would be without the bar. Two panels need 3562 of 5000 and lose
        // the bar; three fit at 1541 each but need 5103 at full height, so they keep it.
        const double full =
            f.showThumbs ? s.textRowHeightTwips + ThumbHeight(list.Width, f.resizeDuringPreview, browserWidth,
                                                               browserHeight, false, m)
                         : s.textRowHeightTwips;
        const double fullT = full * panelRows;
        const double fullT2 = f.resizeDuringPreview ? fullT : fullT - m.cxVScroll * m.tppx;
        if (hg >= fullT2) {
            list.ScrollBar = false;
            changed = true;
        } else {
            s.scrollBarShown = true;
        }
    }
    list.ColumnWidth = ColumnWidth(list.Width, s.scrollBarShown, m);
    // The second test catches a bar dropped with its filler when hg >= t2: the mark was already
    // cleared, so changed stays false there.
    if (changed || (!callerRefreshes && s.scrollBarShown != s0)) {
        // Rows get their final heights before the callbacks, which still run under the guard: a
        // layout run they start returns false.
        SetGridRowHeights(list, m, f, s, browserWidth, browserHeight);
        if (calls.RefreshGridRows) calls.RefreshGridRows();
        if (calls.RedrawAllThumbs) calls.RedrawAllThumbs();
    }
    s.adjusting = false;

    const int rows = list.Rows();
    const double rowH0 = rows > 0 ? list.RowHeight(0) : 0;
    if (s.scrollBarShown && hg > rows * rowH0) {
        // The bar shows but the rows leave room: a filler row just taller
        // than the room keeps the bar's range.
        list.AddRow();
        // Two rows of 1541 in 5000 leave 1918, so the filler is 1938 and the total passes the
        // list's height by 20.
        list.SetRowHeight(rows, Nearest(hg - rows * rowH0 + 20));
        list.SetCurrentCell(rows, 0);
        list.Row(rows).Text.clear();
        list.Tag = kFillerTag;
        list.Row(rows).BackColor = list.BackColorBkg;
    }
    list.SetTopRow(list.TopRow());
    return true;
}

namespace {
// Start offsets of the UTF-8 characters of a text.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> out;
    // Continuation bytes have the form 10xxxxxx and are skipped, so the result's size is the
    // number of characters.
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    return out;
}
}  // namespace

// Estimates the length from the average character width, less one, then drops characters while the
// text measures too wide. A measure that throws gives "".
std::string FitTextToWidth(std::int32_t widthTwips, const std::string& text,
                           const std::function<int(const std::string&)>& measure, double tppx) {
    try {
        const double avail = Nearest(widthTwips - 3 * tppx);
        const double w = Nearest(tppx * measure(text));
        if (w < avail) return text;
        // Must come before the division by w below.
        if (w <= 0) return {};
        const std::vector<size_t> starts = CharStarts(text);
        const auto length = static_cast<double>(starts.size());
        // For "WWWWiiiiii" at 1500 twips, avail is 1455 and w 3300: 4.4 rounds to 4, less one is
        // 3. "WWW" measures 1800, so the loop cuts to "WW".
        const auto k = static_cast<long>(Nearest(avail / w * length)) - 1;
        std::string s;
        size_t chars = 0;
        if (k > 0) {
            chars = std::min(static_cast<size_t>(k), starts.size());
            s = text.substr(0, chars < starts.size() ? starts[chars] : text.size());
        }
        // In well-formed UTF-8 the first start is 0, so the last cut empties s and ends the loop
        // before chars can pass below 0.
        while (!s.empty() && Nearest(tppx * measure(s)) >= avail) {
            --chars;
            s.resize(starts[chars]);
        }
        return s;
    } catch (...) {
        return {};
    }
}

int RowUnderPointer(double y, double rowHeight0, int topRow) {
    if (rowHeight0 <= 0 || y < 0) return -1;
    // The result may lie past the last row; callers must check it against their own bounds.
    return static_cast<int>(static_cast<long long>(Nearest(y)) / static_cast<long long>(rowHeight0)) + topRow;
}

bool OnCloseSpot(double x, double y, int row, int topRow, double rowHeight0, double columnWidth, bool showThumbs,
                 const Metrics& m) {
    const double w = (showThumbs ? 12 : 13) * m.tppx;
    const double h = (showThumbs ? 9 : 10) * m.tppy;
    // y counts from the top of the first visible row. Only the left and lower edges are tested, so
    // row must be the one under the point.
    return x >= columnWidth - w && y - (row - topRow) * rowHeight0 <= h;
}

bool RowHasPanel(int row, int panelUBound) { return row >= 0 && row <= panelUBound; }

ClickResult DecideClick(const ClickInput& in, const Metrics& m) {
    ClickResult r;
    const int row = RowUnderPointer(in.y, in.rowHeight0, in.topRow);
    // With no row under the pointer the click lies past every panel.
    const int clicked = row < 0 ? in.panelUBound + 1 : row;
    r.gridClickedPanel = clicked;
    const bool below = row < 0 || row > in.panelUBound || row > in.rows - 1;
    if (in.button == 1) {
        // A left click past the panels, filler included, keeps the earlier clicked panel.
        if (row < 0 || row > in.panelUBound) {
            r.gridClickedPanel = in.previousClicked;
            return r;
        }
        if (row > in.rows - 1) {
            r.action = ClickResult::Action::FocusActive;
            return r;
        }
        // Tested before selection, so a close click never selects as well; a sole panel can't be
        // closed this way.
        if (in.panelUBound > 0 &&
            OnCloseSpot(in.x, in.y, row, in.topRow, in.rowHeight0, in.columnWidth, in.showThumbs, m)) {
            r.action = ClickResult::Action::Delete;
            r.panel = row;
            return r;
        }
        // Selection follows the list's current row, not the row computed from y.
        if (in.currentRow != in.activePanel) {
            r.action = ClickResult::Action::Select;
            r.panel = in.currentRow;
        } else {
            r.action = ClickResult::Action::FocusActive;
        }
        return r;
    }
    if (in.button == 2) {
        r.action = ClickResult::Action::Menu;
        if (!below) {
            r.refreshEnabled = r.saveImageEnabled = true;
            r.deleteEnabled = in.browserCount >= 2;
            r.startAutoLoadEnabled = in.clickedReadyState >= 4;
        }
        return r;
    }
    return r;
}

int RowToShow(int activePanel, int topRow, double rowHeight0, double gridHeight) {
    const int d = activePanel - topRow;
    // With rows of 1000 and top row 1, row 3 needs 3000: a height of 2999 cuts it off, and it
    // becomes the top row.
    if (d >= 0 && rowHeight0 * (d + 1) <= gridHeight) return topRow;
    return activePanel;
}

AdjustTick DecideAdjustTick(bool appClosing, bool pending, bool primaryButtonDown, bool formLoading) {
    // The order matters: a held button is tested before loading, so a pending request waits even
    // while the form loads.
    if (appClosing) return AdjustTick::DisableOnly;
    if (!pending) return AdjustTick::DisableAndClear;
    if (primaryButtonDown) return AdjustTick::Wait;
    if (formLoading) return AdjustTick::DisableAndClear;
    return AdjustTick::Run;
}

}  // namespace tabrelle::grid
