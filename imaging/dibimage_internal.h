#pragma once
// Byte helpers shared by the picture operations.
#include <cstdint>

#include "platform/littleendian.h"

namespace dib {

using platform::Get16;
using platform::Get32;
using platform::Put16;
using platform::Put32;

// 5-5-5 pixels: channels expanded to 8 bits and packed back.
inline void Expand555(unsigned v, int* r, int* g, int* b) {
    *r = (v >> 7) & 0xF8;
    *g = (v >> 2) & 0xF8;
    *b = (v << 3) & 0xFF;
}
inline unsigned Pack555(int r, int g, int b) {
    return static_cast<unsigned>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Header field offsets in the block.
constexpr int kFileSize = 2, kPixelOffset = 10, kWidth = 18, kHeight = 22, kPlanes = 26, kBits = 28,
              kImageSize = 34, kUsedColors = 46;

}  // namespace dib
