/*
 * Places the controls of the favourites window for a given outer size, in twips. LayoutFavorites
 * does the plain arrangement: buttons at the lower right, the tree filling the space above, labels
 * around it. LayoutFavoritesToFit first sizes the labels to their texts and moves the tree's top,
 * then runs LayoutFavorites, and last corrects overlaps and overhang. Both change the controls in
 * place, so a false result can leave them partly moved.
 */
#include "app/features/favorites/fav_layout.h"

#include <algorithm>

#include "app/foundation/conversions.h"

namespace tabrelle::favorites {
namespace {

// Applied to single terms and not to the final positions, so regrouping a formula can shift a
// control slightly.
double Whole(double v) { return CIntValue(v); }

// A size property refuses negative values (invalid property value).
void SetSize(double& field, double value) {
    // Raises before the assignment, so the field keeps its old value.
    if (value < 0) RaiseError(380, "frmFavTView");
    field = value;
}

}  // namespace

// Adds the frame on both sides: a client width of 6000 with a 4 pixel frame at 15 twips gives 6000
// + 2 * 60 = 6120.
double OuterWidth(double clientWidth, const FavMetrics& m) { return clientWidth + 2 * Whole(m.frameXPx * m.twipsX); }
double OuterHeight(double clientHeight, const FavMetrics& m) {
    return clientHeight + Whole(m.captionPx * m.twipsY) + 2 * Whole(m.frameYPx * m.twipsY);
}

bool LayoutFavorites(FavControls& c, double Width, double Height, const FavMetrics& m) {
    try {
        const double capH = Whole(m.captionPx * m.twipsY);
        const double frameW = Whole(m.frameXPx * m.twipsX);
        const double frameH = Whole(m.frameYPx * m.twipsY);
        // A quarter of the button height serves as the margin: 100 for a button of 400.
        const double q = Whole(c.cbClose.Height / 4);
        c.tvFav.Left = 0;
        SetSize(c.tvFav.Width, Width - 2 * frameW);
        c.lbInstruct.Left = c.tvFav.Left;
        c.cbClose.Top = Height - c.cbClose.Height - capH - q - frameH;
        c.cbClose.Left = Width - c.cbClose.Width - q - frameW;
        c.cbHelp.Top = c.cbClose.Top;
        c.cbHelp.Left = c.cbClose.Left - c.cbHelp.Width - 2 * q;
        // Leaves the tree's bottom about one frame height above the buttons. A window too low for
        // this makes the value negative, which ends in the false below.
        SetSize(c.tvFav.Height, Height - q - Whole(c.tvFav.Top + capH + c.cbClose.Height) - 2 * frameH);
        const double lbRight = Whole(c.lbInstruct.Left + c.lbInstruct.Width);
        const double ckLeft = Whole(Width - c.ckLeaveOpen.Width - frameW);
        c.lbInstruct2.Left = c.tvFav.Left;
        c.lbInstruct2.Top = c.tvFav.Top + c.tvFav.Height;
        // The box keeps to the right edge unless the hint reaches that far; then it follows the
        // hint, even past the window's edge.
        c.ckLeaveOpen.Left = ckLeft > lbRight ? ckLeft : lbRight + frameW;
        return true;
    } catch (...) {
        return false;
    }
}

bool LayoutFavoritesToFit(FavControls& c, double Width, double Height, const FavMetrics& m, const FavTexts& t,
                          FavLines& lines) {
    // Fresh controls supply the minimum sizes, so repeated calls do not build on sizes grown
    // earlier.
    const FavControls design;
    const double capH = Whole(m.captionPx * m.twipsY);
    const double frameW = Whole(m.frameXPx * m.twipsX);
    const double frameH = Whole(m.frameYPx * m.twipsY);
    const double clientW = Width - 2 * frameW;
    const double clientH = Height - capH - 2 * frameH;

    // The notice and the box at the right, the box below the notice.
    c.lbLoading.Width = std::max(design.lbLoading.Width, t.loadingWidth);
    c.lbLoading.Height = std::max(design.lbLoading.Height, t.loadingHeight);
    c.ckLeaveOpen.Width = std::max(design.ckLeaveOpen.Width, t.checkWidth);
    c.ckLeaveOpen.Height = std::max(design.ckLeaveOpen.Height, t.checkHeight);
    c.ckLeaveOpen.Top = std::max(design.ckLeaveOpen.Top, c.lbLoading.Top + c.lbLoading.Height);

    // The upper hint wraps left of them (the tree's left edge is the window's).
    const double column = std::max(c.ckLeaveOpen.Width, c.lbLoading.Width);
    // At least as wide as the longest word, so wrapping between words is enough.
    const double room = std::max({clientW - column - frameW, design.lbInstruct.Width, WidestWord(t.instruct, t.width)});
    lines.lbInstruct = WrapText(t.instruct, room, t.width);
    c.lbInstruct.Width = std::max(design.lbInstruct.Width, WidestLine(lines.lbInstruct, t.width));
    c.lbInstruct.Height = std::max(design.lbInstruct.Height, lines.lbInstruct.size() * t.lineHeight);

    // The tree starts below the taller side.
    const double band = std::max({c.lbInstruct.Top + c.lbInstruct.Height, c.ckLeaveOpen.Top + c.ckLeaveOpen.Height,
                                  c.lbLoading.Top + c.lbLoading.Height});
    // Must come before LayoutFavorites, which works out the tree's height from its top.
    c.tvFav.Top = std::max(design.tvFav.Top, band + frameH);

    if (!LayoutFavorites(c, Width, Height, m)) return false;

    // The box ends inside the window unless that would put it on the hint.
    const double lbRight = c.lbInstruct.Left + c.lbInstruct.Width;
    if (c.ckLeaveOpen.Left + c.ckLeaveOpen.Width > clientW)
        c.ckLeaveOpen.Left = std::max(lbRight + frameW, clientW - c.ckLeaveOpen.Width);
    c.lbLoading.Left = std::max(lbRight + frameW, std::min(design.lbLoading.Left, clientW - c.lbLoading.Width));

    // The lower hint wraps left of the buttons; the tree gives up the height it needs.
    const double room2 =
        std::max(c.cbHelp.Left - frameW - c.lbInstruct2.Left, WidestWord(t.instruct2, t.width));
    lines.lbInstruct2 = WrapText(t.instruct2, room2, t.width);
    c.lbInstruct2.Width = WidestLine(lines.lbInstruct2, t.width);
    c.lbInstruct2.Height = std::max(design.lbInstruct2.Height, lines.lbInstruct2.size() * t.lineHeight);
    // With the hint's top at 3000, its height 600 and a client height of 3400, over is 200: the
    // tree loses 200 and the hint moves up by 200, so they still touch.
    const double over = c.lbInstruct2.Top + c.lbInstruct2.Height - clientH;
    if (over > 0) {
        if (c.tvFav.Height < over) return false;
        c.tvFav.Height -= over;
        c.lbInstruct2.Top -= over;
    }
    return true;
}

}  // namespace tabrelle::favorites
