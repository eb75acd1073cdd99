/*
 * Holds what the picture codecs share: the last error, the making and checking of .BMP-shaped
 * blocks, whole-file input and output, and telling file types apart. Loaders obtain a zero-filled
 * block from NewPicture and reach its table and pixels through View; savers start with View, so a
 * malformed block is refused before pixels are read. Failing helpers record an error code and
 * return false or null, while success is recorded by the codec at its end.
 */
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/asciitext.h"
#include "platform/imageload/bmpblock.h"

namespace imageload {

namespace {
// Per thread, so a load on one thread does not overwrite the error another is about to read.
thread_local int g_lastError = 0;
}

int GetLastPicLibError() { return g_lastError; }

namespace detail {

void SetError(int code) { g_lastError = code; }

// The block is the 54-byte header, the table and the padded rows: 5 × 2 at 8 bits takes 54 + 1024
// + 2 * 8 = 1094 bytes. The pixel limit comes first and bounds the arithmetic after it. The caller
// owns the block.
HGLOBAL NewPicture(int width, int height, int bits) {
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * height > kMaxPixels) {
        SetError(kErrUnsupported);
        return nullptr;
    }
    int entries = bits <= 8 ? 1 << bits : 0;
    std::size_t image = static_cast<std::size_t>(Stride(bits, width)) * height;
    std::size_t size = 54 + 4 * entries + image;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) {
        SetError(kErrMemory);
        return nullptr;
    }
    WritePictureHeader(GlobalLock(block), width, height, bits);
    GlobalUnlock(block);
    return block;
}

// Needs 54 writable bytes at p and leaves table and pixels alone, so it can also be laid over an
// adopted buffer.
void WritePictureHeader(std::uint8_t* p, int width, int height, int bits) {
    const int entries = bits <= 8 ? 1 << bits : 0;
    const std::size_t image = static_cast<std::size_t>(Stride(bits, width)) * height;
    const std::size_t size = 54 + 4 * entries + image;
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(size));
    Put32(p + 10, 54 + 4 * entries);
    Put32(p + 14, 40);
    Put32(p + 18, width);
    Put32(p + 22, height);
    Put16(p + 26, 1);
    Put16(p + 28, bits);
    Put32(p + 34, static_cast<std::uint32_t>(image));
    Put32(p + 38, 2835);  // 72 dots per inch
    Put32(p + 42, 2835);
}

// On success pic points into the block and is valid while the block's bytes stay in place; no lock
// is taken. On failure pic is left untouched.
bool View(HGLOBAL block, Picture* pic) {
    std::size_t size = GlobalSize(block);
    std::uint8_t* p = block ? block->bytes.data() : nullptr;
    if (!p || size < 54 || p[0] != 'B' || p[1] != 'M' || Get32(p + 14) != 40) {
        SetError(kErrBadPicture);
        return false;
    }
    int w = static_cast<std::int32_t>(Get32(p + 18)), h = static_cast<std::int32_t>(Get32(p + 22));
    int bits = Get16(p + 28);
    if (w <= 0 || h <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        Get32(p + 30) != 0) {
        SetError(kErrBadPicture);
        return false;
    }
    int entries = bits <= 8 ? 1 << bits : 0;
    // Summed in 64 bits from the width, height and depth; the header's own size fields are not
    // consulted. A larger block is accepted.
    std::uint64_t need = 54 + 4ull * entries + static_cast<std::uint64_t>(Stride(bits, w)) * h;
    if (need > size) {
        SetError(kErrBadPicture);
        return false;
    }
    pic->width = w;
    pic->height = h;
    pic->bits = bits;
    pic->stride = Stride(bits, w);
    pic->entries = entries;
    pic->table = entries ? p + 54 : nullptr;
    pic->pixels = p + 54 + 4 * entries;
    return true;
}

void Picture::Rgb(const std::uint8_t* row, int x, std::uint8_t* rgb) const {
    int index = 0;
    switch (bits) {
        // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0.
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
        case 8: index = row[x]; break;
        case 16: {
            // Five bits per channel, red on top. The low three bits stay 0, so 0x7FFF comes out as
            // 248, 248, 248, not 255.
            unsigned v = row[2 * x] | row[2 * x + 1] << 8;
            rgb[0] = (v >> 7) & 0xF8;
            rgb[1] = (v >> 2) & 0xF8;
            rgb[2] = (v << 3) & 0xFF;
            return;
        }
        default: {
            const std::uint8_t* q = row + x * (bits / 8);
            rgb[0] = q[2];
            rgb[1] = q[1];
            rgb[2] = q[0];
            return;
        }
    }
    rgb[0] = table[4 * index + 2];
    rgb[1] = table[4 * index + 1];
    rgb[2] = table[4 * index];
}

std::vector<std::uint8_t> RgbRows(const Picture& pic) {
    // Rows are packed without padding, so pixel x of row y starts at 3 * (y * width + x).
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pic.width) * pic.height * 3);
    std::uint8_t* o = out.data();
    for (int y = 0; y < pic.height; ++y) {
        const std::uint8_t* row = pic.Row(y);
        for (int x = 0; x < pic.width; ++x, o += 3) pic.Rgb(row, x, o);
    }
    return out;
}

bool ReadWholeFile(const char* name, std::vector<std::uint8_t>* out) {
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f) {
        SetError(kErrOpen);
        return false;
    }
    out->clear();
    std::uint8_t buf[65536];
    std::size_t n;
    bool ok = true;
    try {
        // Room for the whole file at once, not a copy at every doubling.
        struct stat st;
        // The size is a hint for reserving memory; the loop reads to the end whatever it says, so
        // pipes and growing files work too.
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxBlockSize)
            out->reserve(static_cast<std::size_t>(st.st_size));
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    } catch (const std::bad_alloc&) {
        ok = false;
        SetError(kErrMemory);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart. After a failure
    // out may hold part of the file.
    if (ok && std::ferror(f)) {
        ok = false;
        SetError(kErrOpen);
    }
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const char* name, const void* data, std::size_t size) {
    FILE* f = name ? std::fopen(name, "wb") : nullptr;
    if (!f) {
        SetError(kErrWrite);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write. Buffered bytes may fail to
    // reach the disk just here, so its result counts.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) SetError(kErrWrite);
    return ok;
}

}  // namespace detail

// The contents outrank the name: a GIF called x.bmp is a GIF. The extension decides when the file
// cannot be opened, as with a name yet to be saved, or when no signature matches; TGA is known by
// extension alone.
int FileType(const char* name) {
    if (!name) return 0;
    if (FILE* f = std::fopen(name, "rb")) {
        unsigned char m[4] = {};
        std::size_t n = std::fread(m, 1, 4, f);
        std::fclose(f);
        if (n >= 2 && m[0] == 'B' && m[1] == 'M') return kTypeBmp;
        if (n >= 4 && std::memcmp(m, "GIF8", 4) == 0) return kTypeGif;
        if (n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return kTypeJpeg;
        if (n >= 4 && ((m[0] == 'I' && m[1] == 'I' && m[2] == 42 && m[3] == 0) ||
                       (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 42)))
            return kTypeTiff;
        if (n >= 3 && m[0] == 0x0A && m[1] <= 5 && m[2] == 1) return kTypePcx;
    }
    std::string s(name);
    // A dot in a folder name is harmless: "a.b/c" yields "b/c", which matches nothing.
    auto dot = s.rfind('.');
    if (dot == std::string::npos) return 0;
    const std::string ext = platform::AsciiLower(s.substr(dot + 1));
    if (ext == "bmp" || ext == "dib") return kTypeBmp;
    if (ext == "gif") return kTypeGif;
    if (ext == "pcx") return kTypePcx;
    if (ext == "tga") return kTypeTga;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return kTypeJpeg;
    if (ext == "tif" || ext == "tiff") return kTypeTiff;
    return 0;
}

}  // namespace imageload
