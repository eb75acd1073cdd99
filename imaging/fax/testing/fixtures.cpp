/*
 * Makes fax pages, stores them as TIFF by two routes and reads them back for comparison.
 * MakePattern draws bitmaps, WriteFaxTiff turns them into files with libtiff and tiffcp, and
 * StreamsToFile builds a file from modem bytes with the engine's decoder and page writer.
 * ReadFaxTiff decodes with libtiff, so ComparePages judges the engine's files by an independent
 * reader. The code shares a fixed line of 216 bytes, or 1728 pixels, with a set bit for black.
 */
#include "imaging/fax/testing/fixtures.h"

#include <tiffio.h>

#include <cstdlib>
#include <random>

#include "imaging/fax/page_data.h"
#include "imaging/fax/page_file.h"

namespace faxtest {

// A given seed yields the same bitmap on any platform, because the standard fixes the output of
// std::mt19937 and no library distribution is used. One generator runs on through all the lines.
Bitmap MakePattern(int rows, int seed) {
    std::mt19937 rng(seed);
    Bitmap bm(rows, std::vector<std::uint8_t>(216, 0));
    for (int y = 0; y < rows; ++y) {
        auto& row = bm[y];
        switch (y % 9) {
        case 0: break;  // blank line
        case 4: std::fill(row.begin(), row.end(), 0xFF); break;
        case 7:
            for (int x = 0; x < 216; ++x) row[x] = 0x10;  // DLE on the line in many codings
            break;
        default: {
            int x = 0;
            while (x < 1728) {
                int white = rng() % 60, black = 1 + rng() % 12;
                x += white;
                // The leftmost pixel is the top bit: 3 white pixels and then 2 black ones set 0x10
                // and 0x08, giving 0x18. The test on x cuts a run off at the right edge, which the
                // white run may already have passed.
                for (int k = 0; k < black && x < 1728; ++k, ++x) row[x / 8] |= 0x80 >> (x % 8);
            }
        }
        }
    }
    return bm;
}

bool WriteFaxTiff(const std::string& path, const std::vector<FixturePage>& pages, const std::string& g3) {
    std::string raw = path + ".raw.tif";
    TIFF* t = TIFFOpen(raw.c_str(), "w");
    if (!t) return false;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Bitmap& bm = pages[p].rows;
        // Each page starts with an empty directory in libtiff, so every tag is set again, before
        // the page's first scanline.
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1728);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bm.size()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(bm.size()));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, pages[p].fine ? 196.0f : 98.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(p), static_cast<uint16_t>(pages.size()));
        for (std::size_t y = 0; y < bm.size(); ++y) {
            std::vector<std::uint8_t> row = bm[y];
            if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) {
                TIFFClose(t);
                return false;
            }
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    // The row limit of 65535 keeps a page of up to that many lines in one strip; ReadStrips relies
    // on this, as it reads only strip 0.
    std::string cmd = "tiffcp -c " + g3 + " -r 65535 '" + raw + "' '" + path + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    std::remove(raw.c_str());
    return rc == 0;
}

std::vector<FixturePage> ReadFaxTiff(const std::string& path, std::string* error) {
    std::vector<FixturePage> pages;
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        if (error) *error = "cannot open";
        return {};
    }
    do {
        uint32_t w = 0, h = 0;
        float yres = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
        FixturePage page;
        // 150 lies between the two vertical resolutions WriteFaxTiff sets, 98 and 196.
        page.fine = yres > 150;
        std::vector<std::uint8_t> row(TIFFScanlineSize(t));
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(t, row.data(), y, 0) < 0) {
                if (error) *error = "decode failed at line " + std::to_string(y);
                TIFFClose(t);
                // One bad line discards the pages already read as well, so a caller gets the whole
                // document or nothing.
                return {};
            }
            // Needs scanlines of at least 216 bytes; what lies beyond is dropped.
            page.rows.emplace_back(row.begin(), row.begin() + 216);
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

std::vector<std::vector<std::uint8_t>> ReadStrips(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> strips;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return strips;
    do {
        uint64_t* counts = nullptr;
        // The array belongs to libtiff and must not be freed here.
        TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
        std::vector<std::uint8_t> s(counts ? counts[0] : 0);
        TIFFReadRawStrip(t, 0, s.data(), s.size());
        strips.push_back(std::move(s));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return strips;
}

std::string ComparePages(const std::vector<FixturePage>& want, const std::string& path) {
    std::string err;
    auto got = ReadFaxTiff(path, &err);
    // An unreadable file comes back without pages, so the reader's error text is added to this
    // message. Equal counts also keep the index into got within range below.
    if (got.size() != want.size())
        return "pages: " + std::to_string(got.size()) + " want " + std::to_string(want.size()) + " " + err;
    for (std::size_t p = 0; p < want.size(); ++p) {
        std::string at = "page " + std::to_string(p);
        if (got[p].fine != want[p].fine) return at + ": resolution differs";
        if (got[p].rows.size() != want[p].rows.size())
            return at + ": lines " + std::to_string(got[p].rows.size()) + " want " + std::to_string(want[p].rows.size());
        for (std::size_t y = 0; y < want[p].rows.size(); ++y)
            if (got[p].rows[y] != want[p].rows[y]) return at + ": line " + std::to_string(y) + " differs";
    }
    return "";
}

bool StreamsToFile(const std::string& path, const std::vector<std::vector<std::uint8_t>>& streams, bool class2,
                   bool class20, const std::vector<bool>& twoD, const std::vector<bool>& fine) {
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) return false;
    fax::PageFileWriter w;
    bool ok = w.StartPageFile(f);
    for (std::size_t i = 0; ok && i < streams.size(); ++i) {
        fax::DataClass cls = class2 ? fax::DataClass::Class2 : class20 ? fax::DataClass::Class20 : fax::DataClass::Class1;
        // A new decoder for each stream keeps state from running over between pages. twoD and fine
        // must have an entry for every stream.
        fax::PageDataDecoder dec(cls, twoD[i]);
        std::vector<std::uint8_t> out;
        for (std::uint8_t b : streams[i])
            if (!dec.Feed(b, out)) break;
        ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        // The line count is known only once the stream is decoded, and the page's settings go in
        // before FinishPage.
        w.SetImageLength(static_cast<std::uint16_t>(dec.Lines()));
        w.SetT4Options(twoD[i] ? 1 : 0);
        w.SetFine(fine[i]);
        ok = ok && w.FinishPage() != 0;
    }
    std::fclose(f);
    return ok;
}

}  // namespace faxtest
