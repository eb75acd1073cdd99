#include "platform/imageload/imageload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/imageload/bmpblock.h"
#include "platform/testsupport/testsupport.h"

using namespace imageload;
using detail::Picture;

namespace {

// A picture of `bits` with varied pixels and, for palette depths, a table
// of distinct colours.
HGLOBAL MakePicture(int w, int h, int bits, unsigned seed = 1) {
    HGLOBAL b = detail::NewPicture(w, h, bits);
    Picture p;
    EXPECT_TRUE(detail::View(b, &p));
    std::mt19937 rng(seed);
    for (int k = 0; k < p.entries; ++k) {
        p.table[4 * k] = static_cast<std::uint8_t>(k * 37);
        p.table[4 * k + 1] = static_cast<std::uint8_t>(255 - k);
        p.table[4 * k + 2] = static_cast<std::uint8_t>(k * 11 + 3);
    }
    int bytes = (w * bits + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = p.Row(y);
        for (int i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(rng());
        if (bits == 16)
            for (int x = 0; x < w; ++x) row[2 * x + 1] &= 0x7F;
        if (bits < 8 && (w * bits) % 8) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (w * bits) % 8));
    }
    return b;
}

// Largest channel difference between two pictures of the same size.
int MaxDifference(HGLOBAL a, HGLOBAL b) {
    Picture pa, pb;
    if (!detail::View(a, &pa) || !detail::View(b, &pb)) return 1000;
    if (pa.width != pb.width || pa.height != pb.height) return 1000;
    std::vector<std::uint8_t> ra = detail::RgbRows(pa), rb = detail::RgbRows(pb);
    int worst = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) worst = std::max(worst, std::abs(ra[i] - rb[i]));
    return worst;
}

struct Format {
    const char* ext;
    int type;
    std::function<int(const char*, HGLOBAL)> save;
    std::function<HGLOBAL(const char*)> load;
    std::function<int(const char*, int*, int*, int*, int*, int*)> info;
};

std::vector<Format> Formats() {
    return {
        {"bmp", kTypeBmp, SaveBMP, LoadBMP, GetBMPInfo},
        {"gif", kTypeGif, [](const char* n, HGLOBAL b) { return SaveGIF(n, b, -1); },
         [](const char* n) { int t; return LoadGIF(n, &t); }, GetGIFInfo},
        {"pcx", kTypePcx, SavePCX, LoadPCX, GetPCXInfo},
        {"tga", kTypeTga, SaveTGA, LoadTGA, GetTGAInfo},
        {"jpg", kTypeJpeg, [](const char* n, HGLOBAL b) { return SaveJPG(n, b, 90); }, LoadJPG, GetJPGInfo},
        {"tif", kTypeTiff, [](const char* n, HGLOBAL b) { return SaveTIF(n, b, 1); }, LoadTIF, GetTIFInfo},
    };
}

}  // namespace

TEST(ImageLoad, EveryFormatRoundTripsItsDepths) {
    testsupport::TempDir dir;
    // Depths each format keeps exactly; JPEG is checked within a bound.
    struct Case { const char* ext; std::vector<int> depths; int tolerance; };
    std::vector<Case> cases = {
        {"bmp", {1, 4, 8, 16, 24, 32}, 0}, {"gif", {1, 4, 8}, 0},    {"pcx", {1, 4, 8, 24}, 0},
        {"tga", {1, 4, 8, 16, 24, 32}, 0}, {"tif", {1, 4, 8, 24}, 0}, {"jpg", {24}, 0},
    };
    for (const Format& f : Formats()) {
        for (const Case& c : cases) {
            if (std::string(c.ext) != f.ext) continue;
            for (int bits : c.depths) {
                SCOPED_TRACE(std::string(f.ext) + " " + std::to_string(bits));
                // JPEG gets a smooth picture, as noise is what it drops
                HGLOBAL src = MakePicture(13, 7, bits);
                if (f.type == kTypePcx && bits == 1) {
                    // PCX keeps 1-bit pictures as black and white
                    Picture p;
                    detail::View(src, &p);
                    std::memset(p.table, 0, 8);
                    std::memset(p.table + 4, 0xFF, 3);
                }
                if (f.type == kTypeJpeg) {
                    Picture p;
                    detail::View(src, &p);
                    for (int y = 0; y < 7; ++y)
                        for (int x = 0; x < 13; ++x)
                            for (int ch = 0; ch < 3; ++ch) p.Row(y)[3 * x + ch] = static_cast<std::uint8_t>(x * 10 + y * 8 + ch * 30);
                }
                std::string path = dir.path().string() + "/pic" + std::to_string(bits) + "." + f.ext;
                ASSERT_NE(f.save(path.c_str(), src), 0) << GetLastPicLibError();
                EXPECT_EQ(FileType(path.c_str()), f.type);
                int w = 0, h = 0, planes = 0, b = 0, colors = 0;
                EXPECT_NE(f.info(path.c_str(), &w, &h, &planes, &b, &colors), 0);
                EXPECT_EQ(w, 13);
                EXPECT_EQ(h, 7);
                HGLOBAL back = f.load(path.c_str());
                ASSERT_NE(back, nullptr) << GetLastPicLibError();
                EXPECT_LE(MaxDifference(src, back), f.type == kTypeJpeg ? 12 : c.tolerance);
                GlobalFree(back);
                GlobalFree(src);
            }
        }
    }
}

TEST(ImageLoad, FileTypeByContentThenByName) {
    testsupport::TempDir dir;
    HGLOBAL pic = MakePicture(4, 4, 24);
    std::string jpegNamedBmp = dir.path().string() + "/really_jpeg.bmp";
    ASSERT_NE(SaveJPG(jpegNamedBmp.c_str(), pic, 50), 0);
    EXPECT_EQ(FileType(jpegNamedBmp.c_str()), kTypeJpeg);
    std::string tga = dir.path().string() + "/x.TGA";
    ASSERT_NE(SaveTGA(tga.c_str(), pic), 0);
    EXPECT_EQ(FileType(tga.c_str()), kTypeTga);
    // Names of missing files still tell their type, so the loader reports why.
    EXPECT_EQ(FileType((dir.path().string() + "/missing.jpeg").c_str()), kTypeJpeg);
    EXPECT_EQ(FileType((dir.path().string() + "/missing.tiff").c_str()), kTypeTiff);
    EXPECT_EQ(FileType((dir.path().string() + "/missing.txt").c_str()), 0);
    EXPECT_EQ(LoadBMP((dir.path().string() + "/missing.bmp").c_str()), nullptr);
    EXPECT_EQ(GetLastPicLibError(), kErrOpen);
    GlobalFree(pic);
}

// Every cut of a valid file, and files with damaged header fields, give
// an error or a picture, never a crash or a read past the data (run
// under AddressSanitizer in CI).
TEST(ImageLoad, TruncatedAndDamagedFilesFailCleanly) {
    testsupport::TempDir dir;
    std::mt19937 rng(7);
    for (const Format& f : Formats()) {
        for (int bits : {8, 24}) {
            if (f.type == kTypeGif && bits == 24) continue;
            SCOPED_TRACE(std::string(f.ext) + " " + std::to_string(bits));
            HGLOBAL src = MakePicture(9, 5, bits);
            std::string good = dir.path().string() + "/good." + f.ext;
            ASSERT_NE(f.save(good.c_str(), src), 0);
            GlobalFree(src);
            std::string data = testsupport::ReadFile(good);
            std::string bad = dir.path().string() + "/bad." + f.ext;
            for (std::size_t cut = 0; cut < data.size(); cut += (cut < 200 ? 1 : 37)) {
                testsupport::WriteFile(bad, data.substr(0, cut));
                HGLOBAL b = f.load(bad.c_str());
                if (!b) {
                    EXPECT_NE(GetLastPicLibError(), 0);
                }
                GlobalFree(b);
                int w, h, p, bb, c;
                f.info(bad.c_str(), &w, &h, &p, &bb, &c);
            }
            for (int round = 0; round < 300; ++round) {
                std::string m = data;
                std::size_t at = rng() % std::min<std::size_t>(m.size(), 64);
                m[at] = static_cast<char>(rng());
                if (round % 3 == 0) m[rng() % m.size()] = static_cast<char>(0xFF);
                testsupport::WriteFile(bad, m);
                GlobalFree(f.load(bad.c_str()));
            }
        }
    }
}

TEST(ImageLoad, HostileHeadersAreRefused) {
    testsupport::TempDir dir;
    std::string p = dir.path().string() + "/h";
    // BMP claiming 60000 × 60000 at 24 bits with 10 bytes of pixels.
    std::string bmp(64, '\0');
    bmp[0] = 'B', bmp[1] = 'M';
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[10]), 54);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[14]), 40);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[18]), 60000);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[22]), 60000);
    detail::Put16(reinterpret_cast<std::uint8_t*>(&bmp[26]), 1);
    detail::Put16(reinterpret_cast<std::uint8_t*>(&bmp[28]), 24);
    testsupport::WriteFile(p + ".bmp", bmp);
    EXPECT_EQ(LoadBMP((p + ".bmp").c_str()), nullptr);
    // A width that fits but rows that the data does not hold.
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[18]), 100);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&bmp[22]), 100);
    testsupport::WriteFile(p + ".bmp", bmp);
    EXPECT_EQ(LoadBMP((p + ".bmp").c_str()), nullptr);
    EXPECT_EQ(GetLastPicLibError(), kErrCorrupt);
    // An RLE8 run on a row past the picture's last.
    std::string rle = bmp.substr(0, 54) + std::string(1024, '\0') + std::string("\x02\x01\x00\x00\x02\x01\x00\x01", 8);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&rle[10]), 54 + 1024);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&rle[18]), 10);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&rle[22]), 1);
    detail::Put16(reinterpret_cast<std::uint8_t*>(&rle[28]), 8);
    detail::Put32(reinterpret_cast<std::uint8_t*>(&rle[30]), 1);
    testsupport::WriteFile(p + ".bmp", rle);
    EXPECT_EQ(LoadBMP((p + ".bmp").c_str()), nullptr);
    // Bit fields with a colour mask of all 32 bits load (and end).
    std::string fields(70, '\0');
    fields[0] = 'B', fields[1] = 'M';
    auto at = [&](std::size_t i) { return reinterpret_cast<std::uint8_t*>(&fields[i]); };
    detail::Put32(at(2), 70);
    detail::Put32(at(10), 66);
    detail::Put32(at(14), 40);
    detail::Put32(at(18), 1);
    detail::Put32(at(22), 1);
    detail::Put16(at(26), 1);
    detail::Put16(at(28), 32);
    detail::Put32(at(30), 3);  // bit fields
    detail::Put32(at(54), 0xFFFFFFFFu);
    detail::Put32(at(58), 0x0000FF00u);
    detail::Put32(at(62), 0x000000FFu);
    detail::Put32(at(66), 0x80402010u);
    testsupport::WriteFile(p + ".bmp", fields);
    HGLOBAL loaded = LoadBMP((p + ".bmp").c_str());
    EXPECT_NE(loaded, nullptr);
    GlobalFree(loaded);
    // TGA with a colour map longer than the file.
    std::string tga(18, '\0');
    tga[1] = 1, tga[2] = 1, tga[5] = '\xFF', tga[6] = '\x00', tga[7] = 24, tga[12] = 4, tga[14] = 4, tga[16] = 8;
    testsupport::WriteFile(p + ".tga", tga);
    EXPECT_EQ(LoadTGA((p + ".tga").c_str()), nullptr);
    // PCX whose 256-colour palette marker is missing.
    std::string pcx(200, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 3, pcx[10] = 3, pcx[65] = 1, pcx[66] = 4;
    testsupport::WriteFile(p + ".pcx", pcx);
    EXPECT_EQ(LoadPCX((p + ".pcx").c_str()), nullptr);
    EXPECT_EQ(GetLastPicLibError(), kErrCorrupt);
}

// RLE rows encoded longer than the picture is wide, as writers pad them to
// four pixels, load with the extra pixels dropped.
TEST(ImageLoad, RunLengthRowsPaddedPastTheWidthLoad) {
    testsupport::TempDir dir;
    std::string p = dir.path().string() + "/padded.bmp";
    auto file = [](int bits, const std::string& codes) {
        int compression = bits == 8 ? 1 : 2;
        std::string f(54 + 4 * (1 << bits), '\0');
        auto at = [&](std::size_t i) { return reinterpret_cast<std::uint8_t*>(&f[i]); };
        f[0] = 'B', f[1] = 'M';
        detail::Put32(at(10), static_cast<std::uint32_t>(f.size()));
        detail::Put32(at(14), 40);
        detail::Put32(at(18), 3);  // three pixels wide
        detail::Put32(at(22), 2);
        detail::Put16(at(26), 1);
        detail::Put16(at(28), bits);
        detail::Put32(at(30), compression);
        return f + codes;
    };
    // 8 bits: row 0 as a run of four, row 1 in absolute mode with four bytes.
    testsupport::WriteFile(p, file(8, std::string("\x04\x07\x00\x00\x00\x04\x01\x02\x03\x09\x00\x01", 12)));
    HGLOBAL b = LoadBMP(p.c_str());
    ASSERT_NE(b, nullptr) << GetLastPicLibError();
    Picture pic;
    ASSERT_TRUE(detail::View(b, &pic));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pic.Row(0)), 3), std::string("\x01\x02\x03", 3));  // top row
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pic.Row(1)), 3), std::string("\x07\x07\x07", 3));
    GlobalFree(b);
    // 4 bits: a run of four nibbles on a three-pixel row.
    testsupport::WriteFile(p, file(4, std::string("\x04\x5A\x00\x00\x04\x5A\x00\x01", 8)));
    b = LoadBMP(p.c_str());
    ASSERT_NE(b, nullptr) << GetLastPicLibError();
    ASSERT_TRUE(detail::View(b, &pic));
    EXPECT_EQ(pic.Row(0)[0], 0x5A);
    EXPECT_EQ(pic.Row(0)[1], 0x50);  // the fourth nibble is not stored
    GlobalFree(b);
    // Long padding (thousands of runs on one row) ends cleanly too.
    std::string longRow;
    for (int i = 0; i < 5000; ++i) longRow += std::string("\xFF\x01", 2);
    testsupport::WriteFile(p, file(8, longRow + std::string("\x00\x01", 2)));
    b = LoadBMP(p.c_str());
    EXPECT_NE(b, nullptr);
    GlobalFree(b);
}

// A little-endian TIFF of one directory; entries are (tag, type, value) with
// counts of one, and `pixels` follows the directory.
std::string SmallTiff(std::vector<std::array<std::uint32_t, 3>> entries, const std::string& pixels) {
    std::sort(entries.begin(), entries.end());
    std::string out("II*\0\x08\0\0\0", 8);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    };
    std::uint32_t dataAt = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (auto [tag, type, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        put(value == 0xFFFFFFFF ? dataAt : value, 4);  // "here": where the pixels start
    }
    put(0, 4);
    return out + pixels;
}

TEST(ImageLoad, TiffHeadersAskingTooMuchAreRefusedAsCorrupt) {
    testsupport::TempDir dir;
    std::string p = dir.path().string() + "/h.tif";
    constexpr std::uint32_t kShort = 3, kLong = 4, kHere = 0xFFFFFFFF;
    using Entries = std::vector<std::array<std::uint32_t, 3>>;
    // 64 × 64 grey in one uncompressed strip; each case changes some fields.
    auto grey = [&](const Entries& changes) {
        Entries e = {{256, kLong, 64},    {257, kLong, 64},  {258, kShort, 8},  {259, kShort, 1},
                     {262, kShort, 1},    {273, kLong, kHere}, {277, kShort, 1}, {278, kLong, 64},
                     {279, kLong, 4096}};
        for (const auto& c : changes) {
            auto it = std::find_if(e.begin(), e.end(), [&](const auto& x) { return x[0] == c[0]; });
            if (c[1] == 0) e.erase(it);
            else if (it != e.end()) *it = c;
            else e.push_back(c);
        }
        return SmallTiff(e, std::string(4096, '\x40'));
    };
    testsupport::WriteFile(p, grey({}));
    HGLOBAL ok = LoadTIF(p.c_str());
    ASSERT_NE(ok, nullptr) << GetLastPicLibError();
    GlobalFree(ok);

    const struct {
        const char* what;
        Entries changes;
    } cases[] = {
        // Each row of this one alone asks for 256 MiB; libtiff reads it without complaint.
        {"65535 samples per pixel on a large picture",
         {{256, kLong, 4096}, {257, kLong, 4096}, {277, kShort, 65535}, {278, kLong, 1}, {279, kLong, 16}}},
        {"65535 samples per pixel", {{277, kShort, 65535}}},
        {"64-bit samples", {{258, kShort, 64}}},
        {"a scan line of 1 << 24 pixels of 8 samples",
         {{256, kLong, 1u << 24}, {257, kLong, 4}, {262, kShort, 2}, {277, kShort, 8}, {278, kLong, 4}}},
        {"a packed strip stored past the end of the file", {{259, kShort, 32773}, {279, kLong, 1u << 30}}},
        {"a tile of 65536 × 65536",
         {{273, 0, 0}, {278, 0, 0}, {279, 0, 0}, {322, kLong, 65536}, {323, kLong, 65536},
          {324, kLong, kHere}, {325, kLong, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(p, grey(c.changes));
        EXPECT_EQ(LoadTIF(p.c_str()), nullptr);
        EXPECT_EQ(GetLastPicLibError(), kErrCorrupt);
    }
}

TEST(ImageLoad, MedianCutKeepsFewColoursAndStaysNear) {
    // Eight clusters of near colours: 8 entries must land near each.
    std::vector<std::uint16_t> hist(32768, 0);
    const int centres[8][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                               {0, 0, 255}, {128, 128, 0}, {0, 128, 128}, {200, 100, 50}};
    for (const auto& c : centres)
        for (int d = 0; d < 3; ++d) {
            int r = std::min(255, c[0] + d * 8), g = c[1], b = c[2];
            hist[(b >> 3) << 10 | (g >> 3) << 5 | (r >> 3)] += 100;
        }
    std::uint8_t pal[256][3];
    MedianCut(hist.data(), pal, 8);
    for (const auto& c : centres) {
        int best = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            int dr = c[0] - pal[k][0], dg = c[1] - pal[k][1], db = c[2] - pal[k][2];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        EXPECT_LE(best, 3 * 24 * 24) << c[0] << "," << c[1] << "," << c[2];
    }
    // A picture of 5 colours asked for 256 gives those 5 and black after.
    std::fill(hist.begin(), hist.end(), 0);
    for (int k = 0; k < 5; ++k) hist[k * 5000] = 10;
    MedianCut(hist.data(), pal, 256);
    for (int k = 5; k < 256; ++k) EXPECT_EQ(pal[k][0] + pal[k][1] + pal[k][2], 0);
}

TEST(ImageLoad, ScansOnePageFromTheTestScanner) {
    ASSERT_NE(std::getenv("SANE_CONFIG_DIR"), nullptr);
    ASSERT_EQ(InitTwain(0), 1);
    ASSERT_EQ(SelectDataSource(0), 1);
    HGLOBAL block = nullptr;
    ASSERT_EQ(AcquireImage(&block, 1, 100), 1) << GetLastPicLibError();
    Picture p;
    ASSERT_TRUE(detail::View(block, &p));
    EXPECT_EQ(p.bits, 24);
    // 20 × 10 mm at 100 dots per inch
    EXPECT_NEAR(p.width, 79, 2);
    EXPECT_NEAR(p.height, 39, 2);
    // the colour pattern is not one flat colour
    std::vector<std::uint8_t> rgb = detail::RgbRows(p);
    EXPECT_NE(std::count(rgb.begin(), rgb.end(), rgb[0]), static_cast<long>(rgb.size()));
    GlobalFree(block);
    UninitTwain();
}

// A .BMP file held in memory reads as the same file on disk reads: the
// same picture for every depth, and for cut or damaged copies the same
// refusal or the same picture.
TEST(ImageLoad, BmpFromMemoryReadsAsTheFileReads) {
    testsupport::TempDir dir;
    const std::string file = dir.path().string() + "/m.bmp";
    auto same = [&](const std::string& data) {
        testsupport::WriteFile(file, data);
        HGLOBAL fromFile = LoadBMP(file.c_str());
        const int fileError = GetLastPicLibError();
        HGLOBAL fromMemory = LoadBMPFromMemory(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        EXPECT_EQ(GetLastPicLibError(), fileError);
        EXPECT_EQ(fromFile == nullptr, fromMemory == nullptr);
        if (fromFile && fromMemory) {
            EXPECT_TRUE(fromFile->bytes == fromMemory->bytes);
        }
        // Taken rather than copied: the same picture or refusal.
        HGLOBAL taken = LoadBMPFromBytes(std::vector<std::uint8_t>(data.begin(), data.end()));
        EXPECT_EQ(GetLastPicLibError(), fileError);
        EXPECT_EQ(fromFile == nullptr, taken == nullptr);
        if (fromFile && taken) {
            EXPECT_TRUE(fromFile->bytes == taken->bytes);
        }
        GlobalFree(fromFile);
        GlobalFree(fromMemory);
        GlobalFree(taken);
    };
    std::mt19937 rng(11);
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        HGLOBAL src = MakePicture(13, 6, bits);
        ASSERT_NE(SaveBMP(file.c_str(), src), 0);
        const std::string data = testsupport::ReadFile(file);
        HGLOBAL loaded = LoadBMPFromMemory(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(GetLastPicLibError(), kErrNone);
        EXPECT_EQ(MaxDifference(src, loaded), 0);
        GlobalFree(loaded);
        GlobalFree(src);
        for (std::size_t cut = 0; cut < data.size(); cut += (cut < 120 ? 1 : 29)) same(data.substr(0, cut));
        for (int round = 0; round < 100; ++round) {
            std::string m = data;
            m[rng() % std::min<std::size_t>(m.size(), 64)] = static_cast<char>(rng());
            same(m);
        }
    }
    EXPECT_EQ(LoadBMPFromMemory(nullptr, 100), nullptr);
    EXPECT_EQ(GetLastPicLibError(), kErrCorrupt);

    // A true-colour file laid out as a block (header fields a block does not
    // use set otherwise) becomes the block itself, its header made a block's.
    for (int bits : {24, 32}) {
        HGLOBAL src = MakePicture(13, 6, bits);
        ASSERT_NE(SaveBMP(file.c_str(), src), 0);
        std::string data = testsupport::ReadFile(file);
        data[6] = 'x';   // reserved
        data[38] = 'y';  // resolution
        std::vector<std::uint8_t> bytes(data.begin(), data.end());
        const std::uint8_t* storage = bytes.data();
        HGLOBAL taken = LoadBMPFromBytes(std::move(bytes));
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->bytes.data(), storage) << "not copied";
        EXPECT_TRUE(taken->bytes == src->bytes) << bits;
        GlobalFree(taken);
        // Extra bytes after the pixels: decoded instead, the same picture.
        std::vector<std::uint8_t> more(data.begin(), data.end());
        more.insert(more.end(), {1, 2, 3, 4});
        HGLOBAL longer = LoadBMPFromBytes(std::move(more));
        ASSERT_NE(longer, nullptr);
        EXPECT_TRUE(longer->bytes == src->bytes);
        GlobalFree(longer);
        GlobalFree(src);
    }
}

// Large blocks reuse the storage of one freed before; every new block is
// still all zeros at the size asked, whatever the one before held.
TEST(ImageLoad, NewBlocksAreZeroedWhenStorageIsReused) {
    for (std::size_t first : {std::size_t{1} << 20, std::size_t{300} << 10}) {
        for (std::size_t next : {first, first - 4096, first * 3 / 4, first + 1, std::size_t{1000}}) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(next));
            HGLOBAL a = GlobalAlloc(GHND, first);
            ASSERT_NE(a, nullptr);
            std::memset(GlobalLock(a), 0xAB, first);
            GlobalUnlock(a);
            GlobalFree(a);
            HGLOBAL b = GlobalAlloc(GHND, next);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(GlobalSize(b), next);
            const std::uint8_t* p = GlobalLock(b);
            EXPECT_TRUE(std::all_of(p, p + next, [](std::uint8_t v) { return v == 0; }));
            GlobalUnlock(b);
            GlobalFree(b);
        }
    }
    // A refused allocation stays refused with storage to spare.
    GlobalFree(GlobalAlloc(GHND, std::size_t{1} << 20));
    FailAllocationsAfter(0);
    EXPECT_EQ(GlobalAlloc(GHND, std::size_t{1} << 20), nullptr);
    FailAllocationsAfter(-1);
}
