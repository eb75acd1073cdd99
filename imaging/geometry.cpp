// Geometry of DibImage: crop, scales, rotation, upside down and mirror.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/dibimage.h"
#include "imaging/dibimage_internal.h"

using namespace dib;
namespace il = imageload;

namespace {

// cos and sin × 10000 for 0..360 degrees, truncated; the extremes held as
// ±9999 (cos 0° alone is 10000).
struct TrigTables {
    int cosine[361], sine[361];
    TrigTables() {
        const double rad = 3.14159265358979323846 / 180.0;
        for (int d = 0; d <= 360; ++d) {
            cosine[d] = std::clamp(static_cast<int>(std::cos(d * rad) * 10000), -9999, 9999);
            sine[d] = std::clamp(static_cast<int>(std::sin(d * rad) * 10000), -9999, 9999);
        }
        cosine[0] = 10000;
    }
};
// The tables are built on the first call and shared, read-only, by later ones.
const TrigTables& Trig() {
    static const TrigTables t;
    return t;
}

// The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is bit 5 of byte 1; at
// 4 bits, x = 5 is the low half of byte 2.
int GetIndexBits(const std::uint8_t* row, int bits, int x) {
    return bits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
}
// Changes one pixel and keeps the others in the same byte. At 4 bits v must be 0 to 15, because it
// is not masked and a larger value at an odd x would spill into the left neighbour.
void PutIndexBits(std::uint8_t* row, int bits, int x, int v) {
    if (bits == 1) {
        if (v) row[x >> 3] |= 0x80 >> (x & 7);
        else row[x >> 3] &= ~(0x80 >> (x & 7));
    } else {
        row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | v << 4);
    }
}
// Copies pixel sx of a source row to pixel dx of a destination row.
void CopyPixel(const std::uint8_t* src, int sx, std::uint8_t* dst, int dx, int bits) {
    if (bits < 8) {
        PutIndexBits(dst, bits, dx, GetIndexBits(src, bits, sx));
        return;
    }
    int n = bits / 8;
    std::memcpy(dst + dx * n, src + sx * n, n);
}

}  // namespace

// Copies the area into a new block and hands that over at the end, so the old picture stays
// readable throughout and survives a failed allocation. An area covering the whole of an existing
// picture succeeds without any copying.
bool DibImage::Crop(int x1, int y1, int x2, int y2) {
    bool whole = false;
    NormalizeArea(x1, y1, x2, y2, &whole);
    if (whole && block_) return true;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    // The corners are inclusive, so 10 to 19 is ten pixels. This relies on NormalizeArea having
    // put the corners in order.
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    int stride = RowStride(bits_, w), oldStride = RowStride(bits_, width_);
    int entries = TableEntries();
    std::size_t image = static_cast<std::size_t>(h) * stride;
    // The 54 bytes are the 14-byte file header and the 40-byte info header, followed by 4 bytes
    // per table entry. A 5 × 4 crop at 24 bits without a table has rows of 16 bytes, 64 bytes of
    // image and 118 in all.
    std::size_t size = 54 + 4 * entries + image;
    il::HGLOBAL block;
    if (!NewBlock(size, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    // The old header and table come first, then the fields that depend on the size are
    // overwritten; the other way round the copy would bring the old sizes back.
    std::memcpy(p, BlockBytes(), 54 + 4 * entries);
    Put32(p + kFileSize, static_cast<std::uint32_t>(size));  // kept in step with the new block
    Put32(p + kWidth, w);
    Put32(p + kHeight, h);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    const std::uint8_t* src = PixelBits();
    std::uint8_t* dst = p + 54 + 4 * entries;
    for (int row = 0; row < h; ++row) {
        // Rows are stored bottom up, so picture row y lies at height - 1 - y: in a picture 100
        // high, row 10 is stored row 89. Here height_ still means the old picture and h the new
        // one.
        const std::uint8_t* s = src + static_cast<std::size_t>(height_ - 1 - (y1 + row)) * oldStride;
        std::uint8_t* d = dst + static_cast<std::size_t>(h - 1 - row) * stride;
        // From 8 bits up a pixel is whole bytes and the row moves in one go. Below that x1 may
        // fall inside a byte, so the pixels have to be shifted into place one at a time.
        if (bits_ >= 8)
            std::memcpy(d, s + x1 * (bits_ / 8), static_cast<std::size_t>(w) * (bits_ / 8));
        else
            for (int x = 0; x < w; ++x) CopyPixel(s, x1 + x, d, x, bits_);
    }
    il::GlobalUnlock(block);
    // Nothing here frees the block after this call, and src pointed into the old picture, so
    // neither pointer may be used from here on.
    ReplaceBlock(block);
    lastError_ = kOk;
    return true;
}

// Takes the nearest source pixel at or before each position, without mixing colours, so it also
// suits palette indices. It shrinks by skipping pixels and enlarges by repeating them.
bool DibImage::Scale(int width, int height) {
    if (width == width_ && height == height_) return true;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    // Both sizes are divisors in the loops below.
    if (width <= 0 || height <= 0) return false;
    int stride = RowStride(bits_, width), oldStride = RowStride(bits_, width_);
    int entries = TableEntries();
    std::size_t image = static_cast<std::size_t>(height) * stride;
    std::size_t size = 54 + 4 * entries + image;
    il::HGLOBAL block;
    if (!NewBlock(size, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    std::memcpy(p, BlockBytes(), 54 + 4 * entries);
    Put32(p + kFileSize, static_cast<std::uint32_t>(size));
    Put32(p + kWidth, width);
    Put32(p + kHeight, height);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    const std::uint8_t* src = PixelBits();
    std::uint8_t* dst = p + 54 + 4 * entries;
    for (int y = 0; y < height; ++y) {
        // From 10 rows to 4 this picks rows 0, 2, 5 and 7; from 2 to 5 it picks 0, 0, 0, 1, 1. The
        // result stays below height_ because y is below height, and the product is formed in 64
        // bits so that large sizes do not overflow.
        int sy = static_cast<int>(static_cast<long long>(y) * height_ / height);
        const std::uint8_t* s = src + static_cast<std::size_t>(height_ - 1 - sy) * oldStride;
        std::uint8_t* d = dst + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            CopyPixel(s, static_cast<int>(static_cast<long long>(x) * width_ / width), d, x, bits_);
    }
    il::GlobalUnlock(block);
    ReplaceBlock(block);
    lastError_ = kOk;
    return true;
}

namespace {
// The sums and the row never overlap: said so, the compiler adds many at once.
template <class Sum>
void AddRow(Sum* __restrict sums, const std::uint8_t* __restrict row, std::size_t n) {
    // Blocks of 16 first, then the remainder: 40 sums take two blocks and 8 single steps.
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 16; ++k) sums[i + k] += row[i + k];
    for (; i < n; ++i) sums[i] += row[i];
}

// A 16-bit row's pixels as blue, green, red sums, as true colour lies.
template <class Sum>
void AddRow555(Sum* sums, const std::uint8_t* row, int pixels) {
    // Three sums per pixel, in the same order as 24-bit bytes, let Shrink read its column sums
    // alike at every depth.
    for (int sx = 0; sx < pixels; ++sx, sums += 3) {
        int r, g, b;
        Expand555(Get16(row + 2 * sx), &r, &g, &b);
        sums[0] += b, sums[1] += g, sums[2] += r;
    }
}

// Band ends per output column (colEnd); consecutive bands share their
// boundary. Per output row, each source column's sums over the row's band
// first, in blue, green, red order (true colour: the row's own bytes);
// the output pixel then adds up the columns of its band. The sums are
// exact, so the order of adding changes nothing.
template <class Sum>
bool Shrink(const std::uint8_t* src, int oldH, int oldStride, int bits, const std::vector<int>& colEnd, int height,
            std::uint8_t* dst, int stride) {
    const int width = static_cast<int>(colEnd.size());
    // The ends never decrease, so the last is the rightmost column needed. From 10 columns to 4
    // the ends are 0, 2, 5 and 7, and columns 8 and 9 are never added. There must be at least one
    // output column.
    const int usedW = colEnd[width - 1] + 1;
    // At 32 bits the fourth byte is summed as well, which keeps the columns 4 apart, but only the
    // first three are read afterwards.
    const int step = bits == 16 ? 3 : bits / 8;  // sums per source column
    std::vector<Sum> sums;
    try {
        sums.resize(static_cast<std::size_t>(step) * usedW);
    } catch (const std::bad_alloc&) {
        // Nothing has been written to dst yet; the caller owns its block and frees it.
        return false;
    }
    Sum* c = sums.data();
    int rowStart = 0;
    for (int y = 0; y < height; ++y) {
        // From 10 rows to 4 the bands are 0 to 0, 0 to 2, 2 to 5 and 5 to 7, both ends included.
        const int rowEnd = static_cast<int>(static_cast<long long>(y) * oldH / height);
        std::fill(sums.begin(), sums.end(), Sum{0});
        for (int sy = rowStart; sy <= rowEnd; ++sy) {
            const std::uint8_t* row = src + static_cast<std::size_t>(oldH - 1 - sy) * oldStride;
            // The picture was often just written on another core: asking
            // for the row after next while this one is added keeps more of
            // it on its way at once.
            if (sy + 2 < oldH) {
                // This is row sy + 2 counted from the top, and the test above keeps its stored
                // index from going below 0.
                const std::uint8_t* ahead = src + static_cast<std::size_t>(oldH - 3 - sy) * oldStride;
                for (int i = 0; i < oldStride; i += 64) __builtin_prefetch(ahead + i);
            }
            if (bits == 16) AddRow555(c, row, usedW);
            else AddRow(c, row, sums.size());
        }
        const long long rows = rowEnd - rowStart + 1;
        std::uint8_t* d = dst + static_cast<std::size_t>(height - 1 - y) * stride;
        int colStart = 0;
        for (int x = 0; x < width; ++x) {
            long long b = 0, g = 0, r = 0;
            for (int sx = colStart; sx <= colEnd[x]; ++sx) {
                const Sum* k = c + static_cast<std::size_t>(step) * sx;
                b += k[0], g += k[1], r += k[2];
            }
            // Both counts include their ends, so n is at least 1. A band of 3 rows and 3 columns
            // divides by 9, and the average is truncated.
            const long long n = rows * (colEnd[x] - colStart + 1);
            if (bits == 16) {
                Put16(d + 2 * x, Pack555(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)));
            } else {
                std::uint8_t* q = d + x * (bits / 8);
                q[0] = static_cast<std::uint8_t>(b / n), q[1] = static_cast<std::uint8_t>(g / n),
                q[2] = static_cast<std::uint8_t>(r / n);
            }
            colStart = colEnd[x];
        }
        rowStart = rowEnd;
    }
    return true;
}
}  // namespace

// Averages the source pixels under each output pixel when at least one side gets smaller. Palette
// indices cannot be averaged, so pictures under 16 bits go to Scale, as do those that shrink in
// neither direction.
bool DibImage::InterpolatedScale(int width, int height) {
    bool shrinks = width < width_ || height < height_;
    if (bits_ < 16 || !shrinks) return Scale(width, height);
    if (width == width_ && height == height_) return true;
    if (width <= 0 || height <= 0) return false;
    int oldW = width_, oldH = height_, bits = bits_;
    int stride = RowStride(bits, width), oldStride = RowStride(bits, oldW);
    std::size_t image = static_cast<std::size_t>(height) * stride;
    // Only depths of 16 bits and more get this far, so no colour table is counted or copied.
    std::size_t size = 54 + image;
    il::HGLOBAL block;
    if (!NewBlock(size, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    std::memcpy(p, BlockBytes(), 54);
    Put32(p + kFileSize, static_cast<std::uint32_t>(size));
    Put32(p + kWidth, width);
    Put32(p + kHeight, height);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    std::vector<int> colEnd;
    bool done = false;
    // An exception leaving this method would skip the unlock and lose the new block, so a failed
    // allocation is turned into done = false and cleaned up below.
    try {
        colEnd.resize(width);
        for (int x = 0; x < width; ++x) colEnd[x] = static_cast<int>(static_cast<long long>(oldW) * x / width);
        // Sums 32 bits wide (which the compiler adds many at a time) while a
        // column of 255s fits: up to 16,843,009 rows.
        done = oldH < 16843009 ? Shrink<std::uint32_t>(PixelBits(), oldH, oldStride, bits, colEnd, height, p + 54, stride)
                               : Shrink<std::uint64_t>(PixelBits(), oldH, oldStride, bits, colEnd, height, p + 54, stride);
    } catch (const std::bad_alloc&) {
        done = false;
    }
    il::GlobalUnlock(block);
    if (!done) {
        il::GlobalFree(block);
        lastError_ = kErrAlloc;
        return false;
    }
    ReplaceBlock(block);
    lastError_ = kOk;
    return true;
}

// Accepts 0 to 359 degrees and ignores its second argument. Quarter turns move every pixel
// exactly, a half turn is done in place, and other angles go through the tables in RotateAny.
bool DibImage::Rotate(int degrees, bool) {
    if (degrees == 0) return true;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    if (degrees < 0 || degrees >= 360) {
        lastError_ = kErrAngle;
        return false;
    }
    if (degrees == 90 || degrees == 270) return QuarterTurn(degrees == 90);
    if (degrees == 180) {
        // Turning by 180 degrees is the same as swapping top with bottom and then left with right,
        // so it needs no second block.
        bool ok = Invert() && Reverse();
        if (ok) lastError_ = kOk;
        return ok;
    }
    return RotateAny(degrees);
}

// Expects a picture to be present, which Rotate has checked. The sides swap, so each new row holds
// oldH pixels and needs a stride of its own.
bool DibImage::QuarterTurn(bool clockwise) {
    int oldW = width_, oldH = height_;
    int stride = RowStride(bits_, oldH), oldStride = RowStride(bits_, oldW);
    int entries = TableEntries();
    std::size_t image = static_cast<std::size_t>(oldW) * stride;
    il::HGLOBAL block;
    if (!NewBlock(54 + 4 * entries + image, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    std::memcpy(p, BlockBytes(), 54 + 4 * entries);
    Put32(p + kFileSize, static_cast<std::uint32_t>(54 + 4 * entries + image));
    Put32(p + kWidth, oldH);
    Put32(p + kHeight, oldW);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    const std::uint8_t* src = PixelBits();
    std::uint8_t* dst = p + 54 + 4 * entries;
    // New size: oldH wide, oldW high; rows counted from the top.
    for (int y = 0; y < oldH; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(oldH - 1 - y) * oldStride;
        for (int x = 0; x < oldW; ++x) {
            // In a picture 3 wide and 2 high, the top left pixel goes clockwise to (1, 0), the new
            // top right, and the other way to (0, 2), the new bottom left.
            int nx = clockwise ? oldH - 1 - y : y;
            int ny = clockwise ? x : oldW - 1 - x;
            CopyPixel(s, x, dst + static_cast<std::size_t>(oldW - 1 - ny) * stride, nx, bits_);
        }
    }
    il::GlobalUnlock(block);
    ReplaceBlock(block);
    lastError_ = kOk;
    return true;
}

bool DibImage::RotateAny(int degrees) {
    mask_.clear();
    maskMode_ = 3;
    // The tables are read at the opposite angle because the copy loop works backwards, from each
    // new pixel to its source. The picture itself then turns clockwise by degrees, in line with
    // the quarter turns.
    int a = 360 - degrees;
    long long C = Trig().cosine[a], S = Trig().sine[a];
    int W = width_, H = height_, W2 = W / 2, H2 = H / 2;
    int minX = 30000, minY = 30000, maxX = 0, maxY = 0;
    for (int x : {0, W - 1})
        for (int y : {0, H - 1}) {
            // Turning the four corners about the centre gives the new size. At 100 × 50 and 45
            // degrees, nx runs from -3 to 101 and ny from -27 to 77, so the result is 105 × 105.
            int nx = W2 + static_cast<int>((C * (x - W2) - S * (y - H2)) / 10000);
            int ny = H2 + static_cast<int>((S * (x - W2) + C * (y - H2)) / 10000);
            minX = std::min(minX, nx), maxX = std::max(maxX, nx);
            minY = std::min(minY, ny), maxY = std::max(maxY, ny);
        }
    int nW = maxX - minX + 1, nH = maxY - minY + 1;
    lastError_ = kOk;
    // The copy below moves whole bytes per pixel, so depths under 8 bits are refused.
    if (bits_ < 8) return false;
    int bpp = bits_ / 8;
    int stride = (bpp * nW + 3) & ~3, oldStride = RowStride(bits_, W);
    int entries = TableEntries();
    std::size_t image = static_cast<std::size_t>(nH) * stride;
    std::size_t size = 54 + 4 * entries + image;
    il::HGLOBAL block;
    if (!NewBlock(size, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    std::memcpy(p, BlockBytes(), 54 + 4 * entries);
    const std::uint8_t* src = PixelBits();
    std::uint8_t* dst = p + 54 + 4 * entries;
    int nW2 = nW / 2, nH2 = nH / 2;
    for (int i = 0; i < nH; ++i) {
        std::uint8_t* d = dst + static_cast<std::size_t>(nH - 1 - i) * stride;
        for (int j = 0; j < nW; ++j) {
            // Looking up a source for every new pixel leaves no holes, which sending each old
            // pixel forward would. The added minX + nW2 leads back to the old centre: in the 100 ×
            // 50 case at 45 degrees it is -3 + 52 = 49.
            int sx = static_cast<int>((C * (j - nW2) - S * (i - nH2)) / 10000) + minX + nW2;
            int sy = static_cast<int>((S * (j - nW2) + C * (i - nH2)) / 10000) + minY + nH2;
            // New pixels whose source falls outside the old picture, such as those in the corners,
            // are not written here and keep what NewBlock left there.
            if (sx < 0 || sx >= W || sy < 0 || sy >= H) continue;
            std::memcpy(d + j * bpp, src + static_cast<std::size_t>(H - 1 - sy) * oldStride + sx * bpp, bpp);
        }
    }
    Put32(p + kFileSize, static_cast<std::uint32_t>(size));
    // Offset 14 is where the info header begins, with its own length of 40 bytes.
    Put32(p + 14, 40);
    Put32(p + kWidth, nW);
    Put32(p + kHeight, nH);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    il::GlobalUnlock(block);
    ReplaceBlock(block);
    return true;
}

// Turns the picture upside down in place by swapping whole rows; colours are not touched. With 5
// rows it swaps 0 with 4 and 1 with 3, and the middle one stays.
bool DibImage::Invert() {
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    int stride = RowStride(bits_, width_);
    std::vector<std::uint8_t> tmp(stride);
    std::uint8_t* px = PixelBits();
    for (int r = 0; r < height_ / 2; ++r) {
        std::uint8_t* a = px + static_cast<std::size_t>(r) * stride;
        std::uint8_t* b = px + static_cast<std::size_t>(height_ - 1 - r) * stride;
        std::memcpy(tmp.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, tmp.data(), stride);
    }
    lastError_ = kOk;
    return true;
}

// Mirrors left and right in place. The padding at the end of each row is left where it is.
bool DibImage::Reverse() {
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    int stride = RowStride(bits_, width_);
    std::uint8_t* px = PixelBits();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
        // pixel by pixel, so the unused bits of a last 1- or 4-bit byte do not shift the row
        for (int j = 0; j < (width_ + 1) / 2; ++j) {
            int k = width_ - 1 - j;
            if (bits_ < 8) {
                // Both values are read before either is written, since the two pixels may share a
                // byte: in a 1-bit row 8 wide every pair does.
                int a = GetIndexBits(row, bits_, j), b = GetIndexBits(row, bits_, k);
                PutIndexBits(row, bits_, j, b);
                PutIndexBits(row, bits_, k, a);
            } else {
                int n = bits_ / 8;
                // Four bytes hold the largest pixel, one of 32 bits.
                std::uint8_t t[4];
                std::memcpy(t, row + j * n, n);
                std::memcpy(row + j * n, row + k * n, n);
                std::memcpy(row + k * n, t, n);
            }
        }
    }
    lastError_ = kOk;
    return true;
}
