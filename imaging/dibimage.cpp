/*
 * Keeps one picture as a single BMP block in memory (54 bytes of headers, a colour table up to 8
 * bits, then rows stored bottom up) and loads, creates, captures, draws, blends and saves it. The
 * ways in store a block in block_, after which ReadHeader copies size and depth into fields and
 * BuildPalette derives the palette; the pixel code trusts those fields, so they must match the
 * block. Drawing converts the block to a wxImage first. Failures return false, in most cases with
 * a code in lastError_.
 */
#include "imaging/dibimage.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/palette.h>
#include <wx/app.h>
#include <wx/window.h>

#include <gdk/gdk.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imaging/dibimage_internal.h"
#include "platform/imageload/bmpblock.h"
#include "platform/imageload/imageload.h"

using namespace dib;
namespace il = imageload;

namespace {

long g_nameCounter = 1;  // "UNNAMED<n>.BMP"
// Zero means no override, so ScreenBits asks the display.
int g_screenDepthForTests = 0;

std::string NextName() { return "UNNAMED" + std::to_string(g_nameCounter++) + ".BMP"; }

int ScreenBits() {
    if (g_screenDepthForTests) return g_screenDepthForTests;
    // The display depth can only be asked for in a GUI program; without one, 24 bits are assumed
    // and no palette is needed for deep pictures.
    if (wxTheApp && wxTheApp->IsGUI()) return wxDisplayDepth();
    return 24;
}

// The pixels of an area of a device context: a bitmap's, or a window's as
// shown. An area outside the context gives an invalid image.
wxImage ReadArea(wxDC* dc, const wxRect& r) {
    // a memory DC answers its bitmap; every other kind answers none
    const wxBitmap& bmp = dc->GetImpl()->GetSelectedBitmap();
    // GetSubBitmap needs an area wholly inside the bitmap, so anything reaching over the edge is
    // refused here and callers clip first.
    if (bmp.IsOk()) {
        if (wxRect(0, 0, bmp.GetWidth(), bmp.GetHeight()).Contains(r)) return bmp.GetSubBitmap(r).ConvertToImage();
        return wxImage();
    }
    wxWindow* win = dc->GetWindow();
    GdkWindow* gdkWin = win ? win->GTKGetDrawingWindow() : nullptr;
    if (!gdkWin) return wxImage();
    GdkPixbuf* pix = gdk_pixbuf_get_from_window(gdkWin, r.x, r.y, r.width, r.height);
    if (!pix) return wxImage();
    wxImage img(r.width, r.height, false);
    // Pixbuf rows can be padded and pixels can carry a fourth alpha byte, so the source is stepped
    // by its own stride and channel count while three bytes per pixel are kept.
    int stride = gdk_pixbuf_get_rowstride(pix), channels = gdk_pixbuf_get_n_channels(pix);
    const guchar* src = gdk_pixbuf_get_pixels(pix);
    unsigned char* d = img.GetData();
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x, d += 3) std::memcpy(d, src + y * stride + x * channels, 3);
    // The pixbuf belongs to this function; the image already has its own copy of the bytes.
    g_object_unref(pix);
    return img;
}

}  // namespace

void DibImage::SetScreenDepthForTests(int bits) { g_screenDepthForTests = bits; }
void DibImage::ResetNameCounterForTests(long next) { g_nameCounter = next; }

DibImage::DibImage() { Reset(); }

DibImage::DibImage(const std::string& fileName, wxDC* dc, int x, int y) {
    Reset();
    // A failed load skips the drawing and leaves its code in lastError_, as a constructor has no
    // result to return.
    if (Load(fileName) && dc) Draw(dc, x, y);
}

DibImage::~DibImage() { Reset(); }

// Serves the constructors, the destructor and each way of making a new picture. It frees block_
// first, so block_ must be null or own a block even when a constructor calls this.
void DibImage::Reset() {
    block_ = il::GlobalFree(block_);
    mask_.clear();
    // Draw uses a mask only in mode 3, so masks take effect unless the mode is changed.
    maskMode_ = 3;
    lastError_ = 0;
    screenPlanes_ = 1;
    screenBits_ = 24;
    colorTableBytes_ = 0;
    FreeCaches();
    gifIndex_ = -1;
    transparentColor_ = 0;
    drawX_ = drawY_ = 0;
    quality_ = 50;
    tiffOption_ = 1;
    fileType_ = 0;
    name_.clear();
    rop_ = 0xCC0020;
    width_ = height_ = planes_ = bits_ = colors_ = 0;
    reduction_ = 1;
    gdiPalette_.clear();
    reducedPalette_.clear();
}

// Empties the picture, keeping the settings that outlive it.
static void EmptyPicture(il::HGLOBAL& block, std::vector<std::uint8_t>& mask, std::vector<RGBQUAD>& reduced,
                         std::string& name, std::vector<RGBQUAD>& palette) {
    block = il::GlobalFree(block);
    mask.clear();
    reduced.clear();
    name.clear();
    palette.clear();
}

void DibImage::FreeCaches() {
    cacheKnown_.reset();
    cacheIndex_.reset();
}

// Bytes per stored row, rounded up to a multiple of four as BMP rows require. A 1-bit row 10
// pixels wide needs 2 bytes and takes 4; a 24-bit row 5 pixels wide needs 15 and takes 16. The sum
// is done in 64 bits so that the multiplication cannot overflow.
int DibImage::RowStride(int bits, int width) {
    long long bytes;
    switch (bits) {
        case 1: bytes = (width + 7) / 8; break;
        case 4: bytes = (width + 1) / 2; break;
        case 8: bytes = width; break;
        case 16: bytes = 2LL * width; break;
        case 24: bytes = 3LL * width; break;
        default: bytes = 4LL * width; break;
    }
    return static_cast<int>((bytes + 3) & ~3LL);
}

const std::uint8_t* DibImage::BlockBytes() const { return block_ ? block_->bytes.data() : nullptr; }
std::size_t DibImage::BlockSize() const { return il::GlobalSize(block_); }

// Finds the rows by counting table entries, not by the offset stored in the header, so the colour
// table must have its full length. The pointer leads into the block and is stale once the block is
// replaced.
std::uint8_t* DibImage::PixelBits() {
    if (!block_) return nullptr;
    return block_->bytes.data() + 54 + 4 * TableEntries();
}

// Null above 8 bits, where pixels hold colours themselves; code that passes the result on must use
// it only for indexed depths.
RGBQUAD* DibImage::ColorTable() {
    if (!block_ || bits_ > 8) return nullptr;
    return reinterpret_cast<RGBQUAD*>(block_->bytes.data() + 54);
}

// The size and depth fields are copies of the block's header, so this has to run after block_
// changes and before any pixel is addressed. Without a block the fields keep their old values.
void DibImage::ReadHeader() {
    const std::uint8_t* p = BlockBytes();
    if (!p) return;
    width_ = static_cast<std::int32_t>(Get32(p + kWidth));
    height_ = static_cast<std::int32_t>(Get32(p + kHeight));
    planes_ = Get16(p + kPlanes);
    bits_ = Get16(p + kBits);
    colors_ = imageload::detail::ColourCount(bits_, planes_);
}

// Takes ownership of the new block and frees the old one first, so the current block must not be
// passed in. The palette is not rebuilt here.
void DibImage::ReplaceBlock(il::HGLOBAL block) {
    il::GlobalFree(block_);
    block_ = block;
    ReadHeader();
}

// The block is asked for zeroed: WriteHeaders leaves some header fields unwritten, and FromDC
// counts on untouched pixels being black. On success the caller owns the block until it is stored
// in block_.
bool DibImage::NewBlock(std::size_t size, il::HGLOBAL* out) {
    *out = il::GlobalAlloc(il::GHND, size);
    if (!*out) lastError_ = kErrAlloc;
    return *out != nullptr;
}

void DibImage::WriteHeaders(std::uint8_t* p, std::size_t fileSize, int width, int height, int planes, int bits,
                            int tableEntries, std::size_t imageSize) {
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + kFileSize, static_cast<std::uint32_t>(fileSize));
    // The pixels follow the two headers (14 + 40 bytes) and four bytes per table entry: 54 without
    // a table, 54 + 4 * 256 = 1078 with 256 colours.
    Put32(p + kPixelOffset, 54 + 4 * tableEntries);
    Put32(p + 14, 40);
    Put32(p + kWidth, width);
    Put32(p + kHeight, height);
    Put16(p + kPlanes, planes);
    Put16(p + kBits, bits);
    Put32(p + kImageSize, static_cast<std::uint32_t>(imageSize));
}

// The block of a picture must be whole for the operations to trust it:
// a block from outside that is shorter than its header says is refused.
static bool BlockIsWhole(il::HGLOBAL block) {
    std::size_t size = il::GlobalSize(block);
    // The header fields read below lie within these 54 bytes, so the size has to be checked before
    // they are touched.
    if (size < 54) return false;
    const std::uint8_t* p = block->bytes.data();
    int w = static_cast<std::int32_t>(Get32(p + kWidth)), h = static_cast<std::int32_t>(Get32(p + kHeight));
    int bits = Get16(p + kBits);
    if (p[0] != 'B' || p[1] != 'M' || w <= 0 || h <= 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    // Headers, full colour table and all rows, summed in 64 bits. An 8-bit picture of 10 by 10
    // needs 54 + 1024 + 12 * 10 = 1198 bytes. A longer block is accepted, a shorter one is not.
    std::uint64_t need = 54 + (bits <= 8 ? 4ull << bits : 0) +
                         static_cast<std::uint64_t>(DibImage::RowStride(bits, w)) * static_cast<std::uint64_t>(h);
    return need <= size;
}

// Owns the block from the call on: a refused one is freed here, so the caller must not use or free
// it afterwards. The old picture is gone in either case.
bool DibImage::FromBlock(il::HGLOBAL block) {
    Reset();
    if (!BlockIsWhole(block)) {
        il::GlobalFree(block);
        lastError_ = kErrNoPicture;
        return false;
    }
    block_ = block;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    char name[16];
    // The low seven bits give 0 to 127, so the name has three digits, such as BITMAP005, and fits
    // the buffer. Names can repeat.
    std::snprintf(name, sizeof name, "BITMAP%03ld", static_cast<long>(ms & 0x7F));
    name_ = name;
    ReadHeader();
    BuildPalette();
    return true;
}

bool DibImage::CreateBlank(int width, int height, int planes, int bits, COLORREF color) {
    Reset();
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        lastError_ = kErrNoPicture;
        return false;
    }
    long long row;
    switch (bits) {
        case 32: row = 4LL * width; break;
        case 24: row = 3LL * width; break;
        case 16: row = 2LL * width; break;
        case 1: row = planes == 1 ? (width + 7) / 8 : planes == 4 ? 4LL * ((width + 7) / 8) : width; break;
        default: row = width; break;
    }
    row = (row + 3) & ~3LL;
    // One table entry for each value an index can take: 2, 16 or 256, and none above 8 bits.
    int entries = bits <= 8 ? 1 << bits : 0;
    std::size_t image = static_cast<std::size_t>(row) * height;
    std::size_t size = 54 + 4 * entries + image;
    il::HGLOBAL block;
    if (!NewBlock(size, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    WriteHeaders(p, size, width, height, planes, bits, entries, image);
    std::vector<RGBQUAD> table = DefaultPalette(entries);
    if (entries) std::memcpy(p + 54, table.data(), 4 * entries);
    std::uint8_t* px = p + 54 + 4 * entries;
    // WriteRgb addresses rows by width_, height_ and bits_, so the block must be in place and its
    // header read before the fill below.
    block_ = block;
    ReadHeader();
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    if (bits == 1) {
        std::memset(px, 0xFF, image);
    } else if (bits == 8) {
        std::memset(px, NearestColor(r, g, b, table.data(), 256), image);
    } else if (bits >= 16) {
        // One row, copied to the others.
        for (int x = 0; x < width; ++x) WriteRgb(px, nullptr, x, height - 1, r, g, b);
        // The row written above is the picture's bottom line, which is stored first and so starts
        // at px; the copies begin with the second stored row.
        const std::size_t rowBytes = static_cast<std::size_t>(row);
        for (int y = 1; y < height; ++y) std::memcpy(px + static_cast<std::size_t>(y) * rowBytes, px, rowBytes);
    }
    il::GlobalUnlock(block);
    name_ = NextName();
    BuildPalette();
    return true;
}

bool DibImage::FromDC(wxDC* dc, int x, int y, int width, int height) {
    Reset();
    if (!dc || !dc->IsOk() || width <= 0 || height <= 0) {
        lastError_ = kErrNoPicture;
        return false;
    }
    // The part of the area the device context holds; the rest stays black.
    wxSize full = dc->GetSize();
    wxRect area(x, y, width, height);
    // On a variable rectangle Intersect also changes area itself, so the code below goes by x, y,
    // width and height instead.
    wxRect inside = area.Intersect(wxRect(0, 0, full.x, full.y));
    wxImage img;
    if (!inside.IsEmpty()) img = ReadArea(dc, inside);
    int stride = RowStride(24, width);
    std::size_t image = static_cast<std::size_t>(stride) * height;
    il::HGLOBAL block;
    if (!NewBlock(54 + image, &block)) return false;
    std::uint8_t* p = il::GlobalLock(block);
    WriteHeaders(p, 54 + image, width, height, 1, 24, 0, image);
    // If nothing could be read, the picture keeps its full size in black and the call still
    // succeeds.
    if (img.IsOk()) {
        const unsigned char* rgb = img.GetData();
        // Where the captured part starts within the picture. With x = -5 the part begins at 0 in
        // the context, so ox is 5 and the first five columns stay black.
        int ox = inside.x - x, oy = inside.y - y;
        for (int yy = 0; yy < img.GetHeight(); ++yy) {
            std::uint8_t* row = p + 54 + static_cast<std::size_t>(height - 1 - (oy + yy)) * stride;
            for (int xx = 0; xx < img.GetWidth(); ++xx) {
                const unsigned char* s = rgb + 3 * (static_cast<std::size_t>(yy) * img.GetWidth() + xx);
                std::uint8_t* d = row + 3 * (ox + xx);
                // The image has red first, the block blue first.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }
    il::GlobalUnlock(block);
    block_ = block;
    ReadHeader();
    BuildPalette();
    name_ = NextName();
    return true;
}

// Compares the end of the name without regard to case, so "photo.Tif" gives 6. The four-letter
// forms need their own entries, because ".JPEG" does not end in ".JPG". Zero means no known
// extension.
int DibImage::ExtensionType(const std::string& name) {
    auto ends = [&](const char* ext) {
        std::size_t n = std::strlen(ext);
        if (name.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
        return true;
    };
    static const struct { const char* ext; int type; } kTypes[] = {
        {".BMP", 1}, {".GIF", 2}, {".PCX", 3}, {".TGA", 4}, {".JPG", 5}, {".TIF", 6}, {".JPEG", 5}, {".TIFF", 6},
    };
    for (const auto& t : kTypes)
        if (ends(t.ext)) return t.type;
    return 0;
}

bool DibImage::Load(const std::string& name) {
    int type = il::FileType(name.c_str());
    fileType_ = type;
    // An unknown type leaves the old picture in place; only fileType_ and lastError_ change.
    if (type == 0) {
        lastError_ = kErrFileType;
        return false;
    }
    // From here the old picture is given up, so a failed load leaves an empty object that carries
    // the new name.
    EmptyPicture(block_, mask_, reducedPalette_, name_, gdiPalette_);
    FreeCaches();
    width_ = height_ = planes_ = bits_ = colors_ = 0;
    // Stays -1 for formats without a transparent index; LoadGIF may fill it in.
    gifIndex_ = -1;
    name_ = name;
    il::HGLOBAL block = nullptr;
    const char* n = name.c_str();
    switch (type) {
        case il::kTypeBmp: block = il::LoadBMP(n); break;
        case il::kTypeGif: block = il::LoadGIF(n, &gifIndex_); break;
        case il::kTypePcx: block = il::LoadPCX(n); break;
        case il::kTypeTga: block = il::LoadTGA(n); break;
        case il::kTypeJpeg: block = il::LoadJPG(n); break;
        case il::kTypeTiff: block = il::LoadTIF(n); break;
    }
    if (!block) {
        lastError_ = il::GetLastPicLibError();
        return false;
    }
    block_ = block;
    ReadHeader();
    BuildPalette();
    // BuildPalette sets transparentColor_ from the GIF's table entry, so the mask can only be made
    // after it.
    if (gifIndex_ >= 0) CreateMask(transparentColor_);
    return true;
}

// Accepts BMP data only, by its first two bytes. Without that signature the old picture stays;
// with it, the old picture is dropped and the caller's vector is moved from, even if decoding then
// fails.
bool DibImage::LoadBytes(std::vector<std::uint8_t>&& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        fileType_ = 0;
        lastError_ = kErrFileType;
        return false;
    }
    fileType_ = il::kTypeBmp;
    EmptyPicture(block_, mask_, reducedPalette_, name_, gdiPalette_);
    FreeCaches();
    width_ = height_ = planes_ = bits_ = colors_ = 0;
    gifIndex_ = -1;
    il::HGLOBAL block = il::LoadBMPFromBytes(std::move(bytes));
    if (!block) {
        lastError_ = il::GetLastPicLibError();
        return false;
    }
    block_ = block;
    name_ = NextName();
    ReadHeader();
    BuildPalette();
    return true;
}

// Asks the reader for the file's type and leaves the current picture alone. Of this object's state
// only lastError_ can change here, for an unknown type.
int DibImage::GetFileInfo(const std::string& name, int* width, int* height, int* planes, int* bits, int* colors) {
    const char* n = name.c_str();
    switch (il::FileType(n)) {
        case il::kTypeBmp: return il::GetBMPInfo(n, width, height, planes, bits, colors);
        case il::kTypeGif: return il::GetGIFInfo(n, width, height, planes, bits, colors);
        case il::kTypePcx: return il::GetPCXInfo(n, width, height, planes, bits, colors);
        case il::kTypeTga: return il::GetTGAInfo(n, width, height, planes, bits, colors);
        case il::kTypeJpeg: return il::GetJPGInfo(n, width, height, planes, bits, colors);
        case il::kTypeTiff: return il::GetTIFInfo(n, width, height, planes, bits, colors);
        default: lastError_ = kErrFileType; return 0;
    }
}

bool DibImage::SaveAs(const std::string& name, int type) {
    if (type == -1) type = ExtensionType(name);
    if (type < 1 || type > 6) {
        // nothing is written: say so rather than leave an old success standing
        lastError_ = kErrFileType;
        return false;
    }
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    // Type and name are taken over before the file is written, so they stay changed when writing
    // fails.
    fileType_ = type;
    std::string copy = name;
    name_ = copy;
    const char* n = copy.c_str();
    int ok = 0;
    switch (type) {
        case il::kTypeBmp: ok = il::SaveBMP(n, block_); break;
        case il::kTypeGif: ok = il::SaveGIF(n, block_, gifIndex_); break;
        case il::kTypePcx: ok = il::SavePCX(n, block_); break;
        case il::kTypeTga: ok = il::SaveTGA(n, block_); break;
        case il::kTypeJpeg: ok = il::SaveJPG(n, block_, quality_); break;
        case il::kTypeTiff: ok = il::SaveTIF(n, block_, tiffOption_); break;
    }
    lastError_ = ok ? kOk : il::GetLastPicLibError();
    return ok != 0;
}

bool DibImage::Save() {
    if (name_.empty()) return false;
    // SaveAs assigns name_ while its argument is in use, so it gets a copy. A picture from
    // CreateBlank, FromDC or FromBlock that has not been saved has type 0, which SaveAs refuses.
    std::string copy = name_;
    return SaveAs(copy, fileType_);
}

// Turns two corners in any order into an inclusive area within the picture, with -1 standing for
// the picture's edge. At 100 by 50, (80, 10, 20, 300) becomes (20, 10, 80, 49). Either result
// pointer may be null.
void DibImage::NormalizeArea(int& x1, int& y1, int& x2, int& y2, bool* whole, bool* atMostHalf) const {
    if (x1 == -1) x1 = 0;
    if (y1 == -1) y1 = 0;
    if (x2 == -1) x2 = width_ - 1;
    if (y2 == -1) y2 = height_ - 1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The outer max comes last so that an empty picture, with a limit of 0, gives 0 and not -1.
    auto clamp = [](int& v, int limit) { v = std::max(0, std::min(v, limit - 1)); };
    clamp(x1, width_);
    clamp(x2, width_);
    clamp(y1, height_);
    clamp(y2, height_);
    bool all = x1 <= 0 && y1 <= 0 && x2 >= width_ - 1 && y2 >= height_ - 1;
    if (whole) *whole = all;
    if (atMostHalf) {
        *atMostHalf = false;
        if (!all) {
            // Both corners count, hence the + 1. The area 20 to 80 by 10 to 49 has 61 * 40 = 2440
            // pixels, at most half of 100 * 50, so the answer is true.
            unsigned long long area = static_cast<unsigned long long>(x2 - x1 + 1) * static_cast<unsigned>(y2 - y1 + 1);
            *atMostHalf = area <= static_cast<unsigned long long>(static_cast<unsigned>(width_) * static_cast<unsigned>(height_)) / 2;
        }
    }
}

// Must follow ReadHeader, since it goes by bits_ and colors_. It asks for the screen depth each
// time, so the palette fits the display as it is at the call.
bool DibImage::BuildPalette() {
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    screenPlanes_ = 1;
    screenBits_ = ScreenBits();
    gdiPalette_.clear();
    colorTableBytes_ = 0;
    if (bits_ > 8) {
        // Deep pictures on such screens need no palette: gdiPalette_ stays empty, lastError_ is
        // left as it was and the call succeeds.
        if (screenBits_ > 15) return true;
        colors_ = 256;
        colorTableBytes_ = 1024;
        gdiPalette_ = MedianCutPalette(256, PixelBits(), bits_, width_, height_);
    } else {
        colorTableBytes_ = 4 * colors_;
        const RGBQUAD* table = ColorTable();
        // The index comes from the file, so it is checked against the table's length before use.
        // An index outside it leaves transparentColor_ unchanged.
        if (gifIndex_ >= 0 && gifIndex_ < TableEntries()) {
            const RGBQUAD& e = table[gifIndex_];
            transparentColor_ = RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
        }
        gdiPalette_.assign(table, table + TableEntries());
    }
    if (gdiPalette_.empty()) {
        lastError_ = kErrPalette;
        return false;
    }
    lastError_ = kOk;
    return true;
}

// Checks no bounds: x and y must lie in the picture, and table must be given for depths up to 8.
// BlitFrom passes the pointers in so that they are fetched once per copy.
COLORREF DibImage::ReadRgb(const std::uint8_t* pixels, const RGBQUAD* table, int x, int y) const {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(height_ - 1 - y) * RowStride(bits_, width_);
    int index;
    switch (bits_) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        // Two pixels share a byte, the even one in the high half: x = 5 is the low half of byte 2.
        case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
        case 8: index = row[x]; break;
        case 16: {
            int r, g, b;
            Expand555(Get16(row + 2 * x), &r, &g, &b);
            return RGB(r, g, b);
        }
        default: {
            // Serves 24 and 32 bits alike; a fourth byte is ignored.
            const std::uint8_t* q = row + x * (bits_ / 8);
            return RGB(q[2], q[1], q[0]);
        }
    }
    const RGBQUAD& e = table[index];
    return RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
}

// Stores a colour at 8 bits and above; at 1 and 4 bits it does nothing. The 8-bit case searches
// 256 entries for the nearest colour, so table must hold that many. As in ReadRgb, the caller
// keeps x and y in range.
void DibImage::WriteRgb(std::uint8_t* pixels, const RGBQUAD* table, int x, int y, int r, int g, int b) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(height_ - 1 - y) * RowStride(bits_, width_);
    switch (bits_) {
        case 8: row[x] = static_cast<std::uint8_t>(NearestColor(r, g, b, table, 256)); break;
        case 16: Put16(row + 2 * x, Pack555(r, g, b)); break;
        case 24:
        case 32: {
            std::uint8_t* q = row + x * (bits_ / 8);
            q[0] = static_cast<std::uint8_t>(b);
            q[1] = static_cast<std::uint8_t>(g);
            q[2] = static_cast<std::uint8_t>(r);
            if (bits_ == 32) q[3] = 0;
            break;
        }
        default: break;
    }
}

COLORREF DibImage::GetPixel(int x, int y) const {
    // No colour made by RGB has its top byte set, so this value cannot be mistaken for a pixel.
    if (!block_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
    auto* self = const_cast<DibImage*>(this);
    return ReadRgb(self->PixelBits(), self->ColorTable(), x, y);
}

// The picture as a wx image of its own size (red, green, blue).
static wxImage ToImage(const DibImage& pic) {
    wxImage img(pic.Width(), pic.Height(), false);
    unsigned char* d = img.GetData();
    // A direct copy for the common deep formats, sparing GetPixel's checks and row arithmetic for
    // each pixel.
    if (pic.Bits() == 24 || pic.Bits() == 32) {
        // True colour: blue, green, red bytes, rows stored bottom up.
        const std::size_t bytes = static_cast<std::size_t>(pic.Bits() / 8);
        const std::size_t stride = static_cast<std::size_t>(DibImage::RowStride(pic.Bits(), pic.Width()));
        const std::uint8_t* px = const_cast<DibImage&>(pic).PixelBits();
        for (int y = 0; y < pic.Height(); ++y) {
            const std::uint8_t* q = px + static_cast<std::size_t>(pic.Height() - 1 - y) * stride;
            for (int x = 0; x < pic.Width(); ++x, d += 3, q += bytes) {
                d[0] = q[2];
                d[1] = q[1];
                d[2] = q[0];
            }
        }
        return img;
    }
    // GetPixel looks up indexed pixels and expands 16-bit ones; the loops stay inside the picture.
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x, d += 3) {
            COLORREF c = pic.GetPixel(x, y);
            d[0] = static_cast<unsigned char>(GetRValue(c));
            d[1] = static_cast<unsigned char>(GetGValue(c));
            d[2] = static_cast<unsigned char>(GetBValue(c));
        }
    return img;
}

bool DibImage::Draw(wxDC* dc, int x, int y, int width, int height) {
    // The position is remembered even if the drawing then fails, and kKeepPosition reuses it for
    // either axis alone.
    if (x != kKeepPosition) drawX_ = x;
    if (y != kKeepPosition) drawY_ = y;
    if (width == -1) width = width_;
    if (height == -1) height = height_;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    // a stretch to more pixels than any screen holds is not drawn
    if (!dc || !dc->IsOk() || width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 26)) {
        lastError_ = kErrScanLines;
        return false;
    }
    wxImage img = ToImage(*this);
    if (width != width_ || height != height_) img.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);
    if (!mask_.empty() && maskMode_ == 3) {
        // AND the mask into the destination, then OR the picture over it.
        // The mask keeps the size it was made at (crops, scales and turns
        // leave it alone), so it is read by its own header and stretched.
        const int maskW = static_cast<int>(Get32(mask_.data() + 4)), maskH = static_cast<int>(Get32(mask_.data() + 8));
        wxImage maskImg(maskW, maskH, false);
        int stride = (((maskW + 7) / 8) + 3) & ~3;
        unsigned char* m = maskImg.GetData();
        for (int yy = 0; yy < maskH; ++yy) {
            const std::uint8_t* row = mask_.data() + 48 + static_cast<std::size_t>(maskH - 1 - yy) * stride;
            // A set bit becomes white and keeps the destination, a clear bit becomes black and
            // blocks it out.
            for (int xx = 0; xx < maskW; ++xx, m += 3) m[0] = m[1] = m[2] = (row[xx >> 3] >> (7 - (xx & 7))) & 1 ? 255 : 0;
        }
        if (width != maskW || height != maskH) maskImg.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);
        wxRect area(drawX_, drawY_, width, height);
        // Only the part inside the context can be read back; the rest of dest stays black.
        wxRect inside = area.Intersect(wxRect(wxPoint(0, 0), dc->GetSize()));
        wxImage dest(width, height, true);
        if (!inside.IsEmpty()) {
            wxImage under = ReadArea(dc, inside);
            if (under.IsOk()) dest.Paste(under, inside.x - drawX_, inside.y - drawY_);
        }
        unsigned char* dd = dest.GetData();
        const unsigned char* pm = maskImg.GetData();
        const unsigned char* pp = img.GetData();
        // Where the mask is 255 and the picture 0, a destination value of 200 stays 200; where the
        // mask is 0, a picture value of 90 replaces it. Under a white mask only black picture
        // pixels leave the destination unaltered.
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height * 3; ++i) dd[i] = (dd[i] & pm[i]) | pp[i];
        img = dest;
    }
    dc->DrawBitmap(wxBitmap(img), drawX_, drawY_, false);
    lastError_ = kOk;
    return true;
}

bool DibImage::SetPalette(wxDC* dc) {
    // Colours are shown directly here, so having no palette counts as success.
    if (bits_ > 8 && screenBits_ > 8) return true;
    if (!block_) {
        lastError_ = kErrNoPicture;
        return false;
    }
    if (gdiPalette_.empty()) return false;
    if (dc && dc->IsOk()) {
        std::vector<unsigned char> r, g, b;
        for (const RGBQUAD& e : gdiPalette_) r.push_back(e.rgbRed), g.push_back(e.rgbGreen), b.push_back(e.rgbBlue);
        wxPalette pal(static_cast<int>(gdiPalette_.size()), r.data(), g.data(), b.data());
        dc->SetPalette(pal);
    }
    lastError_ = kOk;
    return true;
}

// Copies part of src onto this picture, clipped to both. What k means depends on the mode: a key
// colour when masked, the destination's percentage when blended, a strength when shadowed. Both
// pictures need at least 8 bits.
bool DibImage::BlitFrom(const DibImage& src, int x, int y, int mode, int k, int srcX, int srcY, int width,
                        int height) {
    if (srcX < 0 || srcY < 0 || !src.block_ || !block_ || src.bits_ < 8 || bits_ < 8) return false;
    if (width == -1) width = src.width_;
    if (height == -1) height = src.height_;
    // Cuts at the right edges only: with width_ 100, x = 80, src.width_ 50 and srcX = 10 this
    // gives min(50, 50, 20, 40) = 20. A negative x is left to the loops, which skip columns so
    // that source and target stay aligned.
    width = std::min({width, src.width_, width_ - x, src.width_ - srcX});
    height = std::min({height, src.height_, height_ - y, src.height_ - srcY});
    if (width <= 0 || height <= 0) return false;
    COLORREF key = static_cast<COLORREF>(k);
    if (mode == kBlitMasked || mode == kBlitShadowed) {
        // The source's top left pixel serves as the key when none is given, and for shadows in any
        // case, because there k is the strength.
        if (k == -1 || mode == kBlitShadowed) key = src.GetPixel(0, 0);
    }
    if (mode == kBlitBlended) k = k < 0 ? 1 : std::min(k, 99);
    FreeCaches();
    std::uint8_t* dst = PixelBits();
    const RGBQUAD* dtable = ColorTable();
    auto& s = const_cast<DibImage&>(src);
    const std::uint8_t* spx = s.PixelBits();
    const RGBQUAD* stable = s.ColorTable();
    // Copying a picture onto itself takes the slower loop, since memcpy must not be given
    // overlapping rows.
    if (mode == kBlitPlain && bits_ == 24 && src.bits_ == 24 && &src != this) {
        // Same pixel format: each row's bytes as they stand.
        const int first = std::max(0, -x);
        // Columns left of the target are skipped; if that is all of them, nothing is copied and
        // the call succeeds, as in the loop below.
        if (first >= width) return true;
        const std::size_t dstride = static_cast<std::size_t>(RowStride(bits_, width_));
        const std::size_t sstride = static_cast<std::size_t>(RowStride(src.bits_, src.width_));
        for (int row = std::max(0, -y); row < height; ++row) {
            const std::uint8_t* from = spx + static_cast<std::size_t>(src.height_ - 1 - (srcY + row)) * sstride +
                                       3 * static_cast<std::size_t>(srcX + first);
            std::uint8_t* to =
                dst + static_cast<std::size_t>(height_ - 1 - (y + row)) * dstride + 3 * static_cast<std::size_t>(x + first);
            std::memcpy(to, from, 3 * static_cast<std::size_t>(width - first));
        }
        return true;
    }
    for (int row = 0; row < height; ++row) {
        int dy = y + row;
        if (dy < 0) continue;
        for (int col = 0; col < width; ++col) {
            int dx = x + col;
            if (dx < 0) continue;
            COLORREF c = src.ReadRgb(spx, stable, srcX + col, srcY + row);
            int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            switch (mode) {
                case kBlitPlain: break;
                case kBlitMasked:
                    if (c == key) continue;
                    break;
                case kBlitBlended: {
                    COLORREF d = ReadRgb(dst, dtable, dx, dy);
                    // With k = 25, source 200 and destination 100 give (200 * 75 + 100 * 25) / 100
                    // = 175.
                    r = (r * (100 - k) + GetRValue(d) * k) / 100;
                    g = (g * (100 - k) + GetGValue(d) * k) / 100;
                    b = (b * (100 - k) + GetBValue(d) * k) / 100;
                    break;
                }
                case kBlitShadowed: {
                    if (c == key) continue;
                    COLORREF d = ReadRgb(dst, dtable, dx, dy);
                    // Draws the destination towards 80; the source colour only decides which
                    // pixels are covered. With k = 50 a value of 200 becomes (50 * 120 + 8000) /
                    // 100 = 140; k = 100 changes nothing and k = 0 gives 80.
                    r = (k * (GetRValue(d) - 80) + 8000) / 100;
                    g = (k * (GetGValue(d) - 80) + 8000) / 100;
                    b = (k * (GetBValue(d) - 80) + 8000) / 100;
                    break;
                }
                default: return false;
            }
            WriteRgb(dst, dtable, dx, dy, r, g, b);
        }
    }
    return true;
}

// Resets this object before reading src, so src must be a different object. The caches are not
// copied.
bool DibImage::CloneFrom(const DibImage& src) {
    Reset();
    width_ = src.width_;
    height_ = src.height_;
    planes_ = src.planes_;
    bits_ = src.bits_;
    colors_ = src.colors_;
    fileType_ = src.fileType_;
    drawX_ = src.drawX_;
    drawY_ = src.drawY_;
    lastError_ = src.lastError_;
    screenPlanes_ = src.screenPlanes_;
    screenBits_ = src.screenBits_;
    colorTableBytes_ = src.colorTableBytes_;
    quality_ = src.quality_;
    tiffOption_ = src.tiffOption_;
    reduction_ = src.reduction_;
    maskMode_ = src.maskMode_;
    gifIndex_ = src.gifIndex_;
    transparentColor_ = src.transparentColor_;
    rop_ = src.rop_;
    mask_ = src.mask_;
    if (src.block_) {
        il::HGLOBAL block;
        // If this fails, the size fields are already copied but there is no block, so callers must
        // heed the result.
        if (!NewBlock(src.block_->bytes.size(), &block)) return false;
        // The bytes are copied, so each picture frees its own block and edits do not show in the
        // other.
        block->bytes = src.block_->bytes;
        block_ = block;
    }
    // The palettes are taken over as they are, not rebuilt, and so match the screen depth copied
    // from src.
    gdiPalette_ = src.gdiPalette_;
    reducedPalette_ = src.reducedPalette_;
    name_ = src.name_;
    return true;
}
