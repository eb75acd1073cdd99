#pragma once
// Keeps the page views whole when a part of them is redrawn.
//
// In its composited mode the engine repaints a view only where the area
// asked for overlaps that area turned upside down within the view, so a
// block uncovered by a closing menu or dialog (anywhere but across the
// middle) stayed as the toolkit's background until the page drew again.
// Every area of a window that falls on a shown view is therefore widened
// with its mirror image in that view, which the engine then paints in full.
#include <vector>

namespace webbrowser {

struct PaintRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PaintRect&) const = default;
};

// The parts of `invalid` (window coordinates) that fall on `view`, each
// turned upside down about the view's middle row: the areas to add so that
// every redraw of the view is symmetric top to bottom.
std::vector<PaintRect> MirroredInView(const std::vector<PaintRect>& invalid, const PaintRect& view);

// Watches every page view the process realises and widens each redraw of
// its window as above. Once per process; later calls do nothing.
void KeepViewsWholeOnRedraw();

}  // namespace webbrowser
