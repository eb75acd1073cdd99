// JPEG files through libjpeg: grey pictures load as 8 bits with a grey
// table, colour ones as 24 bits.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// Turns JPEG data into picture blocks and back. Loading and header queries read the whole file
// into memory and share Decode, which stops after the header when only its values are wanted.
// SaveJPG compresses from RGB rows into memory and touches the file only once compression has
// finished. The library's fatal-error callback must not return, so both directions jump back to a
// setjmp point that has to be set before the codec object is created.
struct ErrorManager {
    // Must stay the first member: OnError casts the library's pointer to it back to the whole
    // struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OnMessage(j_common_ptr) {}

// Opens the decompressor on the data and reads the header; false on a bad file.
struct Reader {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    // Runs on each return from Decode; info starts zeroed, so this is harmless even if creation
    // never completed.
    ~Reader() { jpeg_destroy_decompress(&info); }
};

}  // namespace

// Decodes the file's data; kept in one function so setjmp's frame stays live.
static HGLOBAL Decode(const std::vector<std::uint8_t>& d, bool headerOnly, int* w, int* h, int* bits) {
    Reader r;
    // Volatile because it is assigned after setjmp; otherwise its value would be indeterminate
    // after the jump and the block could not be freed.
    HGLOBAL volatile block = nullptr;
    r.info.err = jpeg_std_error(&r.err.pub);
    r.err.pub.error_exit = OnError;
    r.err.pub.output_message = OnMessage;
    if (setjmp(r.err.jump)) {
        if (block) GlobalFree(block);
        SetError(kErrCorrupt);
        return nullptr;
    }
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, d.data(), static_cast<unsigned long>(d.size()));
    jpeg_read_header(&r.info, TRUE);
    bool grey = r.info.jpeg_color_space == JCS_GRAYSCALE;
    if (r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK) {
        SetError(kErrUnsupported);
        return nullptr;
    }
    // Blocks store blue first, so colour rows decode straight into place without swapping.
    r.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    if (w) *w = static_cast<int>(r.info.image_width);
    if (h) *h = static_cast<int>(r.info.image_height);
    if (bits) *bits = grey ? 8 : 24;
    // Only a non-null mark of success, not a block: it must never be dereferenced or freed.
    if (headerOnly) return reinterpret_cast<HGLOBAL>(1);
    block = NewPicture(static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height), grey ? 8 : 24);
    if (!block) return nullptr;
    Picture pic;
    View(block, &pic);
    if (grey)
        for (int k = 0; k < 256; ++k) pic.table[4 * k] = pic.table[4 * k + 1] = pic.table[4 * k + 2] = k;
    jpeg_start_decompress(&r.info);
    while (r.info.output_scanline < r.info.output_height) {
        // Scanlines arrive top first and Row(0) is the top row, so the bottom-up storage needs no
        // flip here.
        JSAMPROW row = pic.Row(static_cast<int>(r.info.output_scanline));
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    jpeg_finish_decompress(&r.info);
    SetError(kErrNone);
    return block;
}

HGLOBAL LoadJPG(const char* name) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return nullptr;
    return Decode(d, false, nullptr, nullptr, nullptr);
}

int GetJPGInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors) {
    std::vector<std::uint8_t> d;
    if (!ReadWholeFile(name, &d)) return 0;
    int w = 0, h = 0, b = 0;
    if (!Decode(d, true, &w, &h, &b)) return 0;
    SetInfo(width, height, planes, bits, colors, w, h, 1, b);
    return 1;
}

int SaveJPG(const char* name, HGLOBAL block, int quality) {
    Picture pic;
    if (!View(block, &pic)) return 0;
    std::vector<std::uint8_t> rgb = RgbRows(pic);
    jpeg_compress_struct info{};
    ErrorManager err{};
    unsigned char* volatile mem = nullptr;
    unsigned long memSize = 0;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.output_message = OnMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(mem);
        SetError(kErrWrite);
        return 0;
    }
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    jpeg_mem_dest(&info, &out, &memSize);
    info.image_width = static_cast<JDIMENSION>(pic.width);
    info.image_height = static_cast<JDIMENSION>(pic.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Out-of-range quality is clamped: 0 becomes 1 and 250 becomes 100.
    jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // These rows are unpadded, unlike a block's: at width 13, row 2 starts at byte 78.
        JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * pic.width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer is the caller's to free and outlives the compressor.
    mem = out;
    jpeg_destroy_compress(&info);
    bool ok = WriteWholeFile(name, mem, memSize);
    std::free(mem);
    if (!ok) return 0;
    SetError(kErrNone);
    return 1;
}

}  // namespace imageload
