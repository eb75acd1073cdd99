#pragma once
// Filters over a DibImage's picture: neighbourhood filters (median,
// contrast, low and high pass, sharpening, edges) and colour adjustments
// (brightness, negative, grey, colouring). Areas are inclusive pixel
// corners with -1 for the picture's edge. Each answers whether it ran.
#include "imaging/dibimage.h"

class ImageFilter {
public:
    explicit ImageFilter(DibImage& image) : image_(image) {}

    // Weights the 3×3 window: the row below first, then the pixel's own
    // row, then the row above, each from left to right.
    void SetUserMatrix(const int matrix[9]);

    bool Median(int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    bool Contrast(int factor, int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);  // -1: stretch
    bool LowPass(int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    bool HighPass(int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    bool Sharpen();
    bool EdgeEnhance(int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);

private:
    enum class Kind { Median, Convolve, Sharpen, Edge };
    bool Neighbourhood(Kind kind, const int* kernel, int x1, int y1, int x2, int y2);

    DibImage& image_;
    int matrix_[9] = {0, -1, 0, -1, 16, -1, 0, -1, 0};
    bool userMatrix_ = false;
};

class ColorAdjust {
public:
    explicit ColorAdjust(DibImage& image) : image_(image) {}

    bool Brightness(int factor, int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    bool Negative(int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    bool Grey();
    bool Colorize(COLORREF color, int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);

private:
    DibImage& image_;
};
