/*
 * Checks the picture operations that need no device context. Most tests build a picture with
 * CreateBlank or Paint, run one operation and read the result back through GetPixel, or through
 * the raw block where the layout itself matters. Expected values are worked out by hand or taken
 * from a snapshot made before the call, so the snapshot has to come first. Two settings outlive a
 * DibImage object, the allocation failure switch and the screen depth override, and the tests that
 * change them put them back before they end.
 */
#include "imaging/dibimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "imaging/dibimage_internal.h"
#include "platform/imageload/imageload.h"
#include "platform/testsupport/testsupport.h"

#include "imaging/test_pictures.h"

namespace {

using imagingtest::Paint;

// Lists the pixels row by row from the top, left to right, so pixel (x, y) stands at index y *
// Width() + x. Several tests index the result that way, and an empty picture gives an empty list.
std::vector<COLORREF> Pixels(const DibImage& img) {
    std::vector<COLORREF> v;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) v.push_back(img.GetPixel(x, y));
    return v;
}

// Gives the caller a separate block with the same bytes. The caller owns it and either passes it
// to FromBlock, which takes it over, or releases it with GlobalFree.
imageload::HGLOBAL CopyBlock(const DibImage& img) {
    imageload::HGLOBAL block = imageload::GlobalAlloc(imageload::GHND, img.BlockSize());
    std::memcpy(imageload::GlobalLock(block), img.BlockBytes(), img.BlockSize());
    return block;
}

// The size the header claims. Tests compare it with BlockSize() after an operation that changes
// the dimensions, because the two must agree for the block to be a valid .BMP file.
std::uint32_t FileSizeField(const DibImage& img) { return dib::Get32(img.BlockBytes() + dib::kFileSize); }

}  // namespace

TEST(DibImage, BlankPictureBlockLayout) {
    DibImage img;
    ASSERT_TRUE(img.CreateBlank(3, 2, 1, 24, RGB(10, 20, 30)));
    // Headers take 14 + 40 = 54 bytes. A row of 3 pixels is 9 bytes, padded to 12, and two rows
    // make 24, so the block is 54 + 24 = 78.
    EXPECT_EQ(img.BlockSize(), 78u);
    EXPECT_EQ(FileSizeField(img), 78u);
    EXPECT_EQ(dib::Get32(img.BlockBytes() + dib::kPixelOffset), 54u);
    EXPECT_EQ(dib::Get32(img.BlockBytes() + dib::kImageSize), 24u);
    EXPECT_EQ(DibImage::RowStride(24, 3), 12);
    EXPECT_EQ(img.GetPixel(2, 1), RGB(10, 20, 30));
    // This holds for a screen deeper than 8 bits. With the depth forced to 8, a 24-bit picture
    // reports 256 colours, as the last test checks.
    EXPECT_EQ(img.Colors(), 0);

    struct Case { int bits, w, blockSize; };
    // Each sum is headers, colour table at 4 bytes an entry, then two rows padded to 4 bytes. At 1
    // bit, 9 pixels need 2 bytes, padded to 4; at 8 bits 9 become 12; at 16 bits 18 become 20; at
    // 32 bits 36 fit exactly.
    for (Case c : {Case{1, 9, 54 + 8 + 2 * 4}, Case{4, 9, 54 + 64 + 2 * 12} /* blank 4-bit rows take a byte per pixel */, Case{8, 9, 54 + 1024 + 2 * 12},
                   Case{16, 9, 54 + 2 * 20}, Case{32, 9, 54 + 2 * 36}}) {
        DibImage b;
        ASSERT_TRUE(b.CreateBlank(c.w, 2, 1, c.bits, RGB(255, 0, 0)));
        EXPECT_EQ(static_cast<int>(b.BlockSize()), c.blockSize) << c.bits;
    }
    // An 8-bit blank takes the nearest default-palette entry; entry 2 is red.
    DibImage eight;
    eight.CreateBlank(2, 2, 1, 8, RGB(250, 5, 5));
    EXPECT_EQ(eight.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(eight.Colors(), 256);
}

TEST(DibImage, NormalizeArea) {
    DibImage img;
    img.CreateBlank(100, 100, 1, 24, 0);
    struct Case { int in[4]; int out[4]; bool whole; };
    // In a 100 by 100 picture the corners are inclusive, so the far edge is 99. A -1 means the
    // near edge for a first corner and the far edge for a second one. Other values are clamped,
    // which turns 500..600 into the single pixel 99, and reversed corners are swapped.
    const Case cases[] = {
        {{-1, -1, -1, -1}, {0, 0, 99, 99}, true},
        {{5, 5, 2, 2}, {2, 2, 5, 5}, false},
        {{500, 500, 600, 600}, {99, 99, 99, 99}, false},
        {{-7, 3, 20, -1}, {0, 3, 20, 99}, false},
    };
    for (const Case& c : cases) {
        int a = c.in[0], b = c.in[1], d = c.in[2], e = c.in[3];
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails the check.
        bool whole = !c.whole;
        img.NormalizeArea(a, b, d, e, &whole);
        EXPECT_EQ((std::vector<int>{a, b, d, e}), (std::vector<int>(c.out, c.out + 4)));
        EXPECT_EQ(whole, c.whole);
    }
    DibImage ten;
    ten.CreateBlank(10, 10, 1, 24, 0);
    // Inclusive corners make this 5 columns by 10 rows, 50 pixels, and exactly half still counts
    // as at most half. The next area is 6 by 9, 54 pixels, just over.
    int x1 = 0, y1 = 0, x2 = 4, y2 = 9;
    bool whole, half;
    ten.NormalizeArea(x1, y1, x2, y2, &whole, &half);
    EXPECT_TRUE(half);  // 50 of 100
    x1 = 0, y1 = 0, x2 = 5, y2 = 8;
    ten.NormalizeArea(x1, y1, x2, y2, &whole, &half);
    EXPECT_FALSE(half);  // 54 > 50
}

TEST(DibImage, BlitClipsModesAndRefusals) {
    DibImage dst, src;
    dst.CreateBlank(10, 4, 1, 24, RGB(100, 100, 100));
    // Each source column has its own red value, so a pixel in the destination tells which column
    // it came from.
    Paint(src, 8, 2, 24, [](int x, int) { return RGB(x * 10, 0, 0); });
    // x = -5: destination column 0 gets source column 5
    ASSERT_TRUE(dst.BlitFrom(src, -5, 1, DibImage::kBlitPlain, -1));
    // Source columns 5 to 7 land in destination columns 0 to 2, on rows 1 and 2. Column 3 and row
    // 0 lie outside the copied area and must keep their grey.
    EXPECT_EQ(dst.GetPixel(0, 1), RGB(50, 0, 0));
    EXPECT_EQ(dst.GetPixel(2, 2), RGB(70, 0, 0));
    EXPECT_EQ(dst.GetPixel(3, 1), RGB(100, 100, 100));
    EXPECT_EQ(dst.GetPixel(0, 0), RGB(100, 100, 100));

    struct Blend { int k; COLORREF expect; };
    // Here k is the share of the destination in percent, and 0 gives the source alone. The result
    // for 150 is that of 99: (200 * 1 + 100 * 99) / 100 = 101. The result for -3 is that of 1:
    // (200 * 99 + 100 * 1) / 100 = 199.
    for (Blend b : {Blend{0, RGB(200, 0, 0)}, Blend{150, RGB(101, 99, 99)}, Blend{-3, RGB(199, 1, 1)}}) {
        DibImage d, s;
        d.CreateBlank(1, 1, 1, 24, RGB(100, 100, 100));
        s.CreateBlank(1, 1, 1, 24, RGB(200, 0, 0));
        d.BlitFrom(s, 0, 0, DibImage::kBlitBlended, b.k);
        EXPECT_EQ(d.GetPixel(0, 0), b.expect) << b.k;
    }
    // masked skips the source's top-left colour; shadowed greys under the rest
    DibImage m, ms;
    m.CreateBlank(2, 1, 1, 24, RGB(10, 200, 30));
    ms.CreateBlank(2, 1, 1, 24, RGB(1, 2, 3));
    ms.SetPixel(1, 0, RGB(9, 9, 9));
    DibImage shadow;
    // Cloned before the masked blit changes m, so both modes start from the same destination.
    shadow.CloneFrom(m);
    m.BlitFrom(ms, 0, 0, DibImage::kBlitMasked, -1);
    EXPECT_EQ(m.GetPixel(0, 0), RGB(10, 200, 30));
    EXPECT_EQ(m.GetPixel(1, 0), RGB(9, 9, 9));
    shadow.BlitFrom(ms, 0, 0, DibImage::kBlitShadowed, -1);
    EXPECT_EQ(shadow.GetPixel(0, 0), RGB(10, 200, 30));
    // The shadow is computed from the destination pixel (10, 200, 30) and not from the source's
    // (9, 9, 9). Integer division gives (80, 78, 80).
    EXPECT_EQ(shadow.GetPixel(1, 0), RGB((8080 - 10) / 100, (8080 - 200) / 100, (8080 - 30) / 100));

    DibImage four;
    four.CreateBlank(4, 4, 1, 4, 0);
    // Snapshot for the refusals below: a 4-bit picture as source or as destination, a negative
    // source column, and a position that starts just past the last column. A refused blit must
    // leave the destination as it was.
    auto before = Pixels(dst);
    EXPECT_FALSE(dst.BlitFrom(four, 0, 0, DibImage::kBlitPlain, -1));
    EXPECT_FALSE(four.BlitFrom(dst, 0, 0, DibImage::kBlitPlain, -1));
    EXPECT_FALSE(dst.BlitFrom(src, 0, 0, DibImage::kBlitPlain, -1, -1, 0));
    EXPECT_FALSE(dst.BlitFrom(src, 10, 0, DibImage::kBlitPlain, -1));
    EXPECT_EQ(Pixels(dst), before);
}

// A plain blit between true-colour pictures of three bytes a pixel copies
// rows as they stand; every placement gives what the pixel-by-pixel blit
// from the same colours at four bytes a pixel gives, padding included.
TEST(DibImage, PlainTrueColourBlitEqualsThePixelByPixelBlit) {
    const auto colour = [](int x, int y) { return RGB(x * 17 + 3, y * 29 + 5, (x * y) & 0xFF); };
    // The same colours at two depths. Both are blitted into 24-bit destinations, so the resulting
    // blocks can be compared byte for byte.
    DibImage src24, src32;
    Paint(src24, 7, 5, 24, colour);
    Paint(src32, 7, 5, 32, colour);
    struct Case { int x, y, srcX, srcY, w, h; };
    // The placements cover clipping at every side, an inner part of the source, and a requested
    // height of 9 that exceeds the source's 5 rows. At x = -7 and at y = -5 the 7 by 5 source
    // misses the destination entirely, and starting at source (6, 4) leaves one pixel to copy.
    for (Case c : {Case{0, 0, 0, 0, -1, -1}, Case{-5, 1, 0, 0, -1, -1}, Case{3, -2, 0, 0, -1, -1},
                   Case{6, 4, 0, 0, -1, -1}, Case{1, 1, 2, 3, 3, 2}, Case{-2, -1, 1, 1, 4, 9},
                   Case{-7, 0, 0, 0, -1, -1}, Case{0, -5, 0, 0, -1, -1}, Case{2, 0, 6, 4, -1, -1}}) {
        DibImage fast, plain;
        fast.CreateBlank(9, 6, 1, 24, RGB(100, 110, 120));
        plain.CreateBlank(9, 6, 1, 24, RGB(100, 110, 120));
        const bool a = fast.BlitFrom(src24, c.x, c.y, DibImage::kBlitPlain, -1, c.srcX, c.srcY, c.w, c.h);
        const bool b = plain.BlitFrom(src32, c.x, c.y, DibImage::kBlitPlain, -1, c.srcX, c.srcY, c.w, c.h);
        EXPECT_EQ(a, b) << c.x << "," << c.y;
        // Must stop the test on a mismatch, because the comparison below reads fast.BlockSize()
        // bytes from both blocks.
        ASSERT_EQ(fast.BlockSize(), plain.BlockSize());
        EXPECT_EQ(0, std::memcmp(fast.BlockBytes(), plain.BlockBytes(), fast.BlockSize())) << c.x << "," << c.y;
    }
    // A blank picture is its colour everywhere, its row padding zero.
    for (int bits : {16, 24, 32}) {
        DibImage blank;
        ASSERT_TRUE(blank.CreateBlank(5, 3, 1, bits, RGB(8, 16, 248)));
        // At 16 bits the expected colour is the picture's own first pixel, so for that depth the
        // loop checks that the fill is uniform, not which colour it has.
        const COLORREF expect = bits == 16 ? blank.GetPixel(0, 0) : RGB(8, 16, 248);
        for (COLORREF px : Pixels(blank)) EXPECT_EQ(px, expect) << bits;
        // Five pixels take 10 of 12 bytes at 16 bits and 15 of 16 at 24 bits. At 32 bits the 20
        // bytes fill the row, so the padding loop has nothing to visit.
        const std::size_t stride = static_cast<std::size_t>(DibImage::RowStride(bits, 5));
        for (int y = 0; y < 3; ++y)
            for (std::size_t i = static_cast<std::size_t>(5 * bits / 8); i < stride; ++i)
                EXPECT_EQ(blank.PixelBits()[y * stride + i], 0) << bits;
    }
}

TEST(DibImage, HsvConversions) {
    struct Case { int r, g, b, h, s, v; };
    for (Case c : {Case{255, 0, 0, 0, 100, 100}, Case{0, 0, 255, 240, 100, 100}, Case{128, 128, 128, 0, 0, 50},
                   Case{0, 255, 0, 120, 100, 100}}) {
        int h, s, v;
        RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{c.h, c.s, c.v})) << c.r << "," << c.g << "," << c.b;
    }
    struct Back { int h, s, v, r, g, b; };
    // Results are rounded down, so grey does not survive a round trip: 128 becomes value 50 above,
    // and 50 * 255 / 100 comes back as 127.
    for (Back c : {Back{0, 0, 50, 127, 127, 127}, Back{120, 100, 100, 0, 255, 0}, Back{240, 100, 100, 0, 0, 255},
                   Back{480, 100, 100, 0, 255, 0} /* past the last sector: wraps to 120 */}) {
        int r = -1, g = -1, b = -1;
        HsvToRgb(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b})) << c.h;
    }
}

TEST(DibImage, NearestColourCacheAndPalettes) {
    // No picture is loaded. The search needs only the table passed in, while the cached answers
    // belong to this object.
    DibImage img;
    const auto& web = DibImage::WebPalette();
    EXPECT_EQ(img.NearestColor(3, 3, 3, web.data(), 256), 215);
    EXPECT_EQ(img.NearestColor(7, 0, 5, web.data(), 256), 215);  // same key, cached answer
    EXPECT_EQ(web[1].rgbBlue, 204);
    EXPECT_EQ(web[1].rgbRed, 255);

    auto p16 = DibImage::DefaultPalette(16);
    EXPECT_EQ(p16[2].rgbRed, 255);
    EXPECT_EQ(p16[15].rgbGreen, 90);
    auto p256 = DibImage::DefaultPalette(256);
    EXPECT_EQ(p256[16].rgbRed, 239);
    EXPECT_EQ(p256[16].rgbBlue, 239);
    auto p2 = DibImage::DefaultPalette(2);
    // Index 0 is the light entry and index 1 the dark one, so code that fills 1-bit rows by hand
    // must not assume that 0 is black.
    EXPECT_EQ(p2[0].rgbRed, 255);
    EXPECT_EQ(p2[1].rgbRed, 0);
}

TEST(DibImage, ChangeFormatBetweenDepths) {
    DibImage img;
    // For a grey the luminance equals the channel value, so these two pixels sit on either side of
    // the black and white limit: 208 turns white and 207 black. Going back to 24 bits keeps pure
    // black and white and does not restore the greys.
    Paint(img, 2, 1, 24, [](int x, int) { return x ? RGB(207, 207, 207) : RGB(208, 208, 208); });
    ASSERT_TRUE(img.ChangeFormat(1));
    EXPECT_EQ(img.Bits(), 1);
    ASSERT_TRUE(img.ChangeFormat(24));
    EXPECT_EQ(img.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(img.GetPixel(1, 0), RGB(0, 0, 0));

    // A picture of 40 colours through median cut to 8 bits: every pixel
    // lands near its own colour.
    DibImage many;
    // Red differs in every column, which gives 40 distinct colours, far fewer than the 256 entries
    // available.
    Paint(many, 40, 10, 24, [](int x, int) { return RGB(x * 6, 255 - x * 5, (x * 37) % 256); });
    auto before = Pixels(many);
    ASSERT_TRUE(many.ChangeFormat(8));
    EXPECT_EQ(many.Bits(), 8);
    auto after = Pixels(many);
    for (std::size_t i = 0; i < before.size(); ++i) {
        int d = 0;
        // Shifts 0, 8 and 16 pick red, green and blue out of a COLORREF. The largest channel
        // difference is kept and may be at most 12.
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((before[i] >> shift) & 0xFF) - static_cast<int>((after[i] >> shift) & 0xFF)));
        EXPECT_LE(d, 12) << i;
    }
    // 24 to 4 bits keeps the first 16 colours of the 256-colour cut
    DibImage four;
    Paint(four, 40, 10, 24, [](int x, int) { return RGB(x * 6, 0, 0); });
    ASSERT_TRUE(four.ChangeFormat(4));
    EXPECT_EQ(four.ReducedPalette().size(), 16u);
}

TEST(DibImage, WebPaletteReplaceFillAndMask) {
    DibImage img;
    img.CreateBlank(3, 3, 1, 24, RGB(100, 100, 100));
    img.MapToBrowserPalette();
    // Web palette channels are multiples of 51, and 102 is the closest to 100.
    EXPECT_EQ(img.GetPixel(1, 1), RGB(102, 102, 102));
    DibImage four;
    four.CreateBlank(3, 3, 1, 4, 0);
    // The whole block is compared, so headers, colour table and padding must stay the same too,
    // not just the visible colours.
    auto fourBefore = std::vector<std::uint8_t>(four.BlockBytes(), four.BlockBytes() + four.BlockSize());
    four.MapToBrowserPalette();
    EXPECT_EQ(std::vector<std::uint8_t>(four.BlockBytes(), four.BlockBytes() + four.BlockSize()), fourBefore);

    DibImage r;
    // The pixels differ by one in blue, which shows that a replacement needs an exact match.
    Paint(r, 2, 1, 24, [](int x, int) { return x ? RGB(10, 20, 31) : RGB(10, 20, 30); });
    r.ReplaceColor(RGB(10, 20, 30), RGB(1, 2, 3));
    EXPECT_EQ(r.GetPixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(r.GetPixel(1, 0), RGB(10, 20, 31));
    DibImage r16;
    // Five bits a channel drop the low three, so 17 and 16 are both stored as 16 and the two
    // pixels end up equal. The later replacement uses 248 because 5 bits hold it exactly, whereas
    // 255 would read back as 248.
    Paint(r16, 2, 1, 16, [](int x, int) { return x ? RGB(16, 32, 48) : RGB(17, 32, 48); });
    r16.ReplaceColor(RGB(17, 32, 48), RGB(255, 255, 255));
    EXPECT_EQ(r16.GetPixel(0, 0), RGB(16, 32, 48));  // stored as 16: 17 never matches
    r16.ReplaceColor(RGB(16, 32, 48), RGB(248, 248, 248));
    EXPECT_EQ(r16.GetPixel(1, 0), RGB(248, 248, 248));
    // Two colours: nothing replaced, and an earlier error does not linger.
    DibImage mono;
    mono.CreateBlank(8, 1, 1, 1, 0);
    mono.SetLastError(DibImage::kErrScanLines);
    mono.ReplaceColor(RGB(0, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mono.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(mono.LastError(), DibImage::kOk);

    // A rectangle over the whole picture paints it; over all but a column, that area.
    DibImage f;
    f.CreateBlank(4, 3, 1, 24, 0);
    f.FillRect(-1, -1, -1, -1, RGB(1, 1, 1));
    EXPECT_EQ(f.GetPixel(3, 2), RGB(1, 1, 1));
    // Both corners are included: columns 0 to 2 and all three rows are painted, and column 3 keeps
    // its earlier colour.
    f.FillRect(0, 0, 2, 2, RGB(9, 9, 9));
    EXPECT_EQ(f.GetPixel(2, 2), RGB(9, 9, 9));
    EXPECT_EQ(f.GetPixel(3, 0), RGB(1, 1, 1));

    DibImage m;
    // In a mask packed at one bit a pixel, column 8 falls in the second byte of its row.
    Paint(m, 9, 2, 24, [](int x, int y) { return x == 8 && y == 1 ? RGB(192, 192, 192) : RGB(0, 0, 0); });
    m.CreateMask(RGB(192, 192, 192));
    EXPECT_TRUE(m.HasMask());
}

TEST(DibImage, CropAndScales) {
    DibImage img;
    Paint(img, 100, 100, 24, [](int x, int y) { return RGB(x, y, 7); });
    auto all = Pixels(img);
    // An area covering the whole picture counts as success and changes no pixel, whether it is
    // given as -1 or as the real corners.
    EXPECT_TRUE(img.Crop(-1, -1, -1, -1));
    EXPECT_TRUE(img.Crop(0, 0, 99, 99));
    EXPECT_EQ(Pixels(img), all);
    // The corners are put in order first, so this keeps columns and rows 2 to 5, four of each, and
    // the old (2, 2) becomes (0, 0).
    ASSERT_TRUE(img.Crop(5, 5, 2, 2));
    EXPECT_EQ(img.Width(), 4);
    EXPECT_EQ(img.GetPixel(0, 0), RGB(2, 2, 7));
    EXPECT_EQ(img.GetPixel(3, 3), RGB(5, 5, 7));
    EXPECT_EQ(FileSizeField(img), img.BlockSize());
    DibImage one;
    Paint(one, 100, 100, 24, [](int x, int y) { return RGB(x, y, 7); });
    // Both corners clamp to (99, 99), so an area wholly outside leaves the last pixel and not an
    // empty picture.
    one.Crop(500, 500, 600, 600);
    EXPECT_EQ(Pixels(one), (std::vector<COLORREF>{RGB(99, 99, 7)}));

    // 1-bit crop moves bits to the row start
    DibImage bits;
    Paint(bits, 12, 1, 1, [](int x, int) { return x == 9 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    bits.Crop(8, 0, 11, 0);
    EXPECT_EQ(bits.GetPixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(bits.GetPixel(0, 0), RGB(255, 255, 255));

    DibImage s;
    Paint(s, 4, 4, 24, [](int x, int y) { return RGB(x * 10, y * 10, 0); });
    auto src = Pixels(s);
    DibImage s2;
    s2.CloneFrom(s);
    ASSERT_TRUE(s.Scale(2, 2));
    // Plain scaling picks pixels without averaging. Output x reads source column x * 4 / 2, so
    // columns and rows 0 and 2 survive, at indexes 0, 2, 8 and 10 of the old list.
    EXPECT_EQ(Pixels(s), (std::vector<COLORREF>{src[0], src[2], src[8], src[10]}));
    EXPECT_EQ(FileSizeField(s), s.BlockSize());
    s2.Stretch(2, 2);
    EXPECT_EQ(Pixels(s2), Pixels(s));

    DibImage row;
    Paint(row, 4, 1, 24, [](int x, int) { return RGB(x * 40, x * 40, x * 40); });
    ASSERT_TRUE(row.InterpolatedScale(2, 1));
    // The first output pixel covers source column 0 alone. The second covers columns 0 to 2,
    // because bands share their end column: (0 + 40 + 80) / 3 = 40.
    EXPECT_EQ(Pixels(row), (std::vector<COLORREF>{RGB(0, 0, 0), RGB(40, 40, 40)}));
}

TEST(DibImage, InterpolatedScaleAveragesEachBandOfTheSourceExactly) {
    // Output pixel (x, y) is the mean, rounded down, of the source rows
    // from the band end of y - 1 to y * oldH / height and the columns alike
    // (neighbouring bands share their end row and column).
    struct Case {
        int w, h, toW, toH;
    };
    // 16 bits: the mean as 16 bits hold it.
    const auto as16 = [](COLORREF c) {
        // Sends a colour through a real 16-bit pixel, so the expected mean loses the same low bits
        // as the scaled picture.
        DibImage one;
        one.CreateBlank(1, 1, 1, 16, 0);
        one.SetPixel(0, 0, c);
        return one.GetPixel(0, 0);
    };
    for (int bits : {16, 24, 32})
        for (Case c : {Case{37, 23, 5, 4}, Case{101, 67, 15, 10}, Case{9, 9, 8, 3}, Case{13, 1, 4, 1}, Case{800, 600, 120, 90}}) {
            DibImage img;
            Paint(img, c.w, c.h, bits, [](int x, int y) {
                // Scatters the colours so that neighbouring pixels differ widely and a band off by
                // one row or column changes the mean. The sum stays within int even at 800 by 600,
                // and the unsigned multiplication may wrap.
                const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
                return RGB(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
            });
            const auto src = Pixels(img);
            ASSERT_TRUE(img.InterpolatedScale(c.toW, c.toH));
            ASSERT_EQ(img.Width(), c.toW);
            ASSERT_EQ(img.Height(), c.toH);
            // Last source index of band i, rounded down. For 37 columns scaled to 5, end(1) is 7
            // and end(2) is 14, so output column 2 averages the eight columns 7 to 14. The largest
            // i is now - 1, which keeps the index below old.
            const auto end = [](int i, int old, int now) { return static_cast<int>(static_cast<long long>(old) * i / now); };
            for (int y = 0; y < c.toH; ++y)
                for (int x = 0; x < c.toW; ++x) {
                    long long r = 0, g = 0, b = 0, n = 0;
                    for (int sy = y ? end(y - 1, c.h, c.toH) : 0; sy <= end(y, c.h, c.toH); ++sy)
                        for (int sx = x ? end(x - 1, c.w, c.toW) : 0; sx <= end(x, c.w, c.toW); ++sx, ++n) {
                            const COLORREF p = src[static_cast<std::size_t>(sy) * c.w + sx];
                            r += GetRValue(p), g += GetGValue(p), b += GetBValue(p);
                        }
                    const COLORREF mean = RGB(r / n, g / n, b / n);
                    ASSERT_EQ(img.GetPixel(x, y), bits == 16 ? as16(mean) : mean)
                        << bits << " bits, " << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH << " at " << x << "," << y;
                }
        }
}

TEST(DibImage, RotateInvertReverse) {
    DibImage img;
    Paint(img, 5, 3, 24, [](int x, int y) { return RGB(x, y, 1); });
    auto orig = Pixels(img);
    ASSERT_TRUE(img.Rotate(90));
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(img.GetPixel(2, 0), RGB(0, 0, 1));  // (0,0) goes to (oldH-1, 0)
    // A further 270 degrees completes the full turn, so size and pixels must match the start
    // exactly.
    ASSERT_TRUE(img.Rotate(270));
    EXPECT_EQ(Pixels(img), orig);
    // A full turn and a negative angle are both refused with kErrAngle, so callers have to reduce
    // an angle before passing it.
    for (int bad : {360, -90}) {
        EXPECT_FALSE(img.Rotate(bad));
        EXPECT_EQ(img.LastError(), DibImage::kErrAngle);
    }
    ASSERT_TRUE(img.Rotate(180));
    EXPECT_EQ(img.GetPixel(0, 0), RGB(4, 2, 1));

    DibImage tiny;
    tiny.CreateBlank(1, 1, 1, 24, RGB(5, 5, 5));
    // However small the picture, a turn by a free angle must leave at least one pixel.
    EXPECT_TRUE(tiny.Rotate(45));
    EXPECT_GE(tiny.Width() * tiny.Height(), 1);
    DibImage four;
    four.CreateBlank(4, 4, 1, 4, 0);
    // Free angles are refused for a 4-bit picture without setting an error code, so a caller has
    // to look at the return value and not only at LastError().
    EXPECT_FALSE(four.Rotate(30));
    EXPECT_EQ(four.LastError(), 0);
    DibImage wide;
    Paint(wide, 20, 10, 24, [](int, int) { return RGB(200, 0, 0); });
    ASSERT_TRUE(wide.Rotate(45));
    EXPECT_GT(wide.Height(), 10);
    EXPECT_EQ(FileSizeField(wide), wide.BlockSize());
    EXPECT_EQ(wide.GetPixel(wide.Width() / 2, wide.Height() / 2), RGB(200, 0, 0));

    // Mirroring 1- and 4-bit rows is exact whatever the padding.
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int w : {5, 8, 13}) {
            // Width 8 fills a byte exactly at 1 bit, while 5 and 13 leave unused bits at the row's
            // end. At 4 bits the odd widths leave half a byte. Horizontal neighbours differ in
            // colour, so a row shifted by one pixel would show.
            DibImage m;
            Paint(m, w, 2, bits, [](int x, int y) { return (x * 3 + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); });
            auto before = Pixels(m);
            ASSERT_TRUE(m.Reverse());
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x) EXPECT_EQ(m.GetPixel(x, y), before[y * w + (w - 1 - x)]) << bits << " " << w;
            ASSERT_TRUE(m.Invert());
            // After both mirrorings the top left pixel is the one that was last in the bottom row.
            EXPECT_EQ(m.GetPixel(0, 0), before[1 * w + (w - 1)]);
        }
}

TEST(DibImage, FilesLoadSaveAndErrors) {
    testsupport::TempDir dir;
    DibImage img;
    Paint(img, 6, 4, 24, [](int x, int y) { return RGB(x * 40, y * 60, 90); });
    auto px = Pixels(img);
    // These formats must return every pixel unchanged, and the extension is matched whatever its
    // case. JPEG loses detail, so the loop after this one checks only the type of the file
    // written.
    for (const char* name : {"a.bmp", "a.pcx", "a.tga", "a.TIF", "a.tiff"}) {
        std::string path = (dir / name).string();
        ASSERT_TRUE(img.SaveAs(path)) << name << " " << img.LastError();
        DibImage back(path);
        EXPECT_EQ(Pixels(back), px) << name;
    }
    // .jpeg and .Jpg both save as JPEG
    for (const char* name : {"b.jpeg", "b.Jpg"}) {
        std::string path = (dir / name).string();
        ASSERT_TRUE(img.SaveAs(path));
        EXPECT_EQ(imageload::FileType(path.c_str()), imageload::kTypeJpeg);
    }
    // Unknown types write nothing and say so.
    EXPECT_FALSE(img.SaveAs((dir / "c.png").string()));
    EXPECT_EQ(img.LastError(), DibImage::kErrFileType);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.png"));
    // An explicit type takes precedence over the extension, so an unknown one is refused even for
    // a .bmp name.
    EXPECT_FALSE(img.SaveAs((dir / "c.bmp").string(), 9));
    EXPECT_EQ(img.LastError(), DibImage::kErrFileType);

    // An unknown file type leaves the picture; a missing file empties it.
    testsupport::WriteFile(dir / "notes.txt", "hello");
    EXPECT_FALSE(img.Load((dir / "notes.txt").string()));
    EXPECT_EQ(img.LastError(), DibImage::kErrFileType);
    EXPECT_TRUE(img.IsLoaded());
    EXPECT_FALSE(img.Load((dir / "missing.bmp").string()));
    EXPECT_FALSE(img.IsLoaded());
    EXPECT_EQ(img.LastError(), imageload::kErrOpen);

    // img is empty by now, as GetFileInfo reads from the file and needs no loaded picture. colors
    // starts at -1 so that the expected 0 proves it was written.
    int w = 0, h = 0, planes = 0, bits = 0, colors = -1;
    EXPECT_NE(img.GetFileInfo((dir / "a.bmp").string(), &w, &h, &planes, &bits, &colors), 0);
    EXPECT_EQ((std::vector<int>{w, h, planes, bits, colors}), (std::vector<int>{6, 4, 1, 24, 0}));

    // A GIF's transparent colour becomes the mask.
    DibImage g;
    Paint(g, 4, 4, 8, [](int x, int) { return x ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    std::string gif = (dir / "t.gif").string();
    // SaveGIF is given a handle, while the picture only exposes its bytes, hence the copy. The
    // test still owns it afterwards and frees it.
    imageload::HGLOBAL gb = CopyBlock(g);
    ASSERT_NE(imageload::SaveGIF(gif.c_str(), gb, 3), 0);
    imageload::GlobalFree(gb);
    DibImage gl(gif);
    EXPECT_EQ(gl.GifTransparentIndex(), 3);
    EXPECT_TRUE(gl.HasMask());
}

TEST(DibImage, CloneIsDeepAndScannedBlockIsNamed) {
    DibImage a, b;
    Paint(a, 3, 3, 24, [](int x, int) { return RGB(x, 0, 0); });
    // Differs from the default of 50, so the check on the clone shows that the setting was copied.
    a.SetQuality(77);
    ASSERT_TRUE(b.CloneFrom(a));
    b.SetPixel(0, 0, RGB(9, 9, 9));
    EXPECT_EQ(a.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(b.Quality(), 77);
    EXPECT_EQ(b.Name(), a.Name());

    DibImage s;
    ASSERT_TRUE(s.FromBlock(CopyBlock(a)));
    EXPECT_EQ(s.Name().substr(0, 6), "BITMAP");
    EXPECT_EQ(s.Name().size(), 9u);
    // A short block from outside is refused, not read past.
    imageload::HGLOBAL bad = imageload::GlobalAlloc(imageload::GHND, 60);
    std::memcpy(imageload::GlobalLock(bad), a.BlockBytes(), 60);
    DibImage t;
    EXPECT_FALSE(t.FromBlock(bad));
    EXPECT_FALSE(t.IsLoaded());
}

TEST(DibImage, OutOfMemoryLeavesThePicture) {
    DibImage img;
    Paint(img, 8, 8, 24, [](int x, int y) { return RGB(x, y, 0); });
    auto before = Pixels(img);
    // Makes the next block allocation fail, and -1 below ends that. Each operation has to obtain
    // its new block before it touches the old one, or the final comparison would fail.
    imageload::FailAllocationsAfter(0);
    EXPECT_FALSE(img.Crop(1, 1, 3, 3));
    EXPECT_EQ(img.LastError(), DibImage::kErrAlloc);
    EXPECT_FALSE(img.Rotate(90));
    EXPECT_FALSE(img.Scale(3, 3));
    imageload::FailAllocationsAfter(-1);
    EXPECT_EQ(Pixels(img), before);
    // Sizes no memory holds fail the same way.
    EXPECT_FALSE(img.Scale(100000, 100000));
    EXPECT_EQ(img.LastError(), DibImage::kErrAlloc);
    EXPECT_FALSE(img.InterpolatedScale(2000000000, 3));
    DibImage huge;
    EXPECT_FALSE(huge.CreateBlank(70000, 70000, 1, 32, 0));
    EXPECT_EQ(huge.LastError(), DibImage::kErrAlloc);
    EXPECT_EQ(Pixels(img), before);
}

TEST(DibImage, TrueColourPaletteFollowsTheScreenDepth) {
    // Set before the picture is created, because the palette is built along with the picture for
    // the depth in force at that time.
    DibImage::SetScreenDepthForTests(24);
    DibImage deep;
    deep.CreateBlank(4, 4, 1, 24, RGB(1, 2, 3));
    EXPECT_EQ(deep.Colors(), 0);
    EXPECT_FALSE(deep.HasGdiPalette());
    // A picture without a palette has nothing to select, so the call succeeds even without a
    // device context.
    EXPECT_TRUE(deep.SetPalette(nullptr));
    DibImage::SetScreenDepthForTests(8);
    DibImage shallow;
    shallow.CreateBlank(4, 4, 1, 24, RGB(1, 2, 3));
    EXPECT_EQ(shallow.Colors(), 256);
    ASSERT_TRUE(shallow.HasGdiPalette());
    EXPECT_EQ(shallow.GdiPalette().size(), 256u);
    // The setting is shared by all pictures in the process. Zero returns to reading the display,
    // so later tests are not left with an 8-bit screen.
    DibImage::SetScreenDepthForTests(0);
}
