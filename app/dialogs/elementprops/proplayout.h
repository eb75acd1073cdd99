#pragma once
// Where the element properties window puts its parts, in twips, so the
// arithmetic runs without a window.
#include <array>

namespace tabrelle::elementprops {

struct TwipBox {
    int left = 0, top = 0, width = 0, height = 0;
};

inline constexpr TwipBox kTabStrip{120, 120, 5292, 4572};
inline constexpr int kSeparatorTop = 480;  // Line1
inline constexpr int kCaptionLeft = 120, kCaptionWidth = 816, kValueLeft = 1092, kValueWidth = 3948;
inline constexpr std::array<int, 8> kRowTops{240, 840, 1080, 1560, 1800, 2040, 2280, 2520};
inline constexpr int kRowHeight = 240, kLastValueHeight = 732;

struct FormMetrics {
    double twipsPerPixelX = 15, twipsPerPixelY = 15;
    int frameX = 4, frameY = 4, caption = 23, borderX = 1, borderY = 1;  // pixels
};

struct FormLayout {
    int width = 0, height = 0;  // the window's outer size
    int okTop = 0;
    int pageLeft = 0, pageTop = 0;
};

FormLayout LayOut(const FormMetrics& m, int okHeight);

// The name box: at the value column, or in the caption's place and as much
// wider when the first caption is empty (its right edge stays).
TwipBox NameBox(bool captionEmpty);

}  // namespace tabrelle::elementprops
