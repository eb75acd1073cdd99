// The page picture's .BMP file as written from the engine's surface rows.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/webkit/bmpfile.h"

namespace {

// Builds the value byte by byte, so the result does not depend on the host's byte order. The top
// byte is widened first, to keep it out of an int's sign bit. The caller must make sure that at +
// 3 is inside b.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// At width 3 the four-pixel loop in WriteRow never runs, so this covers the single-pixel tail: 9
// colour bytes and 3 zeros make a 12-byte row.
TEST(BmpFromSurfaceRows, HeaderRowsBottomUpBlueFirstAndPadding) {
    // 3 x 2 pixels, stride with spare bytes; alpha is not written.
    const int w = 3, h = 2, stride = 16;
    // The 0xEE filler stays in the 4 spare bytes of each row and would show up in the output if
    // the stride were ignored.
    std::vector<unsigned char> rows(stride * h, 0xEE);
    const std::uint32_t px[h][w] = {{0xFF102030, 0x80405060, 0x00708090}, {0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(&rows[y * stride + 4 * x], &px[y][x], 4);
    std::vector<std::uint8_t> bmp;
    ASSERT_TRUE(webbrowser::BmpFromSurfaceRows(rows.data(), w, h, stride, &bmp));
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 3u);
    EXPECT_EQ(Le32(bmp, 22), 2u);
    EXPECT_EQ(bmp[26], 1);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), 24u);
    // The bottom row first.
    const std::vector<std::uint8_t> pixels(bmp.begin() + 54, bmp.end());
    // 0xFFA0B0C0 comes out as C0 B0 A0, its alpha dropped.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01, 0, 0, 0,
                                                 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0}));

    // A reader of .BMP files sees the surface's colours.
    wxImage::AddHandler(new wxBMPHandler);
    // The stream reads bmp's own memory, so bmp must stay unchanged while it is in use.
    wxMemoryInputStream in(bmp.data(), bmp.size());
    wxImage read(in, wxBITMAP_TYPE_BMP);
    ASSERT_TRUE(read.IsOk());
    EXPECT_EQ(read.GetWidth(), 3);
    EXPECT_EQ(read.GetRed(0, 0), 0x10);
    // wxImage counts rows from the top, so (2, 1) is the last pixel of the lower source row,
    // 0xFF010203.
    EXPECT_EQ(read.GetBlue(2, 1), 0x03);
    EXPECT_EQ(read.GetGreen(1, 1), 0xE0);
}

// Widths 1 to 9 give zero, one and two groups of four pixels, with every tail length and every
// padding from 0 to 3 bytes.
TEST(BmpFromSurfaceRows, EveryWidthAndHeightGivesThePlainlyWrittenFile) {
    // Each pixel written the plain way, against the rows written a word at
    // a time (a tail of one to three pixels the plain way).
    for (int w = 1; w <= 9; ++w)
        for (int h : {1, 2, 5}) {
            const int stride = 4 * w + 8;
            std::vector<unsigned char> rows(static_cast<std::size_t>(stride) * h);
            // 131 is odd, so any 256 neighbouring bytes all differ and a shifted or swapped byte
            // is noticed.
            for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 131 + 7);
            // Rounds up to a multiple of four: width 5 needs 15 bytes and takes 16.
            const std::size_t rowBytes = (3 * static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
            std::vector<std::uint8_t> expected(rowBytes * h, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::uint32_t px;
                    std::memcpy(&px, &rows[static_cast<std::size_t>(y) * stride + 4 * x], 4);
                    // Flips the rows: with h = 5, source row 0 lands in file row 4.
                    std::uint8_t* d = &expected[(h - 1 - y) * rowBytes + 3 * x];
                    d[0] = px & 0xFF, d[1] = (px >> 8) & 0xFF, d[2] = (px >> 16) & 0xFF;
                }
            ASSERT_EQ(webbrowser::BmpFileSize(w, h), 54 + expected.size());
            std::vector<std::uint8_t> plain;
            ASSERT_TRUE(webbrowser::BmpFromSurfaceRows(rows.data(), w, h, stride, &plain));
            ASSERT_EQ(plain.size(), 54 + expected.size());
            // Only the pixels are compared here; the size check above keeps std::equal inside
            // plain.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), plain.begin() + 54)) << w << " x " << h;
            // Garbage of any size in the buffer (shorter, the file's size
            // made ahead, longer) gives the same file.
            for (std::size_t held : {std::size_t{7}, plain.size(), plain.size() + 40}) {
                // resize keeps the old bytes, so a header or padding byte left unwritten would
                // still read 0xEE.
                std::vector<std::uint8_t> bmp(held, 0xEE);
                ASSERT_TRUE(webbrowser::BmpFromSurfaceRows(rows.data(), w, h, stride, &bmp));
                EXPECT_EQ(bmp, plain) << w << " x " << h << ", " << held << " bytes held";
            }
        }
}

TEST(BmpFromSurfaceRows, EmptyOrShortRowsAreRefused) {
    std::vector<unsigned char> rows(64);
    // Starts filled, so that the emptiness check proves the refusal cleared it.
    std::vector<std::uint8_t> bmp{1, 2};
    EXPECT_FALSE(webbrowser::BmpFromSurfaceRows(rows.data(), 0, 1, 4, &bmp));
    EXPECT_TRUE(bmp.empty());
    EXPECT_FALSE(webbrowser::BmpFromSurfaceRows(rows.data(), 4, 1, 12, &bmp)) << "a stride shorter than a row";
    EXPECT_FALSE(webbrowser::BmpFromSurfaceRows(nullptr, 1, 1, 4, &bmp));
    // Rows of 90000 bytes times 30000 make 2700000000, above the 0x7FFFFFFF limit. The size is
    // checked before any pixel is read, so the 64-byte buffer is enough.
    EXPECT_FALSE(webbrowser::BmpFromSurfaceRows(rows.data(), 30000, 30000, 120000, &bmp)) << "over 2 GB";
    EXPECT_TRUE(bmp.empty());
    EXPECT_EQ(webbrowser::BmpFileSize(30000, 30000), 0u);
    EXPECT_EQ(webbrowser::BmpFileSize(0, 5), 0u);
}

}  // namespace
