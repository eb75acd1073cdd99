#pragma once
// The favourites window's layout arithmetic, in twips, without a window.
#include <string>
#include <vector>

#include "app/foundation/alarmlayout.h"
#include "app/foundation/textwrap.h"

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

// The captions in the fonts at hand, in twips.
struct FavTexts {
    TextWidth width;        // a text's width in the hints' font
    double lineHeight = 0;  // one line of that font
    std::string instruct, instruct2;             // the hints above and below the tree
    double loadingWidth = 0, loadingHeight = 0;  // lbLoading's caption in its bold font
    double checkWidth = 0, checkHeight = 0;      // ckLeaveOpen, its box and caption
};

// The hints as they wrap.
struct FavLines {
    std::vector<std::string> lbInstruct, lbInstruct2;
};

// LayoutFavorites for captions wider or taller than their design boxes:
// - lbLoading and ckLeaveOpen take their captions' sizes, the box below the
//   notice, both at the right and inside the window;
// - lbInstruct wraps in the room left of them (never narrower than designed
//   or than its widest word) and the tree starts below the taller side;
// - lbInstruct2 wraps in the room left of the buttons and the tree ends
//   where the hint still fits above the window's bottom.
// Otherwise the controls go where LayoutFavorites puts them. False, with
// the controls as far as they got, where LayoutFavorites gives up.
bool LayoutFavoritesToFit(FavControls& controls, double width, double height, const FavMetrics& metrics,
                          const FavTexts& texts, FavLines& lines);

}  // namespace tabrelle::favorites
