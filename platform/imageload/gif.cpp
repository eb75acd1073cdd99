// GIF files through giflib: the first picture of the file, as 8 bits with
// its colour map; true-colour pictures are reduced by median cut to save.
#include <gif_lib.h>

#include <cstring>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// Closes the file on every way out of the functions that use it. g is null when opening failed. A
// copy would close the same handle twice.
struct GifReader {
    GifFileType* g = nullptr;
    explicit GifReader(const char* name) {
        int err = 0;
        g = DGifOpenFileName(name, &err);
    }
    ~GifReader() {
        int err = 0;
        if (g) DGifCloseFile(g, &err);
    }
};

// Tried before giflib so that a file that cannot be opened gives kErrOpen, not kErrCorrupt.
bool Exists(const char* name) {
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f) {
        SetError(kErrOpen);
        return false;
    }
    std::fclose(f);
    return true;
}

// Index of the nearest map entry, searched once per 15-bit colour.
struct Nearest {
    // -1 marks a colour not yet searched; found indexes run from 0 to 255.
    std::vector<std::int16_t> cache = std::vector<std::int16_t>(32768, -1);
    const std::uint8_t (*pal)[3];
    int n;
    int operator()(const std::uint8_t* rgb) {
        // Drops the low three bits of each channel, so red 8 and red 15 share a slot, and the
        // first of them seen picks the entry for both.
        int key = (rgb[2] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[0] >> 3);
        if (cache[key] >= 0) return cache[key];
        int best = 0, bestD = 1 << 30;
        for (int k = 0; k < n; ++k) {
            int dr = rgb[0] - pal[k][0], dg = rgb[1] - pal[k][1], db = rgb[2] - pal[k][2];
            int dist = dr * dr + dg * dg + db * db;
            // On a tie the lower index wins. The largest distance, 3 * 255 * 255 = 195075, is well
            // below the starting value.
            if (dist < bestD) bestD = dist, best = k;
        }
        return cache[key] = static_cast<std::int16_t>(best);
    }
};

}  // namespace

HGLOBAL LoadGIF(const char* name, int* transparentIndex) {
    if (transparentIndex) *transparentIndex = -1;
    if (!Exists(name)) return nullptr;
    GifReader r(name);
    // Checked before DGifSlurp, which unpacks the pictures into memory. NewPicture checks the
    // first picture's own size later.
    if (r.g && static_cast<std::uint64_t>(r.g->SWidth) * r.g->SHeight > kMaxPixels) {
        SetError(kErrUnsupported);
        return nullptr;
    }
    if (!r.g || DGifSlurp(r.g) != GIF_OK || r.g->ImageCount < 1) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    const SavedImage& img = r.g->SavedImages[0];
    // The picture's own colour map goes before the file's shared one.
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : r.g->SColorMap;
    int w = img.ImageDesc.Width, h = img.ImageDesc.Height;
    if (!map || !img.RasterBits || w <= 0 || h <= 0) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    HGLOBAL block = NewPicture(w, h, 8);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    for (int k = 0; k < map->ColorCount && k < 256; ++k) {
        // The block's table is blue first. Entries beyond the map stay black from the zero fill.
        pic.table[4 * k] = map->Colors[k].Blue;
        pic.table[4 * k + 1] = map->Colors[k].Green;
        pic.table[4 * k + 2] = map->Colors[k].Red;
    }
    // giflib's rows run top down and unpadded; Row turns them into the block's bottom-up order.
    for (int y = 0; y < h; ++y) std::memcpy(pic.Row(y), img.RasterBits + static_cast<std::size_t>(y) * w, w);
    GraphicsControlBlock gcb;
    // Without a graphics control block the -1 set at the start remains.
    if (transparentIndex && DGifSavedExtensionToGCB(r.g, 0, &gcb) == GIF_OK) *transparentIndex = gcb.TransparentColor;
    SetError(kErrNone);
    return block;
}

int GetGIFInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    if (!Exists(name)) return 0;
    GifReader r(name);
    if (!r.g) {
        SetError(kErrCorrupt);
        return 0;
    }
    // Reads no picture: the size is that of the logical screen, which can differ from the first
    // picture LoadGIF returns. Without a shared map 8 bits are reported.
    int b = r.g->SColorMap ? r.g->SColorMap->BitsPerPixel : 8;
    SetInfo(width, height, planes, bits, colors, r.g->SWidth, r.g->SHeight, 1, b);
    return 1;
}

int SaveGIF(const char* name, HGLOBAL block, int transparentIndex) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    std::uint8_t pal[256][3] = {};
    int entries = pic.entries;
    std::vector<GifByteType> raster(static_cast<std::size_t>(pic.width) * pic.height);
    if (pic.bits <= 8) {
        for (int k = 0; k < entries; ++k)
            for (int c = 0; c < 3; ++c) pal[k][c] = pic.table[4 * k + 2 - c];
        for (int y = 0; y < pic.height; ++y) {
            const std::uint8_t* row = pic.Row(y);
            for (int x = 0; x < pic.width; ++x) {
                // Indexes are carried over unmatched, so transparentIndex still names the same
                // colour for pictures of 8 bits or fewer.
                int v = pic.bits == 8 ? row[x]
                        : pic.bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF
                                        : (row[x >> 3] >> (7 - (x & 7))) & 1;
                raster[static_cast<std::size_t>(y) * pic.width + x] = static_cast<GifByteType>(v);
            }
        }
    } else {
        std::vector<std::uint8_t> rgb = RgbRows(pic);
        std::vector<std::uint16_t> hist(32768, 0);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            // Same 15-bit key as in Nearest, blue on top.
            std::uint16_t& c = hist[(rgb[i + 2] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | (rgb[i] >> 3)];
            // Stops at 65535, as wrapping to 0 would make the commonest colour look unused.
            if (c < 65535) ++c;
        }
        MedianCut(hist.data(), pal, 256);
        entries = 256;
        Nearest nearest{.pal = pal, .n = 256};
        for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<GifByteType>(nearest(&rgb[3 * i]));
    }
    // GIF maps hold a power of two: 2 entries need 1 bit, 16 need 4 and 256 need 8.
    int mapBits = 1;
    while ((1 << mapBits) < entries) ++mapBits;
    ColorMapObject* map = GifMakeMapObject(1 << mapBits, nullptr);
    if (!map) {
        SetError(kErrMemory);
        return 0;
    }
    for (int k = 0; k < (1 << mapBits); ++k) map->Colors[k] = {pal[k][0], pal[k][1], pal[k][2]};
    int err = 0;
    // false lets an existing file be overwritten.
    GifFileType* g = EGifOpenFileName(name, false, &err);
    if (!g) {
        GifFreeMapObject(map);
        SetError(kErrWrite);
        return 0;
    }
    bool ok = EGifPutScreenDesc(g, pic.width, pic.height, mapBits, 0, map) == GIF_OK;
    // An index outside 0 to 255, such as the -1 from LoadGIF, writes no transparency. The
    // extension must precede the image descriptor it applies to.
    if (ok && transparentIndex >= 0 && transparentIndex < 256) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        std::size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(g, 0, 0, pic.width, pic.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < pic.height; ++y)
        ok = EGifPutLine(g, &raster[static_cast<std::size_t>(y) * pic.width], pic.width) == GIF_OK;
    // The close comes first in the expression so the handle is released even when an earlier step
    // failed, and its own failure still counts.
    ok = EGifCloseFile(g, &err) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) {
        SetError(kErrWrite);
        return 0;
    }
    SetError(kErrNone);
    return 1;
}

}  // namespace imageload
