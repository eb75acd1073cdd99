/*
 * Converts the system's frame and border sizes from pixels to twips and derives the form's size
 * and the positions on it by plain arithmetic, without touching a window.
 */
#include "app/dialogs/splash/splash_layout.h"

#include "platform/winui/twips.h"

namespace tabrelle::splash {

Frame FrameTwips(const winui::Metrics& m, double tppx, double tppy) {
    Frame f;
    // At 2.5 twips per pixel, 3 pixels make 7.5 and round to 8, while 1 pixel makes 2.5 and rounds
    // to 2.
    f.fx = winui::RoundHalfEven(m.Get(winui::SM_CXFRAME) * tppx);
    f.fy = winui::RoundHalfEven(m.Get(winui::SM_CYFRAME) * tppy);
    f.bx = winui::RoundHalfEven(m.Get(winui::SM_CXBORDER) * tppx);
    f.by = winui::RoundHalfEven(m.Get(winui::SM_CYBORDER) * tppy);
    return f;
}

Layout Arrange(const Frame& f, double imgWidth, double imgHeight, double productNameWidth, double versionHeight) {
    Layout l;
    l.imgLeft = f.fy / 2.0;
    l.imgTop = f.fx / 2.0;
    l.formWidth = imgWidth + 2.0 * f.fx + 2.0 * f.bx;
    l.formHeight = imgHeight + 2.0 * f.fy + 2.0 * f.by;
    // With a form 3900 wide, fx 60, bx 15 and a label of 1200, this gives 3900 - 120 - 60 - 1200 =
    // 2520.
    l.productNameLeft = l.formWidth - 2.0 * f.fx - 4.0 * f.bx - productNameWidth;
    l.versionLeft = 2.0 * f.fx;
    l.versionTop = l.formHeight - 2.0 * f.fy - versionHeight;
    return l;
}

}  // namespace tabrelle::splash
