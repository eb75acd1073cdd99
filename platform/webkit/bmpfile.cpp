#include "platform/webkit/bmpfile.h"

#include <bit>
#include <cstring>

namespace webbrowser {
namespace {
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// One surface row as blue, green, red bytes, then zeros to the row's end.
void WriteRow(const unsigned char* s, int width, std::uint8_t* d, std::size_t rowBytes) {
    std::uint8_t* const end = d + rowBytes;
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels (0xAARRGGBB words, blue first in memory) become three
        // words of blue, green, red.
        for (; x + 4 <= width; x += 4, s += 16, d += 12) {
            std::uint32_t p0, p1, p2, p3;
            std::memcpy(&p0, s, 4);
            std::memcpy(&p1, s + 4, 4);
            std::memcpy(&p2, s + 8, 4);
            std::memcpy(&p3, s + 12, 4);
            const std::uint32_t w0 = (p0 & 0xFFFFFFu) | p1 << 24;
            const std::uint32_t w1 = ((p1 >> 8) & 0xFFFFu) | p2 << 16;
            const std::uint32_t w2 = ((p2 >> 16) & 0xFFu) | p3 << 8;
            std::memcpy(d, &w0, 4);
            std::memcpy(d + 4, &w1, 4);
            std::memcpy(d + 8, &w2, 4);
        }
    }
    for (; x < width; ++x, s += 4) {
        std::uint32_t px;
        std::memcpy(&px, s, 4);
        *d++ = static_cast<std::uint8_t>(px);
        *d++ = static_cast<std::uint8_t>(px >> 8);
        *d++ = static_cast<std::uint8_t>(px >> 16);
    }
    while (d < end) *d++ = 0;
}
}  // namespace

std::size_t BmpFileSize(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t rowBytes = (3ull * static_cast<std::uint64_t>(width) + 3) & ~3ull;
    const std::uint64_t size = 54 + rowBytes * static_cast<std::uint64_t>(height);
    return size > 0x7FFFFFFFull ? 0 : static_cast<std::size_t>(size);
}

bool BmpFromSurfaceRows(const unsigned char* rows, int width, int height, int stride, std::vector<std::uint8_t>* out) {
    const std::size_t size = BmpFileSize(width, height);
    if (!rows || size == 0 || stride < 4 * width) {
        out->clear();
        return false;
    }
    const std::size_t image = size - 54;
    const std::size_t rowBytes = image / static_cast<std::size_t>(height);
    // Written in place, every byte: a buffer already of the file's size
    // (made ahead, while the engine paints) is taken as it is.
    out->resize(size);
    std::uint8_t* p = out->data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(size));
    Put32(p + 6, 0);
    Put32(p + 10, 54);
    Put32(p + 14, 40);
    Put32(p + 18, static_cast<std::uint32_t>(width));
    Put32(p + 22, static_cast<std::uint32_t>(height));
    Put16(p + 26, 1);
    Put16(p + 28, 24);
    Put32(p + 30, 0);
    Put32(p + 34, static_cast<std::uint32_t>(image));
    Put32(p + 38, 2835);  // 72 dots an inch, in dots a metre
    Put32(p + 42, 2835);
    Put32(p + 46, 0);
    Put32(p + 50, 0);
    for (int y = 0; y < height; ++y)
        WriteRow(rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), width,
                 p + 54 + static_cast<std::size_t>(height - 1 - y) * rowBytes, rowBytes);
    return true;
}

}  // namespace webbrowser
