/*
 * Checks the neighbourhood filters and colour adjustments against pixel values worked by hand, and
 * Sharpen and Median also against reference results recomputed for every pixel. Each test paints
 * or blanks small pictures, lets an ImageFilter or ColorAdjust change them in place, and reads the
 * outcome back through GetPixel, the raw block bytes or the palettes. Sharpen and Median are
 * expected to change only x and y from 2 to the size minus 2, so the expected values outside that
 * range are the painted ones. Weights belong to the ImageFilter object, so a test with its own
 * matrix keeps one filter from SetUserMatrix through to Sharpen.
 */
#include "imaging/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/test_pictures.h"

namespace {

using imagingtest::Paint;
COLORREF Grey(int v) { return RGB(v, v, v); }
// Copies the block, so the result still holds the old state after a filter has changed the picture
// in place. Comparing two copies also catches a change in the header or colour table that GetPixel
// would not show.
std::vector<std::uint8_t> Bytes(const DibImage& img) {
    return std::vector<std::uint8_t>(img.BlockBytes(), img.BlockBytes() + img.BlockSize());
}

}  // namespace

TEST(Filters, SharpenDefaultKernelOnAKnownPicture) {
    DibImage img;
    Paint(img, 5, 5, 24, [](int x, int y) { return Grey(x == 2 && y == 2 ? 200 : 100); });
    ASSERT_TRUE(ImageFilter(img).Sharpen());
    // Only 2..3 in each direction changes; the window is -1 on the four sides, 16 centre.
    EXPECT_EQ(img.GetPixel(2, 2), Grey((16 * 200 - 400) / 12));
    // One of the four side neighbours is the bright 200, so they add up to 500: 1100 / 12
    // truncates to 91, a darker pixel beside the bright one.
    EXPECT_EQ(img.GetPixel(3, 2), Grey((1600 - 500) / 12));
    EXPECT_EQ(img.GetPixel(2, 3), Grey((1600 - 500) / 12));
    // The bright pixel touches (3, 3) only at a corner, where the default weight is 0, so 1200 /
    // 12 gives 100 again.
    EXPECT_EQ(img.GetPixel(3, 3), Grey(100));
    // Pixel (1, 2) also lies beside the bright one, but column 1 is outside the changed range and
    // must keep its value.
    EXPECT_EQ(img.GetPixel(1, 2), Grey(100));
    EXPECT_EQ(img.GetPixel(4, 4), Grey(100));
    EXPECT_EQ(img.LastError(), 0);

    // The window runs row below first: a matrix weighting only entry 0
    // copies the picture's below-left neighbour's luminance.
    DibImage m;
    // Rows count downwards here, so (1, 3) is the below-left neighbour of (2, 2). The weights add
    // up to 1 and the result is that neighbour's 60 undivided.
    Paint(m, 5, 5, 24, [](int x, int y) { return Grey(x == 1 && y == 3 ? 60 : 120); });
    ImageFilter f(m);
    const int belowLeft[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    f.SetUserMatrix(belowLeft);
    f.Sharpen();
    EXPECT_EQ(m.GetPixel(2, 2), Grey(60));
}

TEST(Filters, MatricesThatCancelAndFlatPicturesAreSafe) {
    DibImage img;
    Paint(img, 6, 6, 24, [](int x, int y) { return Grey(10 * x + y); });
    ImageFilter f(img);
    // The weights cancel: 4 - 1 - 1 - 2 is 0, which cannot serve as the divisor.
    const int zero[9] = {0, -1, 0, -1, 4, 0, 0, 0, -2};
    f.SetUserMatrix(zero);
    EXPECT_TRUE(f.Sharpen());  // divides by 1
    DibImage black;
    black.CreateBlank(6, 6, 1, 24, 0);
    auto before = Bytes(black);
    // With one single level in the picture there is no spread to enlarge or stretch. Both calls
    // must still answer true and leave black as it is.
    EXPECT_TRUE(ImageFilter(black).Contrast(150));
    EXPECT_TRUE(ImageFilter(black).Contrast(-1));
    EXPECT_EQ(Bytes(black), before);
    DibImage flat;
    flat.CreateBlank(6, 6, 1, 24, Grey(90));
    EXPECT_TRUE(ImageFilter(flat).Contrast(-1));
}

TEST(Filters, NeighbourhoodFiltersKeepBordersAndUniformPictures) {
    for (int bits : {8, 16, 24, 32}) {
        DibImage small;
        // At 3 × 3 the range from 2 to size minus 2 is empty (2 to 1), so even this hard black and
        // white diagonal must come through all five filters byte for byte.
        Paint(small, 3, 3, bits, [](int x, int y) { return x == y ? Grey(255) : Grey(0); });
        auto bytes = Bytes(small);
        ImageFilter(small).Median();
        ImageFilter(small).LowPass();
        ImageFilter(small).HighPass();
        ImageFilter(small).EdgeEnhance();
        ImageFilter(small).Sharpen();
        EXPECT_EQ(Bytes(small), bytes) << bits;
    }
    DibImage uniform;
    // In a flat picture the default weights give 12 × L / 12, which is L again, so scaling each
    // channel by it over L is exact and loses nothing to rounding.
    uniform.CreateBlank(8, 8, 1, 24, RGB(80, 120, 40));
    auto bytes = Bytes(uniform);
    ImageFilter(uniform).Sharpen();
    ImageFilter(uniform).LowPass();
    ImageFilter(uniform).Median();
    EXPECT_EQ(Bytes(uniform), bytes);
    DibImage one;
    one.CreateBlank(8, 8, 1, 1, 0);
    EXPECT_FALSE(ImageFilter(one).Median());
    EXPECT_FALSE(ColorAdjust(one).Brightness(150));
}

TEST(Filters, MedianTakesTheMiddleLuminance) {
    DibImage img;
    // A lone bright pixel in a dark field disappears.
    Paint(img, 6, 6, 24, [](int x, int y) { return x == 3 && y == 3 ? RGB(255, 255, 0) : RGB(10, 20, 30); });
    // Eight of the nine window pixels are dark, so the fifth in order is dark whichever end the
    // bright one sorts to.
    ImageFilter(img).Median();
    EXPECT_EQ(img.GetPixel(3, 3), RGB(10, 20, 30));
}

TEST(Filters, EdgeThresholdIsTwenty) {
    // A step of exactly 20 must not count as an edge, while 21 does and lifts the pixel on the
    // dark side from 100 to 120. Column 2 sees only columns 1 to 3, all 100, and stays.
    for (int step : {20, 21}) {
        DibImage img;
        Paint(img, 8, 8, 24, [step](int x, int) { return Grey(x < 4 ? 100 : 100 + step); });
        ImageFilter(img).EdgeEnhance();
        int expect = step == 20 ? 100 : 100 * 12 / 10;
        EXPECT_EQ(img.GetPixel(3, 4), Grey(expect)) << step;
        EXPECT_EQ(img.GetPixel(2, 4), Grey(100)) << step;
    }
}

TEST(Filters, BrightnessGreyNegativeColourise) {
    DibImage img;
    Paint(img, 3, 1, 24, [](int x, int) { return x == 0 ? RGB(100, 0, 255) : x == 1 ? RGB(101, 101, 101) : RGB(0, 0, 0); });
    auto bytes = Bytes(img);
    ColorAdjust(img).Brightness(100);
    ImageFilter(img).Contrast(100);
    EXPECT_EQ(Bytes(img), bytes);
    DibImage half;
    half.CloneFrom(img);
    ColorAdjust(img).Brightness(200);
    // Twice 100 is 200 and 255 stays at the cap, but the green that was 0 must become 254, so a
    // channel is not simply doubled on its own.
    EXPECT_EQ(img.GetPixel(0, 0), RGB(200, 254, 255));
    ColorAdjust(half).Brightness(50);
    // Half of 101 is 50.5, and the fraction is dropped.
    EXPECT_EQ(half.GetPixel(1, 0), Grey(50));

    DibImage red;
    red.CreateBlank(2, 2, 1, 24, RGB(255, 0, 0));
    ColorAdjust(red).Grey();
    EXPECT_EQ(red.GetPixel(1, 1), Grey(76));
    DibImage blue32;
    blue32.CreateBlank(2, 2, 1, 32, RGB(0, 0, 255));
    ColorAdjust(blue32).Grey();
    EXPECT_EQ(blue32.GetPixel(0, 0), Grey(28));
    DibImage red8;
    red8.CreateBlank(2, 2, 1, 8, RGB(255, 0, 0));
    ColorAdjust(red8).Grey();
    EXPECT_EQ(red8.GetPixel(0, 0), Grey(76));

    for (int bits : {1, 8, 16, 24, 32}) {
        DibImage n;
        Paint(n, 5, 3, bits, [](int x, int y) { return RGB(x * 50, y * 80, 200); });
        auto before = Bytes(n);
        ColorAdjust(n).Negative();
        if (bits >= 24) {
            EXPECT_EQ(n.GetPixel(0, 0), RGB(255, 255, 55)) << bits;
        } else if (bits == 16) {
            // At 16 bits a channel has five bits: 200 is stored as 25, its negative is 31 - 25 =
            // 6, and that reads back as 48 instead of 55.
            EXPECT_EQ(n.GetPixel(0, 0), RGB(248, 248, 48));
        }
        ColorAdjust(n).Negative();
        EXPECT_EQ(Bytes(n), before) << bits;
    }
    DibImage c;
    Paint(c, 4, 4, 24, [](int, int) { return Grey(200); });
    ColorAdjust(c).Colorize(0, 1, 1, 2, 2);
    EXPECT_EQ(c.GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(c.GetPixel(0, 0), Grey(200));
    ColorAdjust(c).Colorize(RGB(255, 0, 128), 3, 3, 3, 3);
    // Each channel of the colour is scaled by the pixel's luminance over 255: 200 × 128 / 255
    // truncates to 100. The area is a single pixel, since both corners are inclusive.
    EXPECT_EQ(c.GetPixel(3, 3), RGB(200, 0, 200 * 128 / 255));
}

TEST(Filters, EqualizeStretchesLevels) {
    DibImage img;
    Paint(img, 4, 4, 24, [](int x, int) { return Grey(x < 2 ? 50 : 200); });
    ImageFilter(img).Contrast(-1);
    EXPECT_EQ(img.GetPixel(0, 0), Grey(0));
    // The levels 50 to 200 span 151 values, so the top one lands on 38400 / 151, which truncates
    // to 254 and not 255.
    EXPECT_EQ(img.GetPixel(3, 0), Grey(150 * 256 / 151));
    // Palette pictures change their table for a whole-picture area.
    DibImage pal;
    Paint(pal, 4, 4, 8, [](int x, int) { return x < 2 ? RGB(90, 90, 90) : RGB(150, 150, 150); });
    // The levels are read back before the stretch, so the test need not assume that the table
    // holds exactly 90 and 150. Only the direction of the change is checked.
    COLORREF lowBefore = pal.GetPixel(0, 0), highBefore = pal.GetPixel(3, 0);
    ImageFilter(pal).Contrast(-1);
    EXPECT_LT(GetRValue(pal.GetPixel(0, 0)), GetRValue(lowBefore));
    EXPECT_GT(GetRValue(pal.GetPixel(3, 0)), GetRValue(highBefore));
}

TEST(Filters, ColourChangesOfTrueColourKeepTheScreenPaletteWithTheReducedOne) {
    DibImage img;
    Paint(img, 8, 8, 24, [](int x, int y) { return RGB(x * 30, y * 30, 60); });
    // Going down to 8 bits and back leaves a 24-bit picture that still carries a reduced palette,
    // the state this test needs.
    ASSERT_TRUE(img.ChangeFormat(8));
    ASSERT_TRUE(img.ChangeFormat(24));
    ASSERT_FALSE(img.ReducedPalette().empty());
    const std::vector<RGBQUAD> before = img.ReducedPalette();
    ASSERT_TRUE(ColorAdjust(img).Negative());
    ASSERT_EQ(before.size(), img.ReducedPalette().size());
    EXPECT_EQ(255 - before[0].rgbRed, img.ReducedPalette()[0].rgbRed);
    ASSERT_EQ(img.ReducedPalette().size(), img.GdiPalette().size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(img.ReducedPalette()[i].rgbRed, img.GdiPalette()[i].rgbRed) << i;
        EXPECT_EQ(img.ReducedPalette()[i].rgbBlue, img.GdiPalette()[i].rgbBlue) << i;
    }
    // Brightness the same way; a small area leaves both palettes alone.
    const std::vector<RGBQUAD> negated = img.ReducedPalette();
    ASSERT_TRUE(ColorAdjust(img).Brightness(50, 0, 0, 1, 1));
    EXPECT_EQ(negated[5].rgbGreen, img.ReducedPalette()[5].rgbGreen);
    ASSERT_TRUE(ColorAdjust(img).Brightness(50));
    EXPECT_EQ(negated[5].rgbGreen / 2, img.ReducedPalette()[5].rgbGreen);
    EXPECT_EQ(img.ReducedPalette()[5].rgbGreen, img.GdiPalette()[5].rgbGreen);
}

TEST(Filters, SharpenGivesTheWeightedLuminanceFormulaForSmallAndLargeWeights) {
    // Every changed pixel against the formula worked in 64 bits: the
    // window's weighted luminance over the weights' sum, clamped, each
    // channel scaled by it over the centre's luminance.
    const int kernels[][9] = {{-1, -3, -1, -3, 40, -3, -1, -3, -1},
                              {1, 1, 1, 1, -20, 1, 1, 1, 1},
                              {0, -1, 0, -1, 16, -1, 0, -1, 0},
                              {0, 0, 0, 0, 2000000, 0, 0, 0, -1999999},
                              {-900000, 0, 0, 0, 900001, 0, 0, 0, 900000}};
    const int W = 14, H = 11;
    const auto colour = [](int x, int y) {
        // Unsigned arithmetic wraps by definition, so this scatters the colours the same way on
        // every run. Every fifth diagonal is black, to reach the case of a centre with luminance
        // 0.
        const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
        return (x + y) % 5 == 0 ? RGB(0, 0, 0) : RGB(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
    };
    for (int bits : {24, 32})
    for (const auto& k : kernels) {
        DibImage img;
        Paint(img, W, H, bits, colour);
        ImageFilter f(img);
        f.SetUserMatrix(k);
        ASSERT_TRUE(f.Sharpen());
        long long sum = 0;
        for (int w : k) sum += w;
        // The five weight sets add up to 24, -12, 12, 1 and 900001, so the division is also tried
        // with a negative divisor.
        if (sum == 0) sum = 1;
        const auto lum = [&](int x, int y) {
            const COLORREF c = colour(x, y);
            return static_cast<long long>(Luminance(GetRValue(c), GetGValue(c), GetBValue(c)));
        };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                COLORREF want = colour(x, y);
                if (x >= 2 && x <= W - 2 && y >= 2 && y <= H - 2) {
                    long long v = 0;
                    for (int i = 0; i < 9; ++i) v += k[i] * lum(x - 1 + i % 3, y + 1 - i / 3);
                    v = std::clamp<long long>(v / sum, 0, 255);
                    const long long L = lum(x, y);
                    // A black centre has no luminance to divide by, so each channel gets v / 2.
                    // Otherwise a channel can overshoot: v 200 over L 50 turns 100 into 400,
                    // capped at 255.
                    const auto ch = [&](long long c) { return std::min<long long>(L ? v * c / L : v / 2, 255); };
                    want = RGB(ch(GetRValue(want)), ch(GetGValue(want)), ch(GetBValue(want)));
                }
                ASSERT_EQ(img.GetPixel(x, y), want) << bits << " bits, weights " << k[4] << " at " << x << "," << y;
            }
    }
}

TEST(Filters, MedianTakesTheWindowsMiddleLuminanceInEveryTrueColourDepth) {
    // The window's pixels in order of luminance, equal ones in window order
    // (row below first): the fifth one's colour.
    const int W = 12, H = 9;
    const auto colour = [](int x, int y) {
        const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
        return (x * y) % 4 == 1 ? RGB(90, 90, 90) : RGB(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
    };
    const auto lum = [](COLORREF c) { return Luminance(GetRValue(c), GetGValue(c), GetBValue(c)); };
    for (int bits : {24, 32}) {
        DibImage img;
        Paint(img, W, H, bits, colour);
        ASSERT_TRUE(ImageFilter(img).Median());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                COLORREF want = colour(x, y);
                if (x >= 2 && x <= W - 2 && y >= 2 && y <= H - 2) {
                    std::vector<COLORREF> window;
                    for (int i = 0; i < 9; ++i) window.push_back(colour(x - 1 + i % 3, y + 1 - i / 3));
                    // The sort has to be stable, because different colours can share a luminance
                    // and then the window order decides which one is fifth.
                    std::stable_sort(window.begin(), window.end(),
                                     [&](COLORREF a, COLORREF b) { return lum(a) < lum(b); });
                    want = window[4];
                }
                ASSERT_EQ(img.GetPixel(x, y), want) << bits << " bits at " << x << "," << y;
            }
    }
}
