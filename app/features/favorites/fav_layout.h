#pragma once
// The favourites window's layout arithmetic, in twips, without a window.
#include "app/foundation/alarmlayout.h"

namespace tabrelle::favorites {

// System metrics in pixels and the screen's twips per pixel.
struct FavMetrics {
    double captionPx = 18;   // caption height
    double frameXPx = 4;     // sizing frame width
    double frameYPx = 4;     // sizing frame height
    double hScrollPx = 16;   // horizontal scroll-bar height
    double twipsX = 15, twipsY = 15;
};

// Controls at their design places (left, top, width, height).
struct FavControls {
    TwipRect tvFav{120, 480, 6132, 6972};
    TwipRect lbInstruct{120, 0, 2052, 372};
    TwipRect lbInstruct2{120, 7560, 3252, 372};
    TwipRect lbLoading{3120, 0, 3132, 252};
    TwipRect ckLeaveOpen{3480, 240, 2892, 252};
    TwipRect cbHelp{3960, 7680, 1092, 312};
    TwipRect cbClose{5160, 7680, 1092, 312};
};

// The design client area.
constexpr double kDesignClientWidth = 6384, kDesignClientHeight = 8196;

// Lays the controls out for a window of outer size width x height. A step
// that would give a control a negative size (or a number beyond 16 bits)
// ends the pass: the controls keep what was set so far. False then.
bool LayoutFavorites(FavControls& controls, double width, double height, const FavMetrics& metrics);

// The outer size for a client area, as the layout counts the frame.
double OuterWidth(double clientWidth, const FavMetrics& m);
double OuterHeight(double clientHeight, const FavMetrics& m);

}  // namespace tabrelle::favorites
