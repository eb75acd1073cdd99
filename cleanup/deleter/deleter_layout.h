#pragma once
// The deleter window's arithmetic, apart from the window: its layout from
// the system metrics and the step of its progress bar.

namespace deleter {

// System metrics in pixels: sizing frame, border and caption.
struct Metrics {
    int frameX = 4, frameY = 4;
    int borderX = 1, borderY = 1;
    int caption = 19;
};
// The toolkit's metrics, with the common defaults where it gives none.
Metrics SystemMetrics();

struct Layout {
    int windowWidth = 0, windowHeight = 0;  // outer size
    int barLeft = 0, barTop = 0, barWidth = 0;
    int clientWidth = 0, clientHeight = 0;  // what the outer size leaves inside
};

// The picture at the top-left corner, the bar right below it as wide as the
// client area, the window just big enough to hold both.
Layout ComputeLayout(int pictureWidth, int pictureHeight, int barHeight, const Metrics& m);

// The bar's next value: back to 1 from 100, then on by 4, never past 100.
int NextBarValue(int value);

}  // namespace deleter
