#pragma once
// The history window's layout arithmetic and list sorting, in plain code.
#include <cstdint>

#include "app/foundation/alarmlayout.h"

namespace tabrelle {

// System metrics in pixels and the screen's twips per pixel.
struct SFMetrics {
    double captionPx = 18;
    double frameXPx = 4;
    double frameYPx = 4;
    double twipsX = 15, twipsY = 15;
};

// Controls at their design places (left, top, width, height).
struct SFControls {
    TwipRect lbLeft{120, 240, 2412, 240};
    TwipRect lbRight{3900, 240, 2412, 240};
    TwipRect cbLeaveOpen{6804, 240, 2892, 252};
    TwipRect lvLeftBox{0, 480, 3900, 6852};
    TwipRect lvRightBox{3900, 480, 5916, 6852};
    TwipRect lbURL{0, 7332, 8400, 252};
    TwipRect lbInstruct2{0, 7584, 6000, 252};
    TwipRect cbHelp{7920, 7860, 612, 372};
    TwipRect cbClose{9084, 7860, 612, 372};
    double leftColumns[3] = {0, 0, 0};
    double rightColumns[4] = {0, 0, 0, 0};
};

constexpr double kSFDesignWidth = 9816, kSFDesignHeight = 8340;

// Lays the controls out for a window of outer size width x height (twips).
// A step that would give a negative size ends the pass silently: false.
bool LayoutSpecialFolders(SFControls& c, double width, double height, const SFMetrics& m);
double SFOuterWidth(double clientWidth, const SFMetrics& m);
double SFOuterHeight(double clientHeight, const SFMetrics& m);

// A list's sort: the column clicked and the order.
struct SortState {
    int column = 0;
    bool ascending = true;
};
// The same column flips the order; another column sorts by it, ascending.
SortState ClickColumn(SortState current, int column);

}  // namespace tabrelle
