// TGA files: colour-mapped, true-colour and grey pictures, plain or
// run-length coded, either origin.
#include <cstring>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// rle() and base() hold for the types ParseHeader accepts: type 10 is run-length coded and 10 & 7
// gives 2, true colour.
struct TgaHeader {
    int idLength = 0, mapType = 0, type = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
    int width = 0, height = 0, bits = 0, descriptor = 0;
    int planes = 1;  // always one plane
    bool rle() const { return type >= 9; }
    int base() const { return type & 7; }  // 1 mapped, 2 true colour, 3 grey
};

// Checks the fixed 18 bytes alone; whether the map and pixels fit in the file is left to Decode.
bool ParseHeader(const std::vector<std::uint8_t>& d, TgaHeader* h) {
    if (d.size() < 18) return false;
    h->idLength = d[0];
    h->mapType = d[1];
    h->type = d[2];
    h->mapFirst = Get16(&d[3]);
    h->mapLength = Get16(&d[5]);
    h->mapBits = d[7];
    h->width = Get16(&d[12]);
    h->height = Get16(&d[14]);
    h->bits = d[16];
    h->descriptor = d[17];
    if (h->width == 0 || h->height == 0) return false;
    switch (h->type) {
        case 1: case 9:
            // Indices must be 8 bits wide, because Decode writes mapped pictures as 8-bit blocks
            // with 256 colours.
            if (h->mapType != 1 || h->bits != 8) return false;
            if (h->mapBits != 15 && h->mapBits != 16 && h->mapBits != 24 && h->mapBits != 32) return false;
            break;
        case 2: case 10:
            if (h->bits != 15 && h->bits != 16 && h->bits != 24 && h->bits != 32) return false;
            break;
        case 3: case 11:
            if (h->bits != 8) return false;
            break;
        default: return false;
    }
    // True-colour and grey files may carry a map as well; Decode steps over it to reach the
    // pixels.
    if (h->mapType > 1) return false;
    return true;
}

// A map or pixel entry of `bits` as blue, green, red, alpha.
void Entry(const std::uint8_t* p, int bits, std::uint8_t* bgra) {
    // Five bits per channel are moved to the top of a byte: 0x7C00 gives red 248, green 0, blue 0.
    // The top bit of the word is ignored.
    if (bits == 15 || bits == 16) {
        unsigned v = Get16(p);
        bgra[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        bgra[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        bgra[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
        bgra[3] = 0;
    } else {
        bgra[0] = p[0];
        bgra[1] = p[1];
        bgra[2] = p[2];
        bgra[3] = bits == 32 ? p[3] : 0;
    }
}

HGLOBAL Decode(const std::vector<std::uint8_t>& d) {
    TgaHeader h;
    if (!ParseHeader(d, &h)) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    // The map follows the header and an id field of up to 255 bytes, which is skipped.
    std::size_t at = 18 + h.idLength;
    // Rounds up to whole bytes, so 15-bit entries take 2.
    int mapEntryBytes = (h.mapBits + 7) / 8;
    std::size_t mapBytes = h.mapType ? static_cast<std::size_t>(h.mapLength) * mapEntryBytes : 0;
    if (at + mapBytes > d.size()) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    const std::uint8_t* map = &d[at];
    at += mapBytes;
    int pb = (h.bits + 7) / 8;
    // Plain data holds a pixel per pb bytes, a run packet at most 128 pixels
    // per 1 + pb bytes: refuse headers the data cannot fill.
    std::uint64_t pixelsWanted = static_cast<std::uint64_t>(h.width) * h.height;
    std::uint64_t avail = d.size() - at;
    // With 40 bytes left and 3-byte pixels, plain data can hold 13 pixels, while runs are allowed
    // 40 / 4 * 128 + 128 = 1408. The extra 128 makes up for the division rounding down.
    if (pixelsWanted > (h.rle() ? avail / (1 + pb) * 128 + 128 : avail / pb)) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    // 15-bit pixels become 16-bit ones; 24 and 32 keep their depth, and mapped and grey pictures
    // become 8-bit.
    int outBits = h.base() == 2 ? (h.bits <= 16 ? 16 : h.bits) : 8;
    HGLOBAL block = NewPicture(h.width, h.height, outBits);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    if (h.base() == 3) {
        for (int k = 0; k < 256; ++k) pic.table[4 * k] = pic.table[4 * k + 1] = pic.table[4 * k + 2] = k;
    } else if (h.base() == 1) {
        // The file's map may start at a later colour: with mapFirst 16 its first entry lands in
        // slot 16. Entries past slot 255 are dropped.
        for (int k = 0; k < h.mapLength && h.mapFirst + k < 256; ++k) {
            std::uint8_t e[4];
            Entry(map + static_cast<std::size_t>(k) * mapEntryBytes, h.mapBits, e);
            // Three bytes only: the alpha that Entry returns is not carried into the table.
            std::memcpy(pic.table + 4 * (h.mapFirst + k), e, 3);
        }
    }
    // Pixels in file order, then placed by the origin bits.
    std::size_t count = static_cast<std::size_t>(h.width) * h.height;
    std::vector<std::uint8_t> px(count * pb);
    if (!h.rle()) {
        if (at + px.size() > d.size()) {
            // The block exists before the pixels are read, so each failure from here on has to
            // free it.
            GlobalFree(block);
            SetError(kErrCorrupt);
            return nullptr;
        }
        std::memcpy(px.data(), &d[at], px.size());
    } else {
        // o and n count pixels, while at counts bytes.
        std::size_t o = 0;
        while (o < count) {
            if (at >= d.size()) {
                GlobalFree(block);
                SetError(kErrCorrupt);
                return nullptr;
            }
            int packet = d[at++];
            // The low seven bits hold the count less one: 0x84 repeats one pixel five times, 0x04
            // is followed by five separate pixels.
            std::size_t n = (packet & 0x7F) + 1;
            // Cut before `need` is worked out, so a last packet that runs past the picture needs
            // data only for the pixels kept.
            if (n > count - o) n = count - o;
            std::size_t need = packet & 0x80 ? pb : n * pb;
            if (at + need > d.size()) {
                GlobalFree(block);
                SetError(kErrCorrupt);
                return nullptr;
            }
            for (std::size_t k = 0; k < n; ++k)
                std::memcpy(&px[(o + k) * pb], &d[at + (packet & 0x80 ? 0 : k * pb)], pb);
            at += need;
            o += n;
        }
    }
    // Without these bits the file starts at the bottom left. In a picture 10 rows high, file row 0
    // then goes to row 9.
    bool top = h.descriptor & 0x20, right = h.descriptor & 0x10;
    for (int fy = 0; fy < h.height; ++fy) {
        int y = top ? fy : h.height - 1 - fy;  // row counted from the top
        std::uint8_t* row = pic.Row(y);
        for (int fx = 0; fx < h.width; ++fx) {
            int x = right ? h.width - 1 - fx : fx;
            const std::uint8_t* s = &px[(static_cast<std::size_t>(fy) * h.width + fx) * pb];
            if (outBits == 8) {
                row[x] = s[0];
            } else if (outBits == 16) {
                row[2 * x] = s[0];
                // Clears the top bit, which is not part of the three 5-bit channels.
                row[2 * x + 1] = s[1] & 0x7F;
            } else {
                // The file and the block agree on pixel size and on blue, green, red order here,
                // so bytes are copied as they are.
                std::memcpy(row + x * pb, s, pb);
            }
        }
    }
    SetError(kErrNone);
    return block;
}

}  // namespace

HGLOBAL LoadTGA(const char* name) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return nullptr;
    return Decode(d);
}

// Writes plain data, never runs. Pictures of 8 bits or less become 8-bit mapped files, deeper ones
// keep their depth.
int SaveTGA(const char* name, HGLOBAL block) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    bool mapped = pic.bits <= 8;
    int bits = mapped ? 8 : pic.bits;
    int pb = bits / 8;
    std::vector<std::uint8_t> out(18, 0);
    out[1] = mapped ? 1 : 0;
    out[2] = mapped ? 1 : 2;
    if (mapped) {
        // The map is announced as 256 entries of 24 bits whatever the picture has; unused slots
        // are filled with zeros below, so that the pixels start where the header says.
        Put16(&out[5], 256);
        out[7] = 24;
    }
    Put16(&out[12], pic.width);
    Put16(&out[14], pic.height);
    out[16] = static_cast<std::uint8_t>(bits == 16 ? 16 : bits);
    // The low bits give the number of attribute bits per pixel. The origin bits stay zero, meaning
    // bottom left, which is why the rows are written bottom first.
    out[17] = bits == 32 ? 8 : (bits == 16 ? 1 : 0);
    if (mapped)
        for (int k = 0; k < 256; ++k)
            for (int c = 0; c < 3; ++c) out.push_back(k < pic.entries ? pic.table[4 * k + c] : 0);
    for (int y = pic.height - 1; y >= 0; --y) {  // bottom row first
        const std::uint8_t* row = pic.Row(y);
        for (int x = 0; x < pic.width; ++x) {
            // Packed pixels are spread to one index per byte: at 1 bit, pixel 10 is bit 5 of byte
            // 1; at 4 bits, even pixels sit in the high half.
            if (pic.bits == 1)
                out.push_back((row[x >> 3] >> (7 - (x & 7))) & 1);
            else if (pic.bits == 4)
                out.push_back((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
            else
                out.insert(out.end(), row + x * pb, row + x * pb + pb);
        }
    }
    if (!WriteWholeFile(name, out.data(), out.size())) return 0;
    SetError(kErrNone);
    return 1;
}

// Passes on the depth as ParseHeader read it, so the widening of 15 bits to 16 in Decode has no
// part in this.
int GetTGAInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    return GetInfoWith(name, &ParseHeader, width, height, planes, bits, colors);
}

}  // namespace imageload
