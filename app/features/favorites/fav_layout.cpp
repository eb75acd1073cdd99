#include "app/features/favorites/fav_layout.h"

#include "app/foundation/conversions.h"

namespace tabrelle::favorites {
namespace {

double Whole(double v) { return CIntValue(v); }

// A size property refuses negative values (invalid property value).
void SetSize(double& field, double value) {
    if (value < 0) RaiseError(380, "frmFavTView");
    field = value;
}

}  // namespace

double OuterWidth(double clientWidth, const FavMetrics& m) { return clientWidth + 2 * Whole(m.frameXPx * m.twipsX); }
double OuterHeight(double clientHeight, const FavMetrics& m) {
    return clientHeight + Whole(m.captionPx * m.twipsY) + 2 * Whole(m.frameYPx * m.twipsY);
}

bool LayoutFavorites(FavControls& c, double Width, double Height, const FavMetrics& m) {
    try {
        const double capH = Whole(m.captionPx * m.twipsY);
        const double frameW = Whole(m.frameXPx * m.twipsX);
        const double frameH = Whole(m.frameYPx * m.twipsY);
        const double q = Whole(c.cbClose.Height / 4);
        c.tvFav.Left = 0;
        SetSize(c.tvFav.Width, Width - 2 * frameW);
        c.lbInstruct.Left = c.tvFav.Left;
        c.cbClose.Top = Height - c.cbClose.Height - capH - q - frameH;
        c.cbClose.Left = Width - c.cbClose.Width - q - frameW;
        c.cbHelp.Top = c.cbClose.Top;
        c.cbHelp.Left = c.cbClose.Left - c.cbHelp.Width - 2 * q;
        SetSize(c.tvFav.Height, Height - q - Whole(c.tvFav.Top + capH + c.cbClose.Height) - 2 * frameH);
        const double lbRight = Whole(c.lbInstruct.Left + c.lbInstruct.Width);
        const double ckLeft = Whole(Width - c.ckLeaveOpen.Width - frameW);
        c.lbInstruct2.Left = c.tvFav.Left;
        c.lbInstruct2.Top = c.tvFav.Top + c.tvFav.Height;
        c.ckLeaveOpen.Left = ckLeft > lbRight ? ckLeft : lbRight + frameW;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tabrelle::favorites
