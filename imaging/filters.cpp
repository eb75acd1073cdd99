/*
 * Changes the pixels of a loaded bitmap, either by looking at each pixel's 3 x 3 surroundings or
 * by mapping colours one at a time. The window filters all run through Neighbourhood, which fills
 * a copy of the block and swaps it in. The colour changes work in place: Brightness, Colorize and
 * the palette cases of Negative go through ApplyColours, while Contrast and Grey have loops of
 * their own. In a palette picture a change goes into the colour table, into the pixel indexes or
 * into both, after which caches made from the old state are dropped. One-bit pictures are turned
 * down by the pixel work, except in Negative.
 */
#include "imaging/filters.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "imaging/dibimage_internal.h"
#include "platform/imageload/globalmem.h"

using namespace dib;
namespace il = imageload;

namespace {

// No picture is an error the caller can read back.
bool HasPicture(DibImage& img) {
    if (img.IsLoaded()) return true;
    img.SetLastError(DibImage::kErrNoPicture);
    return false;
}

constexpr int kLowPass[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
// All weights are positive and add up to 24, so the result is a mean in which the centre counts 16
// times. A flat area of luminance 100 gives 2400 / 24 = 100 and stays as it is.
constexpr int kHighPass[9] = {1, 1, 1, 1, 16, 1, 1, 1, 1};

struct Rgb {
    int r, g, b;
};
Rgb Split(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
int Lum(const Rgb& c) { return Luminance(c.r, c.g, c.b); }

// Even columns use the high half of a byte and odd ones the low half: x = 5 changes the low half
// of row[2] and keeps the pixel beside it. v must be 0 to 15, or an odd column spills into its
// neighbour.
void PutNibble(std::uint8_t* row, int x, int v) {
    row[x >> 1] = static_cast<std::uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | v << 4);
}

// fn must return channels from 0 to 255, since the casts would wrap anything else.
void ChangeEntry(RGBQUAD& e, const std::function<Rgb(Rgb)>& fn) {
    Rgb c = fn({e.rgbRed, e.rgbGreen, e.rgbBlue});
    e.rgbRed = static_cast<std::uint8_t>(c.r), e.rgbGreen = static_cast<std::uint8_t>(c.g), e.rgbBlue = static_cast<std::uint8_t>(c.b);
}

// A true-colour picture's reduced palette follows a colour change of the
// whole picture or more than half of it, and the screen palette with it.
void FollowReducedPalette(DibImage& img, bool whole, bool half, const std::function<Rgb(Rgb)>& fn) {
    auto& reduced = img.ReducedPalette();
    if (reduced.empty() || (!whole && half)) return;
    for (RGBQUAD& e : reduced) ChangeEntry(e, fn);
    img.GdiPaletteFromReduced();
}

// Changes colours by `fn` over an area: for palette pictures covering the
// whole picture the table itself changes; otherwise each pixel takes the
// entry nearest to its changed colour. A reduced palette of a true-colour
// picture follows when the area is whole or more than half.
bool ApplyColours(DibImage& img, int x1, int y1, int x2, int y2, const std::function<Rgb(Rgb)>& fn, bool do16) {
    if (!HasPicture(img)) return false;
    if (img.Bits() == 1) return false;
    bool whole = false, half = false;
    img.NormalizeArea(x1, y1, x2, y2, &whole, &half);
    int bits = img.Bits();
    std::uint8_t* px = img.PixelBits();
    RGBQUAD* table = img.ColorTable();
    if (bits == 4 || bits == 8) {
        if (whole) {
            // Changing the entries recolours every pixel without touching an index. It comes
            // before FreeCaches and BuildPalette so that nothing made from the old colours
            // remains.
            for (int i = 0; i < img.TableEntries(); ++i) ChangeEntry(table[i], fn);
            img.FreeCaches();
            img.BuildPalette();
        } else {
            img.FreeCaches();
            int stride = DibImage::RowStride(bits, img.Width());
            for (int y = y1; y <= y2; ++y) {
                // Rows are stored bottom up: in a picture 100 high, y = 0 is row 99 in memory.
                std::uint8_t* row = px + static_cast<std::size_t>(img.Height() - 1 - y) * stride;
                for (int x = x1; x <= x2; ++x) {
                    Rgb c = fn(Split(img.ReadRgb(px, table, x, y)));
                    // Pixels outside the area use the same table, so it stays unchanged and the
                    // result is limited to colours it already holds.
                    int idx = img.NearestColor(c.r, c.g, c.b, table, img.TableEntries());
                    if (bits == 8) row[x] = static_cast<std::uint8_t>(idx);
                    else PutNibble(row, x, idx);
                }
            }
            img.FreeCaches();
        }
    } else if (bits >= 16) {
        if (bits > 16 || do16)
            for (int y = y1; y <= y2; ++y)
                for (int x = x1; x <= x2; ++x) {
                    std::uint8_t keep = 0;
                    std::uint8_t* q = nullptr;
                    if (bits == 32) {
                        q = px + static_cast<std::size_t>(img.Height() - 1 - y) * DibImage::RowStride(32, img.Width()) + 4 * x;
                        keep = q[3];
                    }
                    Rgb c = fn(Split(img.ReadRgb(px, nullptr, x, y)));
                    img.WriteRgb(px, nullptr, x, y, c.r, c.g, c.b);
                    if (q) q[3] = keep;  // the fourth byte stays
                }
        FollowReducedPalette(img, whole, half, fn);
    }
    img.SetLastError(DibImage::kOk);
    return true;
}

}  // namespace

// matrix must hold nine weights. They are copied, so the caller's array need not outlive the call,
// and later Sharpen calls use them in place of the built-in ones.
void ImageFilter::SetUserMatrix(const int matrix[9]) {
    std::memcpy(matrix_, matrix, sizeof matrix_);
    userMatrix_ = true;
}

bool ImageFilter::Median(int x1, int y1, int x2, int y2) { return Neighbourhood(Kind::Median, nullptr, x1, y1, x2, y2); }
bool ImageFilter::LowPass(int x1, int y1, int x2, int y2) { return Neighbourhood(Kind::Convolve, kLowPass, x1, y1, x2, y2); }
bool ImageFilter::HighPass(int x1, int y1, int x2, int y2) { return Neighbourhood(Kind::Convolve, kHighPass, x1, y1, x2, y2); }
bool ImageFilter::Sharpen() {
    // The weights add up to 12. A centre of 100 among neighbours of 80 gives 1600 - 320 = 1280,
    // and 1280 / 12 = 106, so the centre moves away from its surroundings.
    static constexpr int kSharpen[9] = {0, -1, 0, -1, 16, -1, 0, -1, 0};
    return Neighbourhood(Kind::Sharpen, userMatrix_ ? matrix_ : kSharpen, -1, -1, -1, -1);
}
bool ImageFilter::EdgeEnhance(int x1, int y1, int x2, int y2) { return Neighbourhood(Kind::Edge, nullptr, x1, y1, x2, y2); }

namespace {
// n / d for n < 2^16 and 0 < d < 256, by multiplying: with m = 2^32 / d + 1
// the error of n * m / 2^32 stays below 2^-16, less than the 1/d that
// separates n / d from the next whole number, so the quotient is exact.
struct Reciprocals {
    std::uint64_t m[256] = {};
    constexpr Reciprocals() {
        // The added 1 matters: for d = 3, m is 1431655766, and 9 * m shifted right by 32 gives 3,
        // where 1431655765 would give 2. m[0] stays 0, so callers must deal with a zero divisor
        // themselves.
        for (std::uint64_t d = 1; d < 256; ++d) m[d] = (std::uint64_t{1} << 32) / d + 1;
    }
};
constexpr Reciprocals kReciprocals;
std::uint32_t Over(std::uint32_t n, int d) { return static_cast<std::uint32_t>((n * kReciprocals.m[d]) >> 32); }
}  // namespace

// Reads from the picture and writes into a copy of its whole block. Each window therefore sees
// unfiltered neighbours; writing in place would feed finished pixels into the windows that follow.
// kernel is null for Median and Edge, which compare luminances without weights.
bool ImageFilter::Neighbourhood(Kind kind, const int* kernel, int x1, int y1, int x2, int y2) {
    DibImage& img = image_;
    if (!HasPicture(img)) return false;
    if (img.Bits() == 1) return false;
    img.NormalizeArea(x1, y1, x2, y2);
    // Keeps the window inside the picture: at width 10, x runs from 2 to 8 and the window from
    // column 1 to 9. Pixels beyond these limits keep their values through the copy.
    x1 = std::max(x1, 2);
    y1 = std::max(y1, 2);
    x2 = std::min(x2, img.Width() - 2);
    y2 = std::min(y2, img.Height() - 2);
    il::HGLOBAL copy = il::GlobalAlloc(il::GHND, img.BlockSize());
    if (!copy) {
        img.SetLastError(DibImage::kErrAlloc);
        return false;
    }
    std::uint8_t* c = il::GlobalLock(copy);
    std::memcpy(c, img.BlockBytes(), img.BlockSize());
    const std::uint8_t* src = img.PixelBits();
    const RGBQUAD* table = img.ColorTable();
    std::uint8_t* dst = c + (img.PixelBits() - img.BlockBytes());
    int sum = 0;
    if (kernel)
        for (int i = 0; i < 9; ++i) sum += kernel[i];
    if (sum == 0) sum = 1;  // weights that cancel out divide by 1
    // Weights this small keep every weighted sum within 32 bits (9 x 255 x
    // 900,000 < 2^31), where dividing is several times quicker.
    const bool narrow = kernel && std::all_of(kernel, kernel + 9, [](int k) { return k >= -900000 && k <= 900000; });
    // Every pixel the windows reach is read once, into three rolling rows
    // of the area and its one-pixel rim: row r (picture row y1 - 1 + r) in
    // slot r % 3.
    const int gw = x2 - x1 + 3;
    const bool weighted = kernel && (kind == Kind::Convolve || kind == Kind::Sharpen);
    int k[9] = {};
    if (weighted) std::copy(kernel, kernel + 9, k);
    long long weightedSum = 0;
    std::vector<Rgb> colours;
    std::vector<int> lums;
    // A 4-bit picture or an empty area leaves the buffers empty, which skips the filter loop. The
    // unchanged copy still replaces the block and the call returns true.
    if (img.Bits() != 4 && x1 <= x2 && y1 <= y2) {
        try {
            colours.resize(3 * static_cast<std::size_t>(gw));
            lums.resize(colours.size());
        } catch (const std::bad_alloc&) {
            il::GlobalUnlock(copy);
            il::GlobalFree(copy);
            img.SetLastError(DibImage::kErrAlloc);
            return false;
        }
    }
    // True colour is read and written in place (blue, green, red bytes);
    // other depths through the picture's own pixel access.
    const int bytes = img.Bits() >= 24 ? img.Bits() / 8 : 0;
    const std::size_t stride = static_cast<std::size_t>(DibImage::RowStride(img.Bits(), img.Width()));
    const auto rowAt = [&](const std::uint8_t* pixels, int y) {
        return pixels + static_cast<std::size_t>(img.Height() - 1 - y) * stride;
    };
    auto readRow = [&](int r) {
        // Row r = 3 overwrites r = 0 in slot 0. Line y1 + 1 is the first to need it, and its
        // window covers only r = 1 to 3.
        const std::size_t base = static_cast<std::size_t>(r % 3) * gw;
        const int y = y1 - 1 + r;
        const std::uint8_t* q = bytes ? rowAt(src, y) + static_cast<std::size_t>(x1 - 1) * bytes : nullptr;
        for (int gx = 0; gx < gw; ++gx) {
            if (q) {
                colours[base + gx] = {q[2], q[1], q[0]};
                q += bytes;
            } else {
                colours[base + gx] = Split(img.ReadRgb(src, table, x1 - 1 + gx, y));
            }
            lums[base + gx] = Lum(colours[base + gx]);
        }
    };
    if (!colours.empty()) {
        // With two rows loaded ahead, each turn of the loop reads just one new row, picture row y
        // + 1.
        readRow(0);
        readRow(1);
        for (int y = y1; y <= y2; ++y) {
            readRow(y - y1 + 2);
            // Slots of the rows below, at and above y (i / 3 = 0, 1, 2).
            const std::size_t slot[3] = {static_cast<std::size_t>((y - y1 + 2) % 3) * gw,
                                         static_cast<std::size_t>((y - y1 + 1) % 3) * gw,
                                         static_cast<std::size_t>((y - y1) % 3) * gw};
            std::uint8_t* outRow = bytes ? dst + static_cast<std::size_t>(img.Height() - 1 - y) * stride : nullptr;
            // Window rows as pointers at the area's first column.
            const int* const lumRow[3] = {lums.data() + slot[0], lums.data() + slot[1], lums.data() + slot[2]};
            for (int x = x1; x <= x2; ++x) {
                // Window entry i is (x - 1 + i % 3, y + 1 - i / 3).
                const auto at = [&](int i) { return slot[i / 3] + static_cast<std::size_t>(x - x1 + i % 3); };
                int lum[9];
                if (weighted) {
                    // The weighted window needs only its sum and the centre.
                    const int* b = lumRow[0] + (x - x1);
                    const int* m = lumRow[1] + (x - x1);
                    const int* a = lumRow[2] + (x - x1);
                    // For the weighted kinds this is the only entry of lum that gets a value, so
                    // the code further down must not read the others.
                    lum[4] = m[1];
                    if (narrow) {
                        const int t = k[0] * b[0] + k[1] * b[1] + k[2] * b[2] + k[3] * m[0] + k[4] * m[1] +
                                      k[5] * m[2] + k[6] * a[0] + k[7] * a[1] + k[8] * a[2];
                        weightedSum = t / sum;
                    } else {
                        const int* w[3] = {b, m, a};
                        long long v = 0;
                        for (int i = 0; i < 9; ++i) v += static_cast<long long>(k[i]) * w[i / 3][i % 3];
                        weightedSum = v / sum;
                    }
                } else {
                    for (int i = 0; i < 9; ++i) lum[i] = lums[at(i)];
                }
                const Rgb* w = nullptr;
                Rgb window[9];
                if (kind == Kind::Median) {
                    for (int i = 0; i < 9; ++i) window[i] = colours[at(i)];
                    w = window;
                }
                const Rgb& centre = colours[at(4)];
                Rgb out = centre;
                if (kind == Kind::Median) {
                    // Insertion sort of window indexes by luminance; the strict comparison keeps
                    // equal values in window order.
                    int order[9], n = 0;
                    for (int i = 0; i < 9; ++i) {
                        int at = n;
                        while (at > 0 && lum[order[at - 1]] > lum[i]) --at;
                        std::memmove(order + at + 1, order + at, (n - at) * sizeof(int));
                        order[at] = i;
                        ++n;
                    }
                    // The fifth of nine is the median: luminances 10 200 30 40 50 60 70 80 90 give
                    // 60. The pixel's whole colour is taken, so no colour arises that was not in
                    // the window.
                    out = w[order[4]];
                } else if (weighted) {
                    // v is the luminance wanted for the centre. Negative sums become 0, and
                    // Sharpen is also held to 255.
                    long long v = weightedSum;
                    if (kind == Kind::Sharpen) v = std::clamp<long long>(v, 0, 255);
                    else v = std::max<long long>(v, 0);
                    int L = lum[4];
                    if (v <= 255) {
                        // The same quotients without dividing: v * channel < 2^16.
                        const std::uint32_t v32 = static_cast<std::uint32_t>(v);
                        // Scaling by v / L keeps the proportions between the channels: with L = 60
                        // and v = 90, a channel of 50 becomes 75, while 200 gives 300 and is held
                        // at 255. A centre of luminance 0 cannot be scaled, so it becomes a grey
                        // of v / 2.
                        auto ch = [&](int cval) {
                            return static_cast<int>(std::min<std::uint32_t>(
                                L ? Over(v32 * static_cast<std::uint32_t>(cval), L) : v32 / 2, 255));
                        };
                        out = {ch(centre.r), ch(centre.g), ch(centre.b)};
                    } else {
                        auto ch = [&](int cval) {
                            return static_cast<int>(std::min<long long>(L ? v * cval / L : v / 2, 255));
                        };
                        out = {ch(centre.r), ch(centre.g), ch(centre.b)};
                    }
                } else {
                    auto mean = [&](int a, int b, int d) { return (lum[a] + lum[b] + lum[d]) / 3; };
                    // b0 b1 b2 = 0 1 2 (below), m0 m1 m2 = 3 4 5, a0 a1 a2 = 6 7 8 (above)
                    int d1 = std::abs(mean(0, 1, 2) - mean(6, 7, 8));
                    int d2 = std::abs(mean(5, 8, 2) - mean(6, 0, 3));
                    int d3 = std::abs(mean(5, 2, 1) - mean(6, 7, 3));
                    int d4 = std::abs(mean(0, 1, 3) - mean(5, 8, 7));
                    if (std::max({d1, d2, d3, d4}) > 20) {
                        auto up = [](int cval) {
                            // The multiplier over 2^33 is just above 1.2, so 100 becomes 120 and
                            // 213 becomes 255. At 214 the product would reach 256, hence the
                            // cut-off.
                            return cval >= 214 ? 255 : static_cast<int>((cval * 10307921511LL) >> 33);
                        };
                        out = {up(centre.r), up(centre.g), up(centre.b)};
                    }
                }
                if (outRow) {
                    std::uint8_t* q = outRow + static_cast<std::size_t>(x) * bytes;
                    q[0] = static_cast<std::uint8_t>(out.b), q[1] = static_cast<std::uint8_t>(out.g),
                    q[2] = static_cast<std::uint8_t>(out.r);
                    if (bytes == 4) q[3] = 0;
                } else {
                    img.WriteRgb(dst, table, x, y, out.r, out.g, out.b);
                }
            }
        }
    }
    il::GlobalUnlock(copy);
    // src points into the block being replaced, so the swap waits for the last pixel. The copy is
    // handed to the picture and is not freed here.
    img.ReplaceBlock(copy);
    img.SetLastError(DibImage::kOk);
    return true;
}

// Finds the luminance range the area uses, derives a target range from factor and shifts each
// colour until its luminance fits. A factor of 100 means no change and succeeds even without a
// picture; -1 asks for the full range from 0 to 255.
bool ImageFilter::Contrast(int factor, int x1, int y1, int x2, int y2) {
    DibImage& img = image_;
    if (factor == 100) return true;
    if (!HasPicture(img)) return false;
    if (img.Bits() == 1) return false;
    bool whole = false, half = false;
    img.NormalizeArea(x1, y1, x2, y2, &whole, &half);
    std::uint8_t* px = img.PixelBits();
    RGBQUAD* table = img.ColorTable();
    long long hist[4][256] = {};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            Rgb c = Split(img.ReadRgb(px, table, x, y));
            ++hist[0][Lum(c)], ++hist[1][c.r], ++hist[2][c.g], ++hist[3][c.b];
        }
    long long most = 0;
    for (auto& h : hist) {
        // Level 0 is left out of each histogram, so a large black background cannot set the scale.
        h[0] = 0;
        for (long long v : h) most = std::max(most, v);
    }
    if (most == 0) {
        // nothing but black: no levels to stretch
        img.SetLastError(DibImage::kOk);
        return true;
    }
    long long largest = 0;
    for (auto& h : hist)
        for (long long& v : h) v = v * 255 / most, largest = std::max(largest, v);
    // Scaling has made the highest count 255, so the threshold is 10 and rare levels are ignored.
    // With a peak of 5100, a level of 100 pixels scales to 5 and is skipped, while one of 200
    // scales to 10 and counts.
    long long threshold = largest / 25;
    int lowest = 255, highest = 0;
    for (int i = 0; i < 256; ++i)
        if (hist[0][i] >= threshold && hist[0][i] > 0) { lowest = i; break; }
    for (int i = 255; i >= 0; --i)
        if (hist[0][i] >= threshold && hist[0][i] > 0) { highest = i; break; }
    // Also covers the case where no luminance level reached the threshold, which leaves lowest at
    // 255 and highest at 0.
    if (!(lowest < 253 || highest > 2) || highest < lowest) {
        img.SetLastError(DibImage::kOk);
        return true;
    }
    int lo, hi;
    if (factor == -1) {
        lo = 0, hi = 255;
    } else {
        // With lowest 40 and highest 220, a factor of 150 gives lo = 20 and hi = 238, and a factor
        // of 50 gives lo = 60 and hi = 203.
        lo = std::min((200 - factor) * lowest / 100, 255);
        int t = (255 - highest) * (200 - factor) / 100;
        // At low factors lo and hi can cross. The loop below then moves them towards each other,
        // so 150 and 100 meet at 125.
        hi = t < 256 ? 255 - t : 0;
        while (hi < lo) --lo, ++hi;
        if (hi < 0) hi = 0;
    }
    // J levels are in use, K spreads them over 256 and S scales by the size of the target range.
    // With factor -1 and a range of 40 to 220, J is 181, K about 1.414 and S is 1, so luminance
    // 130 aims for 127.
    double J = highest - lowest + 1, K = 256 / J, S = (hi - lo + 1) / 256.0;
    auto adjust = [&](Rgb c) {
        int T = std::min(static_cast<int>(S * (lo + K * std::max(Lum(c) - lowest, 0))), 255);
        if (Lum(c) < T) {
            // The channels move together, so their differences hold until one reaches its limit:
            // ten steps turn (100, 80, 60) into (110, 90, 70). The channel tests end the loop when
            // all three are at 255 and the target is still not met.
            while (Lum(c) < T && (c.r < 255 || c.g < 255 || c.b < 255)) {
                if (c.r < 255) ++c.r;
                if (c.g < 255) ++c.g;
                if (c.b < 255) ++c.b;
            }
        } else if (Lum(c) > T) {
            while (Lum(c) > T && (c.r > 0 || c.g > 0 || c.b > 0)) {
                if (c.r > 0) --c.r;
                if (c.g > 0) --c.g;
                if (c.b > 0) --c.b;
            }
        }
        return c;
    };
    if (img.Bits() >= 16) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                Rgb c = adjust(Split(img.ReadRgb(px, nullptr, x, y)));
                std::uint8_t* q = img.Bits() == 32 ? px + static_cast<std::size_t>(img.Height() - 1 - y) * DibImage::RowStride(32, img.Width()) + 4 * x : nullptr;
                std::uint8_t keep = q ? q[3] : 0;
                img.WriteRgb(px, nullptr, x, y, c.r, c.g, c.b);
                if (q) q[3] = keep;
            }
        img.SetLastError(DibImage::kOk);
        return true;
    }
    // Palette pictures.
    std::vector<RGBQUAD> original(table, table + img.TableEntries());
    int stride = DibImage::RowStride(img.Bits(), img.Width());
    auto put = [&](int x, int y, int idx) {
        std::uint8_t* row = px + static_cast<std::size_t>(img.Height() - 1 - y) * stride;
        if (img.Bits() == 8) row[x] = static_cast<std::uint8_t>(idx);
        else PutNibble(row, x, idx);
    };
    if (whole || !half) {
        for (int i = 0; i < img.TableEntries(); ++i) {
            Rgb c{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
            Rgb n = Lum(c) > threshold ? adjust(c) : Rgb{0, 0, 0};
            table[i].rgbRed = static_cast<std::uint8_t>(n.r), table[i].rgbGreen = static_cast<std::uint8_t>(n.g), table[i].rgbBlue = static_cast<std::uint8_t>(n.b);
        }
        img.BuildPalette();
    }
    img.FreeCaches();
    // For the whole picture the changed table has done the work. Otherwise pixels outside the area
    // are matched again too, because the entries they point at may have changed.
    if (!whole) {
        // every pixel gets the entry nearest to its original colour, changed inside the area
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x) {
                Rgb c = Split(img.ReadRgb(px, original.data(), x, y));
                if (x >= x1 && x <= x2 && y >= y1 && y <= y2) c = adjust(c);
                put(x, y, img.NearestColor(c.r, c.g, c.b, table, img.TableEntries()));
            }
        img.FreeCaches();
    }
    img.SetLastError(DibImage::kOk);
    return true;
}

bool ColorAdjust::Brightness(int factor, int x1, int y1, int x2, int y2) {
    if (factor == 100) return true;
    factor = std::clamp(factor, 0, 400);
    auto ch = [factor](int c) {
        int v = std::min(factor * c / 100, 255);
        // Multiplying cannot lift 0, so a factor above 100 gives it a level of its own: 120 yields
        // 306 & 0xFF = 50, and 150 yields 382 & 0xFF = 126. This holds for each channel, so a zero
        // channel of a coloured pixel is lifted too.
        if (v == 0 && factor > 100) v = (factor * 255 / 100) & 0xFF;
        return v;
    };
    return ApplyColours(image_, x1, y1, x2, y2, [&](Rgb c) { return Rgb{ch(c.r), ch(c.g), ch(c.b)}; }, true);
}

bool ColorAdjust::Negative(int x1, int y1, int x2, int y2) {
    DibImage& img = image_;
    if (!HasPicture(img)) return false;
    int bits = img.Bits();
    // Flipping the index bits at these depths would lead to unrelated entries, so they are
    // inverted by colour; the loop below flips the stored bits of the rest.
    if (bits == 4 || bits == 8)
        return ApplyColours(img, x1, y1, x2, y2, [](Rgb c) { return Rgb{255 - c.r, 255 - c.g, 255 - c.b}; }, false);
    bool whole = false, half = false;
    img.NormalizeArea(x1, y1, x2, y2, &whole, &half);
    std::uint8_t* px = img.PixelBits();
    int stride = DibImage::RowStride(bits, img.Width());
    for (int y = y1; y <= y2; ++y) {
        std::uint8_t* row = px + static_cast<std::size_t>(img.Height() - 1 - y) * stride;
        for (int x = x1; x <= x2; ++x) {
            switch (bits) {
                case 1: row[x >> 3] ^= 0x80 >> (x & 7); break;
                // Flips the three 5-bit channels and clears the top bit: 0x7C00 becomes 0x03FF.
                case 16: Put16(row + 2 * x, (Get16(row + 2 * x) ^ 0x7FFF) & 0x7FFF); break;
                case 24: for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<std::uint8_t>(~row[3 * x + k]); break;
                case 32: for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<std::uint8_t>(~row[4 * x + k]); break;
            }
        }
    }
    if (bits >= 16) FollowReducedPalette(img, whole, half, [](Rgb c) { return Rgb{255 - c.r, 255 - c.g, 255 - c.b}; });
    img.SetLastError(DibImage::kOk);
    return true;
}

bool ColorAdjust::Grey() {
    DibImage& img = image_;
    if (!HasPicture(img)) return false;
    int bits = img.Bits();
    std::uint8_t* px = img.PixelBits();
    RGBQUAD* table = img.ColorTable();
    int w = img.Width(), h = img.Height();
    if (bits == 1) return false;
    if (bits == 4) {
        for (int i = 0; i < 16; ++i) {
            auto l = static_cast<std::uint8_t>(Luminance(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
            table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = l;
        }
    } else if (bits == 8) {
        std::uint8_t map[256];
        // The map must be complete before the table is overwritten. Each pixel becomes its own
        // luminance and entry i becomes grey i, so a pixel of 7 whose entry has luminance 120
        // turns into 120.
        for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(Luminance(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
        int stride = DibImage::RowStride(8, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * stride + x] = map[px[static_cast<std::size_t>(y) * stride + x]];
        for (int i = 0; i < 256; ++i) table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0};
    } else if (bits == 16) {
        int stride = DibImage::RowStride(16, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* q = px + static_cast<std::size_t>(y) * stride + 2 * x;
                unsigned v = Get16(q);
                unsigned g = (59 * ((v >> 5) & 0x1F) + 30 * ((v >> 10) & 0x1F) + 11 * (v & 0x1F)) / 100;
                // 0x421 has bits 0, 5 and 10 set, so the product puts g into all three channels:
                // 10 gives 0x294A. The weights 59, 30 and 11 add up to 100, so g cannot pass 31
                // and spill over.
                Put16(q, g * 0x421);
            }
    } else {
        int n = bits / 8, stride = DibImage::RowStride(bits, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* q = px + static_cast<std::size_t>(y) * stride + n * x;
                // The luminance is computed from the old bytes before any of them is overwritten.
                // The fourth byte of a 32-bit pixel is left alone.
                q[0] = q[1] = q[2] = static_cast<std::uint8_t>(Luminance(q[2], q[1], q[0]));
            }
    }
    img.FreeCaches();
    img.BuildPalette();
    img.SetLastError(DibImage::kOk);
    return true;
}

bool ColorAdjust::Colorize(COLORREF color, int x1, int y1, int x2, int y2) {
    Rgb k = Split(color);
    return ApplyColours(image_, x1, y1, x2, y2, [k](Rgb c) {
        int l = Lum(c);
        // Luminance 255 takes the colour itself and 0 gives black; luminance 100 with (255, 128,
        // 0) gives (100, 50, 0).
        return Rgb{l * k.r / 255, l * k.g / 255, l * k.b / 255};
    }, false);
}
