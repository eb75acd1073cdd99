/*
 * Reads the format and size of a picture from its header bytes and decodes it only when both sides
 * lie between 1 and kMaxIconSide. ReadIconHeader tries one parser per format; each gives nothing
 * when the bytes are not its own. DecodeIcon relies on that result both for the size limit and for
 * choosing the decoder, and LoadIconFile does the same for a file's bytes.
 */
#include "app/features/favorites/icon_picture.h"

#include <wx/imagbmp.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>

#include "app/features/favorites/favorite_files.h"

namespace tabrelle::favorites {
namespace {

// The readers do no range check of their own, so callers test with Has first. The cast through
// unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint32_t LE16(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t LE32(const std::string& b, std::size_t at) { return LE16(b, at) | LE16(b, at + 2) << 16; }
std::uint32_t BE16(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t BE32(const std::string& b, std::size_t at) { return BE16(b, at) << 16 | BE16(b, at + 2); }

// Compares by subtraction because at + n could wrap for a large offset taken from the file. With
// 10 bytes, at 8 and n 4 the test is 4 <= 2, so false.
bool Has(const std::string& b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// A PNG's IHDR at `at`.
std::optional<IconHeader> Png(const std::string& b, std::size_t at) {
    // 24 bytes cover the signature (8), the chunk's length and type (4 each), and the width and
    // height (4 each).
    if (!Has(b, at, 24) || b.compare(at, 8, kPngSignature, 8) != 0 || b.compare(at + 12, 4, "IHDR") != 0)
        return std::nullopt;
    return IconHeader{wxBITMAP_TYPE_PNG, BE32(b, at + 16), BE32(b, at + 20)};
}

// A device-independent bitmap header at `at` (a .bmp file's after its 14 bytes).
std::optional<IconHeader> Dib(const std::string& b, std::size_t at, bool inIcon) {
    if (!Has(b, at, 4)) return std::nullopt;
    const std::uint32_t size = LE32(b, at);
    std::int64_t w = 0, h = 0;
    // The 12-byte header stores its sides as unsigned 16-bit values; headers from 40 bytes up
    // store signed 32-bit ones.
    if (size == 12) {
        if (!Has(b, at, 12)) return std::nullopt;
        w = LE16(b, at + 4);
        h = LE16(b, at + 6);
    } else if (size >= 40) {
        if (!Has(b, at, 16)) return std::nullopt;
        w = static_cast<std::int32_t>(LE32(b, at + 4));
        h = static_cast<std::int32_t>(LE32(b, at + 8));
    } else {
        return std::nullopt;
    }
    // The sides are held in 64 bits, so negating even the smallest 32-bit value cannot overflow.
    if (w < 0) w = -w;
    if (h < 0) h = -h;  // top-down rows
    // A 32 x 32 picture in an icon declares a height of 64, which becomes 32 here.
    if (inIcon) h /= 2;  // the colour rows and the mask rows
    if (w > 0xFFFFFFFFll || h > 0xFFFFFFFFll) return std::nullopt;
    return IconHeader{wxBITMAP_TYPE_BMP, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::optional<IconHeader> Ico(const std::string& b) {
    if (!Has(b, 0, 6) || LE16(b, 0) != 0 || LE16(b, 2) != 1) return std::nullopt;
    const std::uint32_t count = LE16(b, 4);
    if (count == 0 || !Has(b, 6, std::size_t{count} * 16)) return std::nullopt;
    IconHeader largest{wxBITMAP_TYPE_ICO, 0, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + std::size_t{i} * 16;
        // The offset comes straight from the file and may point anywhere; Png and Dib check it
        // with Has before reading.
        const std::uint32_t offset = LE32(b, entry + 12);
        // Each picture inside is read for its own size: the directory's bytes may say otherwise.
        std::optional<IconHeader> inner = Png(b, offset);
        if (!inner) inner = Dib(b, offset, true);
        if (!inner) return std::nullopt;
        // A side is one byte in the directory, so 256 is written as 0.
        const std::uint32_t listedW = static_cast<unsigned char>(b[entry]) ? static_cast<unsigned char>(b[entry]) : 256;
        const std::uint32_t listedH =
            static_cast<unsigned char>(b[entry + 1]) ? static_cast<unsigned char>(b[entry + 1]) : 256;
        // Keeps the larger of the listed and the real size, so neither can hide a side beyond the
        // limit.
        largest.width = std::max({largest.width, inner->width, listedW});
        largest.height = std::max({largest.height, inner->height, listedH});
    }
    return largest;
}

// Skips a GIF's data sub-blocks from `at`; false when they run past the end.
bool SkipSubBlocks(const std::string& b, std::size_t& at) {
    // Each block is a length byte and that many data bytes, and a length of 0 ends the chain. For
    // 02 AA BB 00, at moves from 0 to 3 to 4. It may jump past the end, which Has catches on the
    // next round.
    for (;;) {
        if (!Has(b, at, 1)) return false;
        const std::size_t n = static_cast<unsigned char>(b[at]);
        at += 1 + n;
        if (n == 0) return true;
    }
}

// The logical screen and every frame: each frame gets picture memory of its own.
std::optional<IconHeader> Gif(const std::string& b) {
    if (!Has(b, 0, 13) || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) return std::nullopt;
    IconHeader h{wxBITMAP_TYPE_GIF, LE16(b, 6), LE16(b, 8)};
    const auto flags = static_cast<unsigned char>(b[10]);
    std::size_t at = 13;
    // The low three bits give the colour table's size: for flags 0x87 it is 3 * 256 = 768 bytes,
    // so at becomes 781.
    if (flags & 0x80) at += 3u * (1u << ((flags & 7) + 1));
    for (;;) {
        if (!Has(b, at, 1)) return h;  // cut short: the decoder stops there too
        const auto kind = static_cast<unsigned char>(b[at]);
        if (kind == 0x3B) return h;
        if (kind == 0x21) {
            at += 2;
            if (!SkipSubBlocks(b, at)) return h;
        } else if (kind == 0x2C) {
            if (!Has(b, at, 10)) return h;
            // A frame may reach beyond the logical screen: one at left 200 with width 100 needs
            // 300, whatever the screen says.
            h.width = std::max(h.width, LE16(b, at + 1) + LE16(b, at + 5));
            h.height = std::max(h.height, LE16(b, at + 3) + LE16(b, at + 7));
            const auto local = static_cast<unsigned char>(b[at + 9]);
            at += 10;
            if (local & 0x80) at += 3u * (1u << ((local & 7) + 1));
            at += 1;  // the code size
            if (!SkipSubBlocks(b, at)) return h;
        } else {
            return std::nullopt;
        }
    }
}

std::optional<IconHeader> Jpeg(const std::string& b) {
    if (!Has(b, 0, 3) || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (Has(b, at, 4)) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Markers C0 to CF start a frame, except C4, C8 and CC, which have other uses. The height
        // is stored before the width.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!Has(b, at, 9)) return std::nullopt;
            return IconHeader{wxBITMAP_TYPE_JPEG, BE16(b, at + 7), BE16(b, at + 5)};
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
        // The length counts its own two bytes but not the marker's two. Even a length of 0 moves
        // at forward, so the loop ends.
        at += 2 + BE16(b, at + 2);
    }
    return std::nullopt;
}

}  // namespace

std::optional<IconHeader> ReadIconHeader(const std::string& bytes) {
    if (auto h = Png(bytes, 0)) return h;
    if (auto h = Gif(bytes)) return h;
    if (auto h = Jpeg(bytes)) return h;
    if (Has(bytes, 0, 14) && bytes.compare(0, 2, "BM") == 0) return Dib(bytes, 14, false);
    return Ico(bytes);
}

IconLoad DecodeIcon(const std::string& bytes, wxImage& image) {
    const std::optional<IconHeader> h = ReadIconHeader(bytes);
    if (!h || h->width == 0 || h->height == 0 || h->width > kMaxIconSide || h->height > kMaxIconSide)
        return IconLoad::Refused;
    wxLogNull quiet;
    // wxImage takes ownership of the added handler. The full set is registered only when the
    // wanted format has none yet.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    if (!wxImage::FindHandler(h->type)) wxInitAllImageHandlers();
    wxMemoryInputStream in(bytes.data(), bytes.size());
    // Naming the type holds wxImage to the format whose header was checked, instead of letting it
    // detect one.
    if (!image.LoadFile(in, h->type) || !image.IsOk()) return IconLoad::Refused;
    return IconLoad::Loaded;
}

IconLoad LoadIconFile(const std::string& path, wxImage& image) {
    std::string bytes;
    if (!ReadSmallRegularFile(path, bytes)) return IconLoad::Unreadable;
    return DecodeIcon(bytes, image);
}

}  // namespace tabrelle::favorites
