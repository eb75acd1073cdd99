// BMP files: the block is a .BMP file already, so loading normalises any
// variant we read into the block layout and saving writes the block.
#include <algorithm>
#include <cstring>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// tableOffset first holds just the bytes between header and colour table; the header length is
// added at the end of parsing. The masks run red, green, blue.
struct BmpHeader {
    int width = 0, height = 0, bits = 0, planes = 1, compression = 0, entries = 0, entrySize = 4;
    bool topDown = false;
    std::uint32_t pixelOffset = 0, tableOffset = 0;
    std::uint32_t masks[3] = {};
};

// The whole file as it lies in memory.
struct Bytes {
    // Borrows the caller's buffer without copying, so that buffer must outlive the view.
    const std::uint8_t* p;
    std::size_t n;
    std::size_t size() const { return n; }
    const std::uint8_t& operator[](std::size_t i) const { return p[i]; }
    const std::uint8_t* data() const { return p; }
};

// Reads and checks the headers against the data size.
bool ParseBytes(const Bytes& d, BmpHeader* h) {
    // 26 bytes are the 14-byte file header plus the smallest info header, so the reads of a
    // 12-byte header stay inside the data. Longer headers are covered by the second size check.
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return false;
    std::uint32_t hs = Get32(&d[14]);
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124) return false;
    if (d.size() < 14 + hs) return false;
    h->pixelOffset = Get32(&d[10]);
    // 64 bits, because negating the lowest 32-bit height gives 2147483648, which no int holds; the
    // range check below then refuses it.
    std::int64_t height;
    if (hs == 12) {
        h->width = Get16(&d[18]);
        height = Get16(&d[20]);
        h->planes = Get16(&d[22]);
        h->bits = Get16(&d[24]);
        h->entrySize = 3;
    } else {
        h->width = static_cast<std::int32_t>(Get32(&d[18]));
        height = static_cast<std::int32_t>(Get32(&d[22]));
        h->planes = Get16(&d[26]);
        h->bits = Get16(&d[28]);
        h->compression = static_cast<int>(Get32(&d[30]));
        h->entries = static_cast<int>(Get32(&d[46]));
    }
    h->topDown = height < 0;
    if (height < 0) height = -height;
    if (h->width <= 0 || height <= 0 || height > 0x7FFFFFFF) return false;
    h->height = static_cast<int>(height);
    if (static_cast<std::uint64_t>(h->width) * h->height > kMaxPixels) return false;
    int b = h->bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
    switch (h->compression) {
        case 0: break;
        // Run-length data is refused for top-down pictures, since DecodeRle fills rows from the
        // bottom.
        case 1: if (b != 8 || h->topDown) return false; break;
        case 2: if (b != 4 || h->topDown) return false; break;
        case 3:
            if (b != 16 && b != 32) return false;
            {
                const std::size_t at = 54;  // after a 40-byte header, or inside a longer one
                if (d.size() < at + 12) return false;
                for (int i = 0; i < 3; ++i) h->masks[i] = Get32(&d[at + 4 * i]);
                // After a 40-byte header the masks push the table 12 bytes on, to 14 + 40 + 12 =
                // 66. Longer headers already count the masks in their own length.
                if (hs == 40) h->tableOffset = 12;
            }
            break;
        default: return false;
    }
    if (b <= 8) {
        // Zero, negative or oversized counts mean a full table: 0 at 4 bits becomes 16, 300 at 8
        // bits becomes 256.
        int full = 1 << b;
        if (h->entries <= 0 || h->entries > full) h->entries = full;
    } else {
        h->entries = 0;
    }
    h->tableOffset += 14 + hs;
    if (h->tableOffset + static_cast<std::uint64_t>(h->entries) * h->entrySize > d.size()) return false;
    // A zero offset is read as pixels starting right after the table.
    if (h->pixelOffset == 0) h->pixelOffset = h->tableOffset + h->entries * h->entrySize;
    // An offset equal to the size passes, so the size facts of a file without pixel bytes can
    // still be read. It also keeps the subtraction in Decode from wrapping.
    return h->pixelOffset < d.size() || h->pixelOffset == d.size();
}

// Gives ParseBytes the signature GetInfoWith expects.
bool ParseHeader(const std::vector<std::uint8_t>& d, BmpHeader* h) { return ParseBytes({d.data(), d.size()}, h); }

// Channel value of a bit-field mask, scaled to 8 bits.
int MaskChannel(std::uint32_t v, std::uint32_t mask) {
    // Without this the search for the lowest set bit would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t m = mask >> shift;
    // Counts the run of set bits. The bound of 32 is for a mask of all ones, where one more shift
    // would be undefined.
    int width = 0;
    while (width < 32 && ((m >> width) & 1)) ++width;
    std::uint32_t c = (v & mask) >> shift;
    // Wide channels drop their low bits: 1023 of a 10-bit channel becomes 1023 >> 2 = 255. Narrow
    // ones are stretched, so 16 of a 5-bit channel gives 16 * 255 / 31 = 131 and 31 gives 255.
    if (width >= 8) return static_cast<int>(c >> (width - 8));
    return static_cast<int>(c * 255 / m);
}

// Expands RLE8 / RLE4 data into bottom-up rows of `pic`; false on runs
// that leave the data or go past the last row. Pixels past a row's width
// are dropped: writers commonly encode rows padded to four pixels.
bool DecodeRle(const std::uint8_t* p, std::size_t n, const Picture& pic, bool four) {
    int x = 0, y = 0;  // y counts stored rows from the bottom
    std::size_t i = 0;
    auto put = [&](int value) {
        if (y >= pic.height) return false;
        if (x >= pic.width) return true;  // x stays put: no overflow on long padding
        std::uint8_t* row = pic.pixels + static_cast<std::size_t>(y) * pic.stride;
        // Two pixels share a byte, the left one in the high half. The OR needs the zero-filled
        // block from NewPicture; it works because the position only moves forward, so no pixel is
        // written twice.
        if (four)
            row[x >> 1] |= (x & 1) ? (value & 0xF) : (value & 0xF) << 4;
        else
            row[x] = static_cast<std::uint8_t>(value);
        ++x;
        return true;
    };
    while (i + 1 < n) {
        int count = p[i], value = p[i + 1];
        i += 2;
        // A nonzero count repeats the value. In RLE4 the two halves alternate: count 5 with 0x1A
        // gives 1, A, 1, A, 1.
        if (count) {
            for (int k = 0; k < count; ++k)
                if (!put(four ? ((k & 1) ? value & 0xF : value >> 4) : value)) return false;
            continue;
        }
        if (value == 0) {
            x = 0;
            // Clamped, not refused: an end-of-row mark after the last row is harmless, and just a
            // pixel put there fails.
            y = std::min(y + 1, pic.height);
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (i + 1 >= n) return false;
            // A jump right and up; the skipped pixels keep index 0.
            x = std::min(x + p[i], pic.width);
            y = std::min(y + p[i + 1], pic.height);
            i += 2;
        } else {
            // Literal pixels, padded to an even byte count: 5 pixels in RLE4 take 3 bytes and i
            // moves on by 4. If the last pad byte is absent, i passes n and the loop ends.
            std::size_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > n) return false;
            for (int k = 0; k < value; ++k) {
                int v = four ? ((k & 1) ? p[i + k / 2] & 0xF : p[i + k / 2] >> 4) : p[i + k];
                if (!put(v)) return false;
            }
            i += (bytes + 1) & ~static_cast<std::size_t>(1);
        }
    }
    return true;  // a missing end marker leaves the rest at index 0
}

HGLOBAL Decode(const Bytes& d) {
    BmpHeader h;
    if (!ParseBytes(d, &h)) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    // Bit-field pixels are rewritten as plain 24 or 32 bits, as View refuses compressed blocks.
    // Uncompressed depths stay as they are.
    int outBits = h.compression == 3 ? (h.bits == 16 ? 24 : 32) : h.bits;
    HGLOBAL block = NewPicture(h.width, h.height, outBits);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    for (int i = 0; i < h.entries; ++i) {
        const std::uint8_t* e = &d[h.tableOffset + static_cast<std::size_t>(i) * h.entrySize];
        // Three bytes suit both entry sizes; the fourth stays 0, as do entries the file does not
        // supply.
        std::memcpy(pic.table + 4 * i, e, 3);
    }
    const std::uint8_t* src = d.data() + h.pixelOffset;
    std::size_t avail = d.size() - h.pixelOffset;
    bool ok = true;
    if (h.compression == 1 || h.compression == 2) {
        ok = DecodeRle(src, avail, pic, h.compression == 2);
    } else {
        // May differ from the block's stride: 5 pixels take 12 bytes at 16 bits but 16 bytes at
        // 24.
        int srcStride = Stride(h.bits, h.width);
        if (static_cast<std::uint64_t>(srcStride) * h.height > avail) {
            ok = false;
        } else {
            for (int y = 0; y < h.height; ++y) {
                // stored row y from the bottom
                const std::uint8_t* s = src + static_cast<std::size_t>(h.topDown ? h.height - 1 - y : y) * srcStride;
                std::uint8_t* o = pic.pixels + static_cast<std::size_t>(y) * pic.stride;
                if (h.compression == 0) {
                    // Here outBits equals the file's depth, so both strides match and the row can
                    // be copied whole, padding included.
                    std::memcpy(o, s, srcStride);
                    continue;
                }
                int bpp = h.bits / 8, obpp = outBits / 8;
                for (int x = 0; x < h.width; ++x) {
                    std::uint32_t v = bpp == 2 ? Get16(s + 2 * x) : Get32(s + 4 * x);
                    // The block stores blue first, hence the masks in reverse. At 32 bits the
                    // fourth byte stays 0.
                    o[obpp * x] = static_cast<std::uint8_t>(MaskChannel(v, h.masks[2]));
                    o[obpp * x + 1] = static_cast<std::uint8_t>(MaskChannel(v, h.masks[1]));
                    o[obpp * x + 2] = static_cast<std::uint8_t>(MaskChannel(v, h.masks[0]));
                }
            }
        }
    }
    if (!ok) {
        GlobalFree(block);
        SetError(kErrCorrupt);
        return nullptr;
    }
    SetError(kErrNone);
    return block;
}

}  // namespace

HGLOBAL LoadBMP(const char* name) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return nullptr;
    return Decode({d.data(), d.size()});
}

HGLOBAL LoadBMPFromMemory(const std::uint8_t* data, std::size_t size) {
    if (!data) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    return Decode({data, size});
}

// Takes over the buffer without copying pixels when it already has a block's exact shape:
// bottom-up, uncompressed, 24 or 32 bits, pixels at 54 and no spare bytes. Whatever else comes in,
// bad headers included, goes through Decode, which sets the error.
HGLOBAL LoadBMPFromBytes(std::vector<std::uint8_t>&& data) {
    BmpHeader h;
    const Bytes d{data.data(), data.size()};
    if (ParseBytes(d, &h) && h.compression == 0 && (h.bits == 24 || h.bits == 32) && !h.topDown &&
        h.pixelOffset == 54 && Get32(&d[14]) == 40 &&
        data.size() == 54 + static_cast<std::uint64_t>(Stride(h.bits, h.width)) * h.height) {
        const int width = h.width, height = h.height, bits = h.bits;
        HGLOBAL block = GlobalAdopt(std::move(data));
        if (!block) {
            SetError(kErrMemory);
            return nullptr;
        }
        // The header as a new block's: the same bytes a decoded copy holds.
        WritePictureHeader(block->bytes.data(), width, height, bits);
        SetError(kErrNone);
        return block;
    }
    return Decode(d);
}

int SaveBMP(const char* name, HGLOBAL block) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    // The block may be longer than its picture, so the size is worked out anew and trailing bytes
    // are left out.
    std::size_t size = 54 + 4 * pic.entries + static_cast<std::size_t>(pic.stride) * pic.height;
    std::vector<std::uint8_t> out(block->bytes.begin(), block->bytes.begin() + size);
    // View does not check the file size, pixel offset and image size fields, so the copy gets
    // fresh ones; the block itself is not changed.
    Put32(&out[2], static_cast<std::uint32_t>(size));
    Put32(&out[10], 54 + 4 * pic.entries);
    Put32(&out[34], static_cast<std::uint32_t>(size - 54 - 4 * pic.entries));
    if (!WriteWholeFile(name, out.data(), out.size())) return 0;
    SetError(kErrNone);
    return 1;
}

// Reports a top-down picture's height as positive. The pixel data is not checked.
int GetBMPInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    return GetInfoWith(name, &ParseHeader, width, height, planes, bits, colors);
}

}  // namespace imageload
