#pragma once
// Shared pieces of the codecs: building and reading .BMP-shaped blocks,
// whole-file reads and writes, the last error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imageload/imageload.h"
#include "platform/littleendian.h"

namespace imageload::detail {

void SetError(int code);

// Largest picture any loader makes (pixels), so a hostile header cannot
// ask for gigabytes.
constexpr std::uint64_t kMaxPixels = 1ull << 26;

inline int Stride(int bits, int width) {
    std::int64_t bytes = (static_cast<std::int64_t>(width) * bits + 7) / 8;
    return static_cast<int>((bytes + 3) & ~3);
}

using platform::Get16;
using platform::Get32;
using platform::Put16;
using platform::Put32;

// A new block of width × height at `bits` (1, 4, 8, 16, 24, 32) with a full
// colour table for 8 bits or fewer; nullptr (error set) when too large or
// out of memory.
HGLOBAL NewPicture(int width, int height, int bits);
// The 54-byte header such a block starts with.
void WritePictureHeader(std::uint8_t* p, int width, int height, int bits);

// A checked look into a picture block.
struct Picture {
    int width = 0, height = 0, bits = 0, stride = 0;
    std::uint8_t* table = nullptr;  // blue, green, red, 0 per entry
    int entries = 0;
    std::uint8_t* pixels = nullptr;  // bottom row first
    // Row y counted from the top.
    std::uint8_t* Row(int y) const { return pixels + static_cast<std::size_t>(height - 1 - y) * stride; }
    // Colour of pixel x of a row as red, green, blue.
    void Rgb(const std::uint8_t* row, int x, std::uint8_t* rgb) const;
};
// False (error kErrBadPicture) when the block is not a whole picture.
bool View(HGLOBAL block, Picture* pic);

// Rows of the picture as 24-bit red, green, blue, top row first.
std::vector<std::uint8_t> RgbRows(const Picture& pic);

bool ReadWholeFile(const char* name, std::vector<std::uint8_t>* out);
bool WriteWholeFile(const char* name, const void* data, std::size_t size);

// 2^bits, shifted left by planes - 1 for several planes; 0 above 15 bits
// (and for counts no int holds).
inline int ColourCount(int bits, int planes) {
    if (bits < 0 || bits > 15) return 0;
    int shift = planes > 1 ? planes - 1 : 0;
    if (bits + shift > 30) return 0;
    return (1 << bits) << shift;
}

inline void SetInfo(int* w, int* h, int* planes, int* bits, int* colors, int vw, int vh, int vp, int vb) {
    if (w) *w = vw;
    if (h) *h = vh;
    if (planes) *planes = vp;
    if (bits) *bits = vb;
    if (colors) *colors = ColourCount(vb, vp);
}

// The Get…Info call of a format whose header the given parser reads: the
// file's size facts, or 0 with the error set.
template <typename Header>
int GetInfoWith(const char* name, bool (*parse)(const std::vector<std::uint8_t>&, Header*), int* width, int* height,
                int* planes, int* bits, int* colors) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return 0;
    Header h;
    if (!parse(d, &h)) {
        SetError(kErrCorrupt);
        return 0;
    }
    SetInfo(width, height, planes, bits, colors, h.width, h.height, h.planes, h.bits);
    return 1;
}

}  // namespace imageload::detail
