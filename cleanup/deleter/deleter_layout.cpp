/*
 * Works out the window from the inside outward: frame, borders and caption are added to picture
 * and bar, then subtracted again for the client area.
 */
#include "cleanup/deleter/deleter_layout.h"

#include <algorithm>

namespace deleter {

Layout ComputeLayout(int pictureWidth, int pictureHeight, int barHeight, const Metrics& m) {
    Layout l;
    l.windowWidth = pictureWidth + m.frameX + 2 * m.borderX;
    l.barLeft = 0;
    l.barTop = pictureHeight;
    l.barWidth = l.windowWidth - 2 * m.borderX - m.frameX;
    l.windowHeight = pictureHeight + m.caption + barHeight + 2 * m.borderY + m.frameY;
    l.clientWidth = l.windowWidth - m.frameX - 2 * m.borderX;
    l.clientHeight = l.windowHeight - m.caption - 2 * m.borderY - m.frameY;
    return l;
}

int NextBarValue(int value) {
    // 100 is returned once before the reset, so the values run 96, 100, 5, 9.
    if (value >= 100) value = 1;
    return std::min(value + 4, 100);
}

}  // namespace deleter
