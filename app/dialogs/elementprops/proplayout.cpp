/*
 * Computes the sheet's outer size and the positions of its parts in twips from the system's frame,
 * caption and border sizes in pixels.
 */
#include "app/dialogs/elementprops/proplayout.h"

#include <cmath>

namespace tabrelle::elementprops {

FormLayout LayOut(const FormMetrics& m, int okHeight) {
    FormLayout f;
    // With the default metrics: 5292 + 240 + 120 = 5652 twips.
    f.width = kTabStrip.width + 2 * kTabStrip.left + static_cast<int>(std::lround(2 * m.frameX * m.twipsPerPixelX));
    // The strip's left offset serves as the margin above and below too.
    f.height = kTabStrip.height + okHeight + 2 * kTabStrip.left +
               static_cast<int>(std::lround(2 * m.frameY * m.twipsPerPixelY + m.caption * m.twipsPerPixelY));
    // Integer division: for a 375 high button the gap is 187, giving 120 + 4572 + 187 = 4879.
    f.okTop = kTabStrip.top + kTabStrip.height + okHeight / 2;
    f.pageLeft = static_cast<int>(std::lround(15 * m.twipsPerPixelX + m.borderX * m.twipsPerPixelX));
    f.pageTop = static_cast<int>(std::lround(50 * m.twipsPerPixelY + m.borderY * m.twipsPerPixelY)) + kSeparatorTop;
    return f;
}

TwipBox NameBox(bool captionEmpty) {
    TwipBox b{kValueLeft, kRowTops[0], kValueWidth, kRowHeight + 45};
    if (captionEmpty) {
        // The width must grow by what the left edge moves: 972 twips, from 3948 to 4920, which
        // keeps the right edge at 5040.
        b.width += kValueLeft - kCaptionLeft;
        b.left = kCaptionLeft;
    }
    return b;
}

}  // namespace tabrelle::elementprops
