/*
 * Computes the history window's control rectangles and column widths in twips, and the next sort
 * state after a header click. LayoutSpecialFolders works from the outer window size, so a known
 * client size goes through SFOuterWidth and SFOuterHeight first. Its steps build on one another:
 * the list widths fix the right side, the buttons and the list height follow, and the lower labels
 * hang below the lists.
 */
#include "app/features/history/history_layout.h"

#include <cmath>

namespace tabrelle {
namespace {

// Ties go to the even number in the default rounding mode: 2.5 gives 2.
double R(double v) { return std::nearbyint(v); }

}  // namespace

double SFOuterWidth(double clientWidth, const SFMetrics& m) { return clientWidth + 2 * R(m.frameXPx * m.twipsX); }
double SFOuterHeight(double clientHeight, const SFMetrics& m) {
    return clientHeight + R(m.captionPx * m.twipsY) + 2 * R(m.frameYPx * m.twipsY);
}

bool LayoutSpecialFolders(SFControls& c, double width, double height, const SFMetrics& m) {
    const double captionHeight = R(m.captionPx * m.twipsY);
    const double frameWidth = R(m.frameXPx * m.twipsX);
    const double frameHeight = R(m.frameYPx * m.twipsY);
    const double gap = R(c.cbClose.Height / 4);
    auto size = [](double& field, double v) {
        // The test precedes rounding, so -0.3 is refused though it would round to 0. The field
        // then keeps its old value, while changes made earlier in the pass stay.
        if (v < 0) return false;
        field = R(v);
        return true;
    };

    c.lvLeftBox.Left = 0;
    c.lbLeft.Left = 0;
    if (!size(c.lvLeftBox.Width, width * 0.4 - frameWidth)) return false;
    c.lvRightBox.Left = c.lvLeftBox.Width;
    c.lbRight.Left = c.lvLeftBox.Width;
    if (!size(c.lvRightBox.Width, width - (c.lvLeftBox.Width + 2 * frameWidth))) return false;
    const double labelEdge = c.lbRight.Left + c.lbRight.Width;

    c.cbClose.Top = R(height - c.cbClose.Height - captionHeight - gap - frameHeight);
    c.cbClose.Left = R(width - c.cbClose.Width - gap - frameWidth);
    c.cbHelp.Top = c.cbClose.Top;
    c.cbHelp.Left = R(c.cbClose.Left - c.cbHelp.Width - 2 * gap);

    const double topBand = c.lvLeftBox.Top + captionHeight + c.cbClose.Height;
    if (!size(c.lvLeftBox.Height, height - gap - topBand - 2 * frameHeight)) return false;
    c.lvRightBox.Height = c.lvLeftBox.Height;

    c.lbURL.Top = c.lvLeftBox.Top + c.lvLeftBox.Height;
    c.lbURL.Left = 0;
    if (!size(c.lbURL.Width, c.cbHelp.Left - frameWidth)) return false;

    const double x = width - c.cbLeaveOpen.Width - frameWidth;
    // Right-aligned unless that would cover the label: at width 8000 with the defaults, x is 5048
    // and labelEdge 5552, so Left becomes 5612.
    c.cbLeaveOpen.Left = R(x > labelEdge ? x : labelEdge + frameWidth);

    c.lbInstruct2.Left = 0;
    c.lbInstruct2.Top = c.lbURL.Top + c.lbURL.Height;

    const double left[3] = {0.4, 0.4, 0.2}, right[4] = {0.6, 0.15, 0.05, 0.2};
    for (int i = 0; i < 3; ++i) c.leftColumns[i] = R(c.lvLeftBox.Width * left[i]);
    for (int i = 0; i < 4; ++i) c.rightColumns[i] = R(c.lvRightBox.Width * right[i]);
    return true;
}

SortState ClickColumn(SortState current, int column) {
    if (current.column == column) return {column, !current.ascending};
    return {column, true};
}

}  // namespace tabrelle
