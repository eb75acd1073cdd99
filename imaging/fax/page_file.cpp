/*
 * Writes and reads TIFF fax files whose pages hang on a chain of IFDs. For writing, StartPageFile
 * lays down the header, the caller appends page data through File(), and FinishPage adds the IFD
 * and enters its offset in the link before it. The setters change an IFD image in memory that
 * reaches the disk only in FinishPage. For reading, ReadPageIfd loads one IFD and AdvancePage
 * repeats it until a page can be sent or the chain ends. The writer produces little-endian files;
 * the reader takes both byte orders.
 */
#include "imaging/fax/page_file.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/littleendian.h"

namespace fax {

std::uint16_t SwapBytes(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
std::uint32_t SwapBytes(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and at
// last 0x80.
std::uint8_t ReverseBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

namespace {

using platform::Put16;
using platform::Put32;

// The IFD template: tag, type, count, value (little-endian, as written).
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
// The tags must ascend, as TIFF demands and ReadPageIfd checks. The setters address entries by
// their position counted from 1, so ImageLength, tag 257, is entry 3; inserting a row means
// renumbering those calls.
constexpr Entry kTemplate[16] = {
    {254, kLong, 1, 2},   {256, kLong, 1, 1728},   {257, kShort, 1, 0}, {258, kShort, 1, 1},
    {259, kShort, 1, 3},  {262, kShort, 1, 0},     {266, kShort, 1, 1}, {273, kLong, 1, 0},
    {277, kShort, 1, 1},  {278, kShort, 1, 0},     {279, kLong, 1, 0},  {282, kRational, 1, 0},
    {283, kRational, 1, 0}, {292, kLong, 1, 0},    {296, kShort, 1, 2}, {297, kShort, 2, 0},
};
// The two resolution values lie behind the table: 2 count bytes + 16 entries of 12 + 4 link bytes
// = 198, then 8 bytes for each value, ending at kIfdSize = 214.
constexpr int kXResAt = 198, kYResAt = 206;

// Entries count from 1 and the value sits 8 bytes into an entry, so entry 3 has its value at 2 +
// 24 + 8 = 34.
std::uint8_t* EntryValue(std::uint8_t* ifd, int entry) { return ifd + 2 + 12 * (entry - 1) + 8; }

std::array<std::uint8_t, kIfdSize> MakeTemplate() {
    std::array<std::uint8_t, kIfdSize> ifd{};
    Put16(ifd.data(), 16);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* e = ifd.data() + 2 + 12 * i;
        Put16(e, kTemplate[i].tag);
        Put16(e + 2, kTemplate[i].type);
        Put32(e + 4, kTemplate[i].count);
        if (kTemplate[i].type == kShort)
            Put16(e + 8, static_cast<std::uint16_t>(kTemplate[i].value));
        else
            Put32(e + 8, kTemplate[i].value);
    }
    // Resolutions are fractions per inch: 80300/394 is about 203.8 across, 38500/394 about 97.7
    // down.
    Put32(ifd.data() + kXResAt, 80300);
    Put32(ifd.data() + kXResAt + 4, 394);
    Put32(ifd.data() + kYResAt, kNormalYResolution);
    Put32(ifd.data() + kYResAt + 4, 394);
    return ifd;
}

}  // namespace

void PageFileWriter::SetShort(int entry, std::uint16_t v) { Put16(EntryValue(ifd_.data(), entry), v); }
void PageFileWriter::SetLong(int entry, std::uint32_t v) { Put32(EntryValue(ifd_.data(), entry), v); }
std::uint16_t PageFileWriter::ImageLength() const {
    return platform::Get16(ifd_.data() + 2 + 12 * 2 + 8);
}
void PageFileWriter::SetFine(bool fine) {
    Put32(ifd_.data() + kYResAt, fine ? kFineYResolution : kNormalYResolution);
}

bool PageFileWriter::StartPageFile(std::FILE* file) {
    file_ = file;
    // Starting a file resets the whole IFD image, so compression, T.4 options and fine mode have
    // to be set after this call. They then hold for the following pages as well.
    ifd_ = MakeTemplate();
    std::rewind(file);
    const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    std::size_t n = std::fwrite(header, 1, 8, file);
    std::fflush(file);
    SetImageLength(0);
    dataStart_ = 8;
    // Offset 4 is the header's pointer to the first IFD, still zero until FinishPage fills it in.
    linkPlace_ = 4;
    pages_ = 0;
    return n == 8;
}

int PageFileWriter::FinishPage() {
    if (!file_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file_);
    if (end < 0) return 0;
    // The strip length is whatever was added since dataStart_, so the page's data must all be
    // written, and nothing else appended, before the call.
    std::uint32_t length = static_cast<std::uint32_t>(end) - dataStart_;
    if (ImageLength() == 0 || length == 0) {
        // A page without lines leaves nothing behind, so the next page's
        // strip starts clean.
        if (length != 0 && ::ftruncate(fileno(file_), dataStart_) != 0) return 0;
        std::fseek(file_, dataStart_, SEEK_SET);
        return -1;
    }
    // TIFF wants an IFD on an even offset. dataStart_ is even, so padding the strip is enough; the
    // pad byte is counted in the strip length.
    if (length % 2) {
        if (std::fputc(0, file_) == EOF) return 0;
        ++length;
    }
    std::uint32_t ifdOffset = dataStart_ + length;
    std::uint8_t link[4];
    Put32(link, ifdOffset);
    // This hooks the new IFD into the header or the previous IFD. The file position must then go
    // back to the end, where the IFD itself belongs.
    if (std::fseek(file_, linkPlace_, SEEK_SET) != 0 || std::fwrite(link, 1, 4, file_) != 4) return 0;
    if (std::fseek(file_, 0, SEEK_END) != 0) return 0;
    // Rows per strip equals the image length because the page is a single strip.
    SetShort(10, ImageLength());
    SetLong(8, dataStart_);
    SetLong(11, length);
    SetLong(12, ifdOffset + kXResAt);
    SetLong(13, ifdOffset + kYResAt);
    // A zero link ends the chain; the next finished page overwrites it in the file.
    Put32(ifd_.data() + 2 + 16 * 12, 0);
    Put16(EntryValue(ifd_.data(), 16), static_cast<std::uint16_t>(pages_));
    Put16(EntryValue(ifd_.data(), 16) + 2, 0);
    if (std::fwrite(ifd_.data(), 1, kIfdSize, file_) != kIfdSize || std::fflush(file_) != 0) return 0;
    // Clearing the length makes a next page for which no length is set count as empty. For a first
    // page of 1001 bytes the strip is 1002, the IFD starts at 1010, its link is at 1204 and the
    // next data at 1224.
    SetImageLength(0);
    linkPlace_ = ifdOffset + 194;
    dataStart_ = ifdOffset + kIfdSize;
    ++pages_;
    return static_cast<int>(kIfdSize);
}

namespace {

struct Reader {
    std::FILE* f;
    bool big;
    bool Read(void* p, std::size_t n) { return std::fread(p, 1, n, f) == n; }
    std::uint16_t U16(const std::uint8_t* p) const {
        return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : platform::Get16(p);
    }
    std::uint32_t U32(const std::uint8_t* p) const {
        return big ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                   : platform::Get32(p);
    }
    bool Long(std::uint32_t* v) {
        std::uint8_t b[4];
        if (!Read(b, 4)) return false;
        *v = U32(b);
        return true;
    }
};

}  // namespace

// Fields are first set to the values that hold when a tag is absent. An IFD that can be read but
// not sent still returns 1, with stripOffset 0, so that the walk can go on past it.
int ReadPageIfd(std::FILE* file, PageInfo& page) {
    page.fillOrder = 1;
    page.length = 65535;
    page.stripOffset = 0;
    page.stripByteCount = 0xFFFFFFFF;
    page.coding = 0;
    page.pageNumber = 0;
    Reader r{file, page.bigEndian};
    std::uint32_t at = page.nextIfd;
    // Zero means that nothing was read yet, so the header supplies the byte order and the first
    // offset.
    if (at == 0) {
        std::uint8_t h[8];
        if (std::fseek(file, 0, SEEK_SET) != 0 || !r.Read(h, 8)) return 0;
        if (h[0] == 'I' && h[1] == 'I')
            r.big = false;
        else if (h[0] == 'M' && h[1] == 'M')
            r.big = true;
        else
            return 0;
        if (r.U16(h + 2) != 42) return 0;
        page.bigEndian = r.big;
        at = r.U32(h + 4);
    }
    std::uint8_t cnt[2];
    if (std::fseek(file, at, SEEK_SET) != 0 || !r.Read(cnt, 2)) return 0;
    page.ifdOffset = at;
    page.walked.push_back(at);
    unsigned count = r.U16(cnt);
    bool usable = true, ordered = true;
    unsigned lastTag = 0;
    std::uint16_t compression = 0, photometric = 0xFFFF;
    std::uint32_t stripOffset = 0, rows = 0xFFFFFFFF, xAt = 0, yAt = 0;
    page.width = 0;
    for (unsigned i = 0; i < count; ++i) {
        std::uint8_t e[12];
        if (!r.Read(e, 12)) return 0;
        // After a tag out of order the remaining entries are still read, because the link to the
        // next IFD follows the last one.
        if (!ordered) continue;
        unsigned tag = r.U16(e);
        if (tag <= lastTag) {
            ordered = false;
            usable = false;
            continue;
        }
        lastTag = tag;
        unsigned type = r.U16(e + 2);
        // A short fills the first two bytes of the value field. Read as a long in a big-endian
        // file, the value 1 would come out as 65536.
        std::uint32_t value = type == kShort ? r.U16(e + 8) : r.U32(e + 8);
        switch (tag) {
        case 256: page.width = static_cast<std::uint16_t>(value); break;
        case 257: page.length = static_cast<std::uint16_t>(value); break;
        case 258:
        case 277:
            if (value != 1) usable = false;
            break;
        case 259: compression = static_cast<std::uint16_t>(value); break;
        case 262: photometric = static_cast<std::uint16_t>(value); break;
        case 266: page.fillOrder = static_cast<std::uint8_t>(value); break;
        case 273: stripOffset = value; break;
        case 278: rows = value; break;
        case 279:
            page.stripByteCount = value;
            if (value == 0) usable = false;
            break;
        case 282: xAt = value; break;
        case 283: yAt = value; break;
        case 292:
            if (value & 1) page.coding |= kCoding2D;
            break;
        case 297: page.pageNumber = static_cast<std::uint16_t>(value); break;
        default: break;
        }
    }
    if (!r.Long(&page.nextIfd)) return 0;
    // Fewer rows per strip than lines means several strips, and only one can be sent.
    if (rows < page.length) usable = false;
    if (page.width != 1728 || (compression != 3 && compression != 4) || photometric != 0 || !xAt || !yAt)
        usable = false;
    // Plain assignment drops a 2D flag picked up from tag 292, which applies to T.4 only.
    if (compression == 4) page.coding = kCodingT6;
    if (usable) {
        std::uint32_t xn, xd, yn, yd;
        if (std::fseek(file, xAt, SEEK_SET) != 0 || !r.Long(&xn) || !r.Long(&xd) ||
            std::fseek(file, yAt, SEEK_SET) != 0 || !r.Long(&yn) || !r.Long(&yd))
            return 0;
        // Whole-number division is enough to tell the modes apart: 203 / 97 rounds to 2 and is
        // normal, 203 / 195 rounds to 1 and is fine.
        std::uint32_t x = xd ? xn / xd : 0, y = yd ? yn / yd : 0;
        if (x == 0 || y == 0) {
            usable = false;  // a zero resolution cannot be sent
        } else if (std::lround(double(x) / double(y)) < 2) {
            page.coding |= kCodingFine;
        }
    }
    page.stripOffset = usable ? stripOffset : 0;
    return 1;
}

namespace {
bool Walked(const PageInfo& page, std::uint32_t at) {
    for (std::uint32_t w : page.walked)
        if (w == at) return true;
    return false;
}
}  // namespace

// The first page has to be read with ReadPageIfd. Here a zero nextIfd means the end, and the loop
// condition keeps it from reaching ReadPageIfd, which would start over at the header. A failed
// read also ends the document.
void AdvancePage(std::FILE* file, PageInfo& page) {
    page.stripOffset = 0;
    while (page.nextIfd != 0) {
        if (Walked(page, page.nextIfd)) {
            page.nextIfd = 0;
            return;
        }
        if (!ReadPageIfd(file, page)) {
            page.stripOffset = 0;
            page.nextIfd = 0;
            return;
        }
        if (page.stripOffset != 0) return;
    }
}

}  // namespace fax
