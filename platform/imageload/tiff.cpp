// TIFF files through libtiff: any picture libtiff can turn into RGBA loads
// as 24 bits; palette pictures save as palette TIFFs, others as RGB.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// Stands in for libtiff's own handlers, which print to stderr; callers learn of failures from
// return values and SetError.
void Quiet(const char*, const char*, va_list) {}

// Closes the file on each way out of the functions below. The two handlers are global to libtiff,
// so opening a file here silences it for the whole process. A null name gives a null t, as a
// failed open does.
struct TiffFile {
    TIFF* t = nullptr;
    explicit TiffFile(const char* name, const char* mode) {
        TIFFSetErrorHandler(Quiet);
        TIFFSetWarningHandler(Quiet);
        t = name ? TIFFOpen(name, mode) : nullptr;
    }
    ~TiffFile() {
        if (t) TIFFClose(t);
    }
};

// What a header may ask of the decoder. The whole picture becomes 24 bits in
// the end, so no honest file needs more than a few samples of up to 16 bits,
// and none needs a strip, tile or picture of raw samples beyond these sizes.
constexpr std::uint16_t kMaxSamplesPerPixel = 8;
// 16 MiB for one row of raw samples.
constexpr std::uint64_t kMaxScanlineBytes = std::uint64_t{1} << 24;
// 256 MiB, applied to the whole picture and also to a single strip or tile.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 28;

// True when decoding stays within the bounds above and every stored strip or
// tile lies inside the file.
bool HeaderWithinBounds(TIFF* t, std::uint32_t h, std::uint64_t fileSize) {
    // Starting values match TIFF's defaults for files that leave these tags out.
    std::uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (spp == 0 || spp > kMaxSamplesPerPixel) return false;
    if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16) return false;
    // For separate planes this is the row of one plane, hence the plane count in the check below.
    std::uint64_t line = TIFFScanlineSize64(t);
    if (line == 0 || line > kMaxScanlineBytes) return false;
    std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    // Dividing the limit avoids a larger product on the left; line * h itself cannot wrap, as line
    // is at most 2^24 and h has 32 bits.
    if (line * h > kMaxDecodedBytes / planes) return false;
    // libtiff decodes a strip or tile as a unit, so its size matters even when the picture is
    // small.
    std::uint64_t piece = TIFFIsTiled(t) ? TIFFTileSize64(t) : TIFFStripSize64(t);
    if (piece == 0 || piece > kMaxDecodedBytes) return false;
    std::uint32_t pieces = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        std::uint64_t off = TIFFGetStrileOffset(t, i), n = TIFFGetStrileByteCount(t, i);
        // The offset is tested first, so fileSize - off cannot wrap below zero.
        if (off > fileSize || n > fileSize - off) return false;
    }
    return true;
}

// Gives 0 when the size cannot be found; HeaderWithinBounds then refuses a file with any non-empty
// strip or tile.
std::uint64_t FileSize(const char* name) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace

HGLOBAL LoadTIF(const char* name) {
    // TIFFOpen returns null both for a file that cannot be opened and for one that is no TIFF;
    // this trial open tells the two errors apart.
    if (FILE* f = name ? std::fopen(name, "rb") : nullptr) {
        std::fclose(f);
    } else {
        SetError(kErrOpen);
        return nullptr;
    }
    TiffFile f(name, "r");
    if (!f.t) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    std::uint32_t w = 0, h = 0;
    TIFFGetField(f.t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(f.t, TIFFTAG_IMAGELENGTH, &h);
    // Missing size tags leave 0 and are refused here. The order matters: sizes are known to fit an
    // int and kMaxPixels before the strips are examined and before memory is taken.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
        static_cast<std::uint64_t>(w) * h > kMaxPixels || !HeaderWithinBounds(f.t, h, FileSize(name))) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    std::vector<std::uint32_t> rgba;
    try {
        rgba.resize(static_cast<std::size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        SetError(kErrMemory);
        return nullptr;
    }
    // TOPLEFT makes row 0 the top one whatever orientation the file uses. The final 0 tells
    // libtiff to carry on after a decoding error, so a partly damaged picture may still load.
    if (!TIFFReadRGBAImageOriented(f.t, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    HGLOBAL block = NewPicture(static_cast<int>(w), static_cast<int>(h), 24);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = pic.Row(static_cast<int>(y));
        const std::uint32_t* s = &rgba[static_cast<std::size_t>(y) * w];
        for (std::uint32_t x = 0; x < w; ++x) {
            // The macros pick channels out of libtiff's packed pixel; alpha is dropped and blue
            // goes first.
            row[3 * x] = static_cast<std::uint8_t>(TIFFGetB(s[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(s[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(s[x]));
        }
    }
    SetError(kErrNone);
    return block;
}

// Reports the file's own depth, not the 24 bits LoadTIF produces: 1 sample of 8 bits gives 8.
// LoadTIF's limits are not applied, so a file described here may still be refused there.
int GetTIFInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    if (FILE* f = name ? std::fopen(name, "rb") : nullptr) {
        std::fclose(f);
    } else {
        SetError(kErrOpen);
        return 0;
    }
    TiffFile f(name, "r");
    if (!f.t) {
        SetError(kErrCorrupt);
        return 0;
    }
    std::uint32_t w = 0, h = 0;
    std::uint16_t bps = 1, spp = 1;
    TIFFGetField(f.t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(f.t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(f.t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(f.t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    // In 32 bits: two 16-bit fields multiplied as int can overflow.
    const std::uint32_t bitsPerPixel = std::uint32_t{bps} * spp;
    SetInfo(width, height, planes, bits, colors, static_cast<int>(w), static_cast<int>(h), 1,
            static_cast<int>(std::min<std::uint32_t>(bitsPerPixel, 0x7fffffff)));
    return 1;
}

int SaveTIF(const char* name, HGLOBAL block, int option) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    // Opened only after View has accepted the block, because mode "w" empties an existing file.
    TiffFile f(name, "w");
    if (!f.t) {
        SetError(kErrWrite);
        return 0;
    }
    bool mapped = pic.bits <= 8;
    TIFFSetField(f.t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pic.width));
    TIFFSetField(f.t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pic.height));
    TIFFSetField(f.t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Option 1 selects LZW; other values write uncompressed data.
    TIFFSetField(f.t, TIFFTAG_COMPRESSION, option == 1 ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(f.t, TIFFTAG_ROWSPERSTRIP, 64u);
    std::vector<std::uint8_t> rgb;
    if (mapped) {
        // Must be set before the colour map, because libtiff works out the map's length from the
        // bits per sample.
        TIFFSetField(f.t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(pic.bits));
        TIFFSetField(f.t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(f.t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<std::uint16_t> r(pic.entries), g(pic.entries), b(pic.entries);
        for (int k = 0; k < pic.entries; ++k) {
            // TIFF colour maps hold 16-bit values. Multiplying by 257 spreads a byte over the full
            // range: 255 becomes 65535 and 128 becomes 32896.
            r[k] = static_cast<std::uint16_t>(pic.table[4 * k + 2] * 257);
            g[k] = static_cast<std::uint16_t>(pic.table[4 * k + 1] * 257);
            b[k] = static_cast<std::uint16_t>(pic.table[4 * k] * 257);
        }
        TIFFSetField(f.t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    } else {
        TIFFSetField(f.t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
        TIFFSetField(f.t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(3));
        TIFFSetField(f.t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        rgb = RgbRows(pic);
    }
    // Packed rows round up to whole bytes, so 10 pixels of 1 bit take 2 bytes; RGB rows take 3
    // bytes a pixel without padding.
    std::size_t rowBytes = mapped ? (static_cast<std::size_t>(pic.width) * pic.bits + 7) / 8 : pic.width * 3u;
    // TIFFWriteScanline takes a buffer it may write to, so it gets a copy of each row rather than
    // the picture itself.
    std::vector<std::uint8_t> line(rowBytes);
    for (int y = 0; y < pic.height; ++y) {
        if (mapped)
            std::memcpy(line.data(), pic.Row(y), rowBytes);
        else
            std::memcpy(line.data(), &rgb[y * rowBytes], rowBytes);
        if (TIFFWriteScanline(f.t, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            SetError(kErrWrite);
            return 0;
        }
    }
    // Called here rather than left to TIFFClose in the destructor, which returns nothing, so that
    // a failure in the last writes is still reported.
    if (!TIFFWriteDirectory(f.t)) {
        SetError(kErrWrite);
        return 0;
    }
    SetError(kErrNone);
    return 1;
}

}  // namespace imageload
