// Colour side of DibImage: nearest colours, palettes, bit depths, the web
// palette, HSV, and pixel drawing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/dibimage.h"
#include "imaging/dibimage_internal.h"
#include "platform/imageload/imageload.h"

using namespace dib;
namespace il = imageload;

// Matches colours to palettes, builds palettes, and converts or edits the pixels of a bitmap held
// in one memory block. NearestColor is the common step: depth changes, web mapping and colour
// replacement go through it. It remembers answers in a cache shared by the whole object, and the
// cache does not record which table they came from. Code that switches to another table must
// therefore call FreeCaches first, or it gets indexes into the old one. Coordinates count y from
// the top, while rows are stored bottom up, hence the repeated height_ - 1 - y.
int DibImage::NearestColor(int red, int green, int blue, const RGBQUAD* table, int count) {
    if (!cacheKnown_ || !cacheIndex_) {
        try {
            cacheKnown_.reset(new std::uint8_t[32768]());
            cacheIndex_.reset(new std::int32_t[32768]);
        } catch (const std::bad_alloc&) {
            FreeCaches();
            return 0;
        }
    }
    // Five bits per channel make the key: red 255, green 128, blue 0 gives 16 * 32 + 31 = 543.
    // Colours that share a key share the answer of the first one asked for. The mask keeps the
    // index inside the 32768 cells when a channel exceeds 255.
    int key = (blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3);
    key &= 0x7FFF;
    if (cacheKnown_[key]) return cacheIndex_[key];
    cacheKnown_[key] = 1;
    // Index 0 is also the answer for a null table or a count of zero. The strict comparison below
    // lets the lower index win a tie.
    int best = 0, bestDistance = 100000;
    for (int i = 0; table && i < count; ++i) {
        int db = blue - table[i].rgbBlue, dg = green - table[i].rgbGreen, dr = red - table[i].rgbRed;
        int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            // A distance of 0 or 1 means an exact match or one channel off by one, close enough to
            // end the search.
            if (d < 2) break;
        }
    }
    cacheIndex_[key] = best;
    return best;
}

// Repeats sixteen base colours in ever darker groups. For 256 entries there are 16 groups, and
// group 1 scales by 15/16, so 255 becomes 239. A count that is no multiple of 16 cuts the last
// group short, and zero or less gives an empty table.
std::vector<RGBQUAD> DibImage::DefaultPalette(int count) {
    static const std::uint8_t kBase[16][3] = {
        {255, 255, 255}, {0, 0, 0},     {255, 0, 0},     {0, 0, 255},     {0, 255, 0},     {150, 150, 150},
        {255, 255, 0},   {0, 150, 150}, {150, 0, 150},   {150, 150, 0},   {0, 255, 255},   {255, 0, 255},
        {255, 120, 120}, {120, 255, 120}, {120, 120, 255}, {90, 90, 90}};
    std::vector<RGBQUAD> table(std::max(count, 0));
    int n = (count + 15) / 16;
    for (int g = 0; g < n; ++g)
        for (int k = 0; k < 16; ++k) {
            int i = 16 * g + k;
            if (i >= count) break;
            table[i].rgbRed = static_cast<std::uint8_t>(kBase[k][0] * (n - g) / n);
            table[i].rgbGreen = static_cast<std::uint8_t>(kBase[k][1] * (n - g) / n);
            table[i].rgbBlue = static_cast<std::uint8_t>(kBase[k][2] * (n - g) / n);
        }
    return table;
}

// Built on the first call and shared from then on. The 216 cube colours run from white at 0 to
// black at 215, at index 36 * r + 6 * g + b over the level numbers; entries 216 to 255 stay zero,
// which is black as well.
const std::vector<RGBQUAD>& DibImage::WebPalette() {
    static const std::vector<RGBQUAD> table = [] {
        std::vector<RGBQUAD> t(256);
        static const int levels[6] = {255, 204, 153, 102, 51, 0};
        int i = 0;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b, ++i) {
                    t[i].rgbRed = static_cast<std::uint8_t>(levels[r]);
                    t[i].rgbGreen = static_cast<std::uint8_t>(levels[g]);
                    t[i].rgbBlue = static_cast<std::uint8_t>(levels[b]);
                }
        return t;
    }();
    return table;
}

// Expects pixels of 16, 24 or 32 bits. Colours are counted in 32768 cells of five bits per
// channel, and il::MedianCut turns the counts into palette entries. Without memory for the counts,
// the default palette stands in.
std::vector<RGBQUAD> DibImage::MedianCutPalette(int count, const std::uint8_t* pixels, int bits, int width,
                                                int height) {
    std::vector<std::uint16_t> histogram;
    try {
        histogram.assign(32768, 0);
    } catch (const std::bad_alloc&) {
        return DefaultPalette(count);
    }
    int stride = RowStride(bits, width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int r, g, b;
            if (bits == 16) {
                Expand555(Get16(row + 2 * x), &r, &g, &b);
            } else {
                const std::uint8_t* q = row + x * (bits / 8);
                b = q[0], g = q[1], r = q[2];
            }
            std::uint16_t& c = histogram[(b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3)];
            // The count stops at 65535, since wrapping to 0 would make the commonest colour look
            // absent.
            if (c != 65535) ++c;
        }
    }
    std::uint8_t triples[256][3];
    il::MedianCut(histogram.data(), triples, 256);
    std::vector<RGBQUAD> table(std::clamp(count, 0, 256));
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i].rgbRed = triples[i][0];
        table[i].rgbGreen = triples[i][1];
        table[i].rgbBlue = triples[i][2];
    }
    return table;
}

// Two colours are always black and white, whatever the pixels hold. The result is also kept in
// reducedPalette_, from where ChangeFormat fills the new colour table.
std::vector<RGBQUAD> DibImage::ReducePalette(int count, const std::uint8_t* pixels, int bits, int width, int height) {
    std::vector<RGBQUAD> table;
    if (count == 2) {
        table.resize(2);
        table[1].rgbRed = table[1].rgbGreen = table[1].rgbBlue = 255;
    } else {
        table = MedianCutPalette(count, pixels, bits, width, height);
    }
    reducedPalette_ = table;
    return table;
}

// Builds a complete new block beside the old one and swaps it in at the end, so a failure on the
// way leaves the picture as it was. Asking for the current depth succeeds at once, even with no
// picture loaded.
bool DibImage::ChangeFormat(int bits) {
    FreeCaches();
    lastError_ = kOk;
    if (bits == bits_) return true;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    int oldBits = bits_;
    int newStride = RowStride(bits, width_);
    int b = bits <= 8 ? 1 << bits : 0;
    const std::uint8_t* oldPixels = PixelBits();
    const RGBQUAD* oldTable = ColorTable();
    if (oldBits > 15 && bits < 16) ReducePalette(b, oldPixels, oldBits, width_, height_);
    std::size_t image = static_cast<std::size_t>(height_) * newStride;
    std::size_t size = 54 + 4 * b + image;
    // GHND zeroes the memory, and the code below depends on it: 1-bit and 4-bit pixels are OR-ed
    // into their bytes, and unused table entries, row padding and the fourth byte of 32-bit pixels
    // are never written.
    il::HGLOBAL block = il::GlobalAlloc(il::GHND, size);
    if (!block) return false;
    std::uint8_t* p = il::GlobalLock(block);
    std::memcpy(p, BlockBytes(), 54);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(p + 54);
    if (b) {
        if (oldBits > 8) {
            for (int i = 0; i < b && i < static_cast<int>(reducedPalette_.size()); ++i) table[i] = reducedPalette_[i];
        } else {
            // The smaller table sets the length: going from 8 to 4 bits keeps the first 16
            // entries, and going from 4 to 8 leaves entries 16 to 255 black.
            std::memcpy(table, oldTable, 4 * std::min(b, TableEntries()));
        }
    }
    Put16(p + kBits, bits);
    Put32(p + kImageSize, static_cast<std::uint32_t>(image));
    Put32(p + kUsedColors, b);
    Put32(p + kFileSize, static_cast<std::uint32_t>(size));
    Put32(p + kPixelOffset, 54 + 4 * b);
    colorTableBytes_ = 4 * b;
    std::uint8_t* newPixels = p + 54 + 4 * b;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = newPixels + static_cast<std::size_t>(height_ - 1 - y) * newStride;
        for (int x = 0; x < width_; ++x) {
            COLORREF c;
            // For a 1-bit source a set bit reads as white and a clear one as black, without
            // consulting the colour table.
            if (oldBits == 1) {
                const std::uint8_t* orow = oldPixels + static_cast<std::size_t>(height_ - 1 - y) * RowStride(1, width_);
                c = (orow[x >> 3] >> (7 - (x & 7))) & 1 ? RGB(255, 255, 255) : 0;
            } else {
                c = ReadRgb(oldPixels, oldTable, x, y);
            }
            int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
            switch (bits) {
                case 1:
                    // The weights add up to 100, and integer division makes the threshold 20800, a
                    // brightness of 208: grey 208 gives 4 and sets the bit, grey 207 gives 3 and
                    // stays clear.
                    if ((30 * r + 59 * g + 11 * bl) / 5200 > 3) row[x >> 3] |= 0x80 >> (x & 7);
                    break;
                case 4: {
                    int idx = NearestColor(r, g, bl, table, b);
                    row[x >> 1] |= (x & 1) ? idx : idx << 4;
                    break;
                }
                case 8: row[x] = static_cast<std::uint8_t>(NearestColor(r, g, bl, table, b)); break;
                case 16: Put16(row + 2 * x, Pack555(r, g, bl)); break;
                default: {
                    std::uint8_t* q = row + x * (bits / 8);
                    q[0] = static_cast<std::uint8_t>(bl);
                    q[1] = static_cast<std::uint8_t>(g);
                    q[2] = static_cast<std::uint8_t>(r);
                }
            }
        }
    }
    il::GlobalUnlock(block);
    ReplaceBlock(block);
    // The cached indexes belong to the table just used, so they are dropped before another one is
    // searched.
    FreeCaches();
    return true;
}

// Pictures of 1 or 4 bits are left unchanged and still report success.
bool DibImage::MapToBrowserPalette() {
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    FreeCaches();
    const std::vector<RGBQUAD>& web = WebPalette();
    std::uint8_t* px = PixelBits();
    RGBQUAD* table = ColorTable();
    if (bits_ == 8) {
        std::uint8_t map[256];
        // For 8 bits each palette entry is matched once and the pixels follow through the map.
        // This has to be done before the web palette overwrites the table being read.
        for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(NearestColor(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, web.data(), 256));
        int stride = RowStride(8, width_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) px[static_cast<std::size_t>(y) * stride + x] = map[px[static_cast<std::size_t>(y) * stride + x]];
        std::memcpy(table, web.data(), 1024);
    } else if (bits_ >= 16) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                COLORREF c = ReadRgb(px, nullptr, x, y);
                const RGBQUAD& e = web[NearestColor(GetRValue(c), GetGValue(c), GetBValue(c), web.data(), 256)];
                WriteRgb(px, nullptr, x, y, e.rgbRed, e.rgbGreen, e.rgbBlue);
            }
    }
    FreeCaches();
    return true;
}

// Hue comes out as 0 to 359, saturation and value as 0 to 100 for channels of 0 to 255. The
// smallest channel picks the 120-degree span that hue lies in: for 255, 128, 0 blue is smallest, f
// is 1 - 127/255, about 0.502, and hue is 30. Greys get hue and saturation 0, which also avoids
// dividing by zero.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value) {
    double r = red, g = green, b = blue;
    double mn = std::min({r, g, b}), mx = std::max({r, g, b});
    int h = 0, s = 0;
    if (mn != mx) {
        double d = mx - mn, f;
        if (r == mn)
            f = 3 - (g - b) / d;
        else if (g == mn)
            f = 5 - (b - r) / d;
        else
            f = 1 - (r - g) / d;
        h = static_cast<int>(f * 60) % 360;
        s = static_cast<int>(d / mx * 100);
    }
    *hue = static_cast<std::int16_t>(h);
    *saturation = static_cast<std::int16_t>(s);
    *value = static_cast<std::int16_t>(static_cast<int>(mx * 0.3921568627450981));
}

void HsvToRgb(int hue, int saturation, int value, int* red, int* green, int* blue) {
    auto clamp255 = [](float v) { return std::clamp(v, 0.0f, 255.0f); };
    if (saturation == 0) {
        int v = std::clamp(static_cast<int>(value * 0.01 * 255), 0, 255);
        *red = *green = *blue = v;
        return;
    }
    // A hue past the last sector wraps round the circle, so every hue has a colour.
    hue %= 360;
    if (hue < 0) hue += 360;
    float s = saturation * 0.01f;
    float m = value * 0.01f * 255;
    float p = clamp255((1 - s) * m);
    // The factor is slightly above 1/60, so a multiple of 60 never truncates into the sector
    // below: hue 120 lands in sector 2.
    float r = hue * 0.016666668f;
    int t = static_cast<int>(r);
    float f = r - t;
    // The middle channel falls in odd sectors and rises in even ones. Hue 30 at full saturation
    // and value has t = 0 and f = 0.5, so u is 127.5 and the result is 255, 127, 0.
    float u = clamp255((t & 1) ? m * (1 - s * f) : m * (1 - s * (1 - f)));
    // Clamped only now, because p and u are derived from the unclamped value.
    m = clamp255(m);
    float out[3];
    switch (t) {
        case 0: case 6: out[0] = m, out[1] = u, out[2] = p; break;
        case 1: out[0] = u, out[1] = m, out[2] = p; break;
        case 2: out[0] = p, out[1] = m, out[2] = u; break;
        case 3: out[0] = p, out[1] = u, out[2] = m; break;
        case 4: out[0] = u, out[1] = p, out[2] = m; break;
        default: out[0] = m, out[1] = p, out[2] = u; break;
    }
    *red = static_cast<int>(out[0]);
    *green = static_cast<int>(out[1]);
    *blue = static_cast<int>(out[2]);
}

// Corners are inclusive, and -1 stands for the picture's edge on that side. Corners given in
// reverse order change nothing, as they are not swapped. With a palette, matching pixels get the
// entry nearest to the new colour and the table itself stays as it is.
void DibImage::ReplaceColor(COLORREF from, COLORREF to, int x1, int y1, int x2, int y2) {
    if (!block_) return;
    if (x1 == -1) x1 = 0;
    if (y1 == -1) y1 = 0;
    if (x2 == -1) x2 = width_ - 1;
    if (y2 == -1) y2 = height_ - 1;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    FreeCaches();
    std::uint8_t* px = PixelBits();
    RGBQUAD* table = ColorTable();
    int tr = GetRValue(to), tg = GetGValue(to), tb = GetBValue(to);
    if (bits_ == 1) {
        lastError_ = kOk;  // nothing to replace in two colours, and no failure either
        return;
    }
    int toIndex = bits_ <= 8 ? NearestColor(tr, tg, tb, table, TableEntries()) : 0;
    int stride = RowStride(bits_, width_);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (ReadRgb(px, table, x, y) != from) continue;
            std::uint8_t* row = px + static_cast<std::size_t>(height_ - 1 - y) * stride;
            // Two pixels share a byte, so the neighbour's half is kept: with byte 0x37 and index
            // 10, an odd x gives 0x3A and an even x gives 0xA7.
            if (bits_ == 4)
                row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | toIndex : (row[x >> 1] & 0x0F) | toIndex << 4);
            else if (bits_ == 8)
                row[x] = static_cast<std::uint8_t>(toIndex);
            else if (bits_ == 16)
                Put16(row + 2 * x, Pack555(tr, tg, tb));
            else {
                std::uint8_t* q = row + x * (bits_ / 8);
                q[0] = static_cast<std::uint8_t>(tb);
                q[1] = static_cast<std::uint8_t>(tg);
                q[2] = static_cast<std::uint8_t>(tr);
            }
        }
    lastError_ = kOk;
}

// Points outside the picture are ignored, and 4-bit pictures are left as they are.
void DibImage::SetPixel(int x, int y, COLORREF color) {
    if (!block_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    std::uint8_t* px = PixelBits();
    if (bits_ == 1) {
        if (planes_ != 1) return;
        std::uint8_t* row = px + static_cast<std::size_t>(height_ - 1 - y) * RowStride(1, width_);
        // The cache is used as it stands, so earlier searches must have used this picture's own
        // table or freed the cache afterwards.
        if (NearestColor(r, g, b, ColorTable(), 2) == 1)
            row[x >> 3] |= 0x80 >> (x & 7);
        else
            row[x >> 3] &= ~(0x80 >> (x & 7));
        return;
    }
    if (bits_ == 4) return;
    WriteRgb(px, ColorTable(), x, y, r, g, b);
}

void DibImage::FillRect(int x1, int y1, int x2, int y2, COLORREF color) {
    if (!block_ || bits_ < 8) return;
    NormalizeArea(x1, y1, x2, y2);
    std::uint8_t* px = PixelBits();
    const RGBQUAD* table = ColorTable();
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) WriteRgb(px, table, x, y, GetRValue(color), GetGValue(color), GetBValue(color));
}

// The mask is a 1-bit bitmap of its own: a 40-byte header, two 4-byte colours, then the rows,
// which makes the pixel offset 48. Pixels equal to the colour become 1. If memory runs out, the
// mask is left empty.
void DibImage::CreateMask(COLORREF color) {
    if (!block_ || bits_ < 8) return;
    mask_.clear();
    maskMode_ = 3;
    // Rows are padded to four bytes: a width of 33 needs 5 bytes and takes 8.
    int stride = (((width_ + 7) / 8) + 3) & ~3;
    std::size_t size = 48 + static_cast<std::size_t>(stride) * height_;
    try {
        mask_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        mask_.clear();
        return;
    }
    std::uint8_t* m = mask_.data();
    Put32(m, 40);
    Put32(m + 4, width_);
    Put32(m + 8, height_);
    Put16(m + 12, 1);
    Put16(m + 14, 1);
    Put32(m + 20, static_cast<std::uint32_t>(size - 48));
    Put32(m + 32, 2);
    m[44] = m[45] = m[46] = 255;  // entry 1 white; entry 0 stays black
    const std::uint8_t* px = PixelBits();
    const RGBQUAD* table = ColorTable();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = m + 48 + static_cast<std::size_t>(height_ - 1 - y) * stride;
        for (int x = 0; x < width_; ++x)
            if (ReadRgb(px, table, x, y) == (color & 0xFFFFFF)) row[x >> 3] |= 0x80 >> (x & 7);
    }
}
