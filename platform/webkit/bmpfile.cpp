#include "platform/webkit/bmpfile.h"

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
}  // namespace

bool BmpFromSurfaceRows(const unsigned char* rows, int width, int height, int stride, std::vector<std::uint8_t>* out) {
    out->clear();
    if (!rows || width <= 0 || height <= 0 || stride < 4 * width) return false;
    const std::uint64_t rowBytes = (3ull * static_cast<std::uint64_t>(width) + 3) & ~3ull;
    const std::uint64_t image = rowBytes * static_cast<std::uint64_t>(height);
    if (54 + image > 0x7FFFFFFFull) return false;
    // Sized once and written in place: every byte is set below.
    out->resize(static_cast<std::size_t>(54 + image));
    std::uint8_t* p = out->data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(54 + image));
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
    const std::size_t pad = static_cast<std::size_t>(rowBytes) - 3 * static_cast<std::size_t>(width);
    std::uint8_t* d = p + 54;
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* s = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t px;
            std::memcpy(&px, s + 4 * static_cast<std::size_t>(x), 4);
            d[0] = static_cast<std::uint8_t>(px);
            d[1] = static_cast<std::uint8_t>(px >> 8);
            d[2] = static_cast<std::uint8_t>(px >> 16);
            d += 3;
        }
        for (std::size_t k = 0; k < pad; ++k) *d++ = 0;
    }
    return true;
}

}  // namespace webbrowser
