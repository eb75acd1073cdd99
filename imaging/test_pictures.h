#pragma once
// Pictures made pixel by pixel for the imaging tests.

#include <gtest/gtest.h>

#include "imaging/dibimage.h"

namespace imagingtest {

// A blank picture of the given depth whose pixel (x, y) is f(x, y).
template <typename F>
void Paint(DibImage& img, int w, int h, int bits, F f) {
    ASSERT_TRUE(img.CreateBlank(w, h, 1, bits, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.SetPixel(x, y, f(x, y));
}

}  // namespace imagingtest
