// PCX files: run-length coded planes; 1 bit, 4 planes of 1 bit, 8 bits
// with the palette at the end, and 3 planes of 8 bits.
#include <cstring>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// Filled by ParseHeader and read by Decode. bytesPerLine is the stored length of one plane's row,
// so a full picture row takes bytesPerLine * planes bytes.
struct PcxHeader {
    int bits = 0, planes = 0, bytesPerLine = 0, width = 0, height = 0;
};

// Accepts just the bit and plane pairs that Decode has a branch for. On false *h may be partly
// filled and must not be used.
bool ParseHeader(const std::vector<std::uint8_t>& d, PcxHeader* h) {
    if (d.size() < 128 || d[0] != 0x0A || d[2] != 1) return false;
    h->bits = d[3];
    int xmin = Get16(&d[4]), ymin = Get16(&d[6]), xmax = Get16(&d[8]), ymax = Get16(&d[10]);
    h->planes = d[65];
    h->bytesPerLine = Get16(&d[66]);
    if (xmax < xmin || ymax < ymin) return false;
    // Both corners are inclusive: xmin 0 and xmax 99 give width 100.
    h->width = xmax - xmin + 1;
    h->height = ymax - ymin + 1;
    bool known = (h->bits == 1 && (h->planes == 1 || h->planes == 4)) || (h->bits == 8 && (h->planes == 1 || h->planes == 3));
    if (!known) return false;
    // A stored row may be longer than its pixels need but not shorter, or Decode would take pixels
    // from the next plane. 100 pixels of 1 bit need at least 13 bytes.
    if (h->bytesPerLine < (h->width * h->bits + 7) / 8) return false;
    return static_cast<std::uint64_t>(h->width) * h->height <= kMaxPixels;
}

HGLOBAL Decode(const std::vector<std::uint8_t>& d) {
    PcxHeader h;
    if (!ParseHeader(d, &h)) {
        // A file with enough bytes and the right first byte counts as unsupported, whichever later
        // check refused it.
        SetError(d.size() >= 128 && d[0] == 0x0A ? kErrUnsupported : kErrCorrupt);
        return nullptr;
    }
    std::size_t line = static_cast<std::size_t>(h.bytesPerLine) * h.planes;
    std::size_t total = line * h.height;
    std::size_t end = d.size();
    bool palette256 = h.bits == 8 && h.planes == 1;
    // The palette is the last 768 bytes, with a 0x0C marker just before it. Taking these 769 bytes
    // off `end` keeps the run decoder from reading colours as pixels.
    if (palette256) {
        if (d.size() < 128 + 769 || d[d.size() - 769] != 0x0C) {
            SetError(kErrCorrupt);
            return nullptr;
        }
        end -= 769;
    }
    std::vector<std::uint8_t> raw;
    // A run byte pair yields at most 63 bytes: a header asking for more than
    // the data can hold is refused before anything large is allocated.
    if (end < 128 || total / 63 > (end - 128) / 2 + 1) {
        SetError(kErrCorrupt);
        return nullptr;
    }
    // With 200 bytes of run data the check above lets total reach 6425 at most, so this allocation
    // stays in proportion to the file.
    raw.resize(total);
    std::size_t i = 128, o = 0;
    // All rows and planes are unpacked as one stream, so a run may cross from one plane or row
    // into the next.
    while (o < total) {
        if (i >= end) {
            SetError(kErrCorrupt);
            return nullptr;
        }
        std::uint8_t b = d[i++];
        std::size_t count = 1;
        // Two set top bits mark a count in the low six: 0xC5 0x07 gives five bytes of 7. A count
        // of 0 writes nothing, but i still moves on, so the loop ends.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (i >= end) {
                SetError(kErrCorrupt);
                return nullptr;
            }
            b = d[i++];
        }
        if (count > total - o) count = total - o;  // a run past the last row is cut there
        std::memset(&raw[o], b, count);
        o += count;
    }
    int outBits = h.planes == 3 ? 24 : (h.planes == 4 ? 4 : h.bits);
    HGLOBAL block = NewPicture(h.width, h.height, outBits);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    if (outBits == 8) {
        const std::uint8_t* pal = &d[d.size() - 768];
        // The file stores red, green, blue; the block's table wants blue, green, red in entries of
        // four bytes.
        for (int k = 0; k < 256; ++k) {
            pic.table[4 * k] = pal[3 * k + 2];
            pic.table[4 * k + 1] = pal[3 * k + 1];
            pic.table[4 * k + 2] = pal[3 * k];
        }
    } else if (outBits == 4) {
        for (int k = 0; k < 16; ++k) {
            pic.table[4 * k] = d[16 + 3 * k + 2];
            pic.table[4 * k + 1] = d[16 + 3 * k + 1];
            pic.table[4 * k + 2] = d[16 + 3 * k];
        }
    } else if (outBits == 1) {
        pic.table[4] = pic.table[5] = pic.table[6] = 0xFF;  // 0 black, 1 white
    }
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* s = &raw[line * y];
        std::uint8_t* row = pic.Row(y);
        for (int x = 0; x < h.width; ++x) {
            if (outBits == 24) {
                // Each row holds a whole red plane, then green, then blue; `2 - c` turns that into
                // blue, green, red per pixel.
                for (int c = 0; c < 3; ++c) row[3 * x + 2 - c] = s[c * h.bytesPerLine + x];
            } else if (outBits == 8) {
                row[x] = s[x];
            } else if (outBits == 1) {
                // Copies eight pixels at once. Setting the low three bits of x lets the loop's ++x
                // land on the next byte: 0 becomes 7, then 8.
                row[x >> 3] = s[x >> 3];
                x |= 7;
            } else {
                int v = 0;
                // Plane c supplies bit c of the colour index. Pixel 10 is bit 5 of byte 1 in each
                // plane; set in planes 0 and 2 alone, it gives index 5.
                for (int c = 0; c < 4; ++c) v |= ((s[c * h.bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << c;
                // Even pixels go in the high half of the byte. The OR relies on the new block's
                // rows starting at zero.
                row[x >> 1] |= (x & 1) ? v : v << 4;
            }
        }
    }
    SetError(kErrNone);
    return block;
}

// Codes one plane's row, so runs written here do not cross rows or planes. A single byte with both
// top bits set also needs a count, or Decode would take it for one: 0xC5 alone becomes 0xC1 0xC5,
// while 0x07 alone stays one byte.
void EncodeLine(const std::uint8_t* s, int n, std::vector<std::uint8_t>* out) {
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && s[i + run] == s[i] && run < 63) ++run;
        if (run > 1 || (s[i] & 0xC0) == 0xC0) out->push_back(static_cast<std::uint8_t>(0xC0 | run));
        out->push_back(s[i]);
        i += run;
    }
}

}  // namespace

HGLOBAL LoadPCX(const char* name) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return nullptr;
    return Decode(d);
}

int SavePCX(const char* name, HGLOBAL block) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    // 4-bit pictures are split into four 1-bit planes, and those above 8 bits into three 8-bit
    // colour planes.
    int planes = pic.bits == 4 ? 4 : (pic.bits > 8 ? 3 : 1);
    int bits = pic.bits == 1 || pic.bits == 4 ? 1 : 8;
    // Rounded up to an even number of bytes: 100 pixels of 1 bit need 13 and get 14.
    int bpl = ((pic.width * bits + 7) / 8 + 1) & ~1;
    std::vector<std::uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<std::uint8_t>(bits);
    // The minimum corner stays zero, so the maximum is the size less one, which ParseHeader adds
    // back.
    Put16(&out[8], pic.width - 1);
    Put16(&out[10], pic.height - 1);
    Put16(&out[12], 72);
    Put16(&out[14], 72);
    out[65] = static_cast<std::uint8_t>(planes);
    Put16(&out[66], bpl);
    Put16(&out[68], 1);
    if (pic.bits == 4)
        for (int k = 0; k < 16; ++k)
            for (int c = 0; c < 3; ++c) out[16 + 3 * k + c] = pic.table[4 * k + 2 - c];
    std::vector<std::uint8_t> line(static_cast<std::size_t>(bpl) * planes);
    std::uint8_t rgb[3];
    for (int y = 0; y < pic.height; ++y) {
        // The 1-bit and 4-bit branches OR into the line, so bits of the row before must go first;
        // this also zeroes the padding.
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* row = pic.Row(y);
        for (int x = 0; x < pic.width; ++x) {
            if (pic.bits == 8) {
                line[x] = row[x];
            } else if (pic.bits == 1) {
                // 1 is whatever colour entry 1 is; PCX takes 1 as white
                int idx = (row[x >> 3] >> (7 - (x & 7))) & 1;
                // The entry's three channels are summed, so 128, 128, 128 (384) is white and 127,
                // 127, 127 (381) is black.
                int on = pic.table[4 * idx] + pic.table[4 * idx + 1] + pic.table[4 * idx + 2] >= 384;
                line[x >> 3] |= on << (7 - (x & 7));
            } else if (pic.bits == 4) {
                int v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
                for (int c = 0; c < 4; ++c) line[c * bpl + (x >> 3)] |= ((v >> c) & 1) << (7 - (x & 7));
            } else {
                pic.Rgb(row, x, rgb);
                for (int c = 0; c < 3; ++c) line[c * bpl + x] = rgb[c];
            }
        }
        for (int c = 0; c < planes; ++c) EncodeLine(&line[c * bpl], bpl, &out);
    }
    // Marker and palette must come last, since Decode finds them by counting back from the end of
    // the file.
    if (pic.bits == 8) {
        out.push_back(0x0C);
        for (int k = 0; k < 256; ++k)
            for (int c = 0; c < 3; ++c) out.push_back(pic.table[4 * k + 2 - c]);
    }
    if (!WriteWholeFile(name, out.data(), out.size())) return 0;
    SetError(kErrNone);
    return 1;
}

// Runs the header test alone, so damaged run data or a missing palette goes unnoticed here and
// shows up in LoadPCX.
int GetPCXInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    return GetInfoWith(name, &ParseHeader, width, height, planes, bits, colors);
}

}  // namespace imageload
