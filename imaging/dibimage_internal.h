#pragma once
// Byte helpers shared by the picture operations.
#include <cstdint>

namespace dib {

inline std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
inline void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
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
