#pragma once
// The image library: file type, load, save and header information for BMP,
// GIF, PCX, TGA, JPEG and TIFF, median-cut colour reduction and scanning.
// Every picture is a movable block holding a whole .BMP file (14-byte file
// header, 40-byte information header, a full colour table for 1, 4 and 8
// bits, rows bottom-up padded to four bytes).
#include <cstddef>
#include <cstdint>

#include "platform/imageload/globalmem.h"

namespace imageload {

// File types.
constexpr int kTypeBmp = 1, kTypeGif = 2, kTypePcx = 3, kTypeTga = 4, kTypeJpeg = 5, kTypeTiff = 6;

// Error numbers of GetLastPicLibError.
constexpr int kErrNone = 0;
constexpr int kErrOpen = -1001;         // the file cannot be opened or read
constexpr int kErrCorrupt = -1002;      // truncated data or a header that does not add up
constexpr int kErrUnsupported = -1003;  // a variant of the format that is not read
constexpr int kErrMemory = -1004;       // no memory for the picture
constexpr int kErrWrite = -1005;        // the file cannot be written
constexpr int kErrBadPicture = -1006;   // the block handed in is not a picture this format can take
constexpr int kErrScanner = -1007;      // no scanner, or the scan failed
constexpr int kErrCancelled = -1008;    // the scan was cancelled

// 1 to 6 by the file's first bytes when it can be read and they tell, else
// by the name's extension (.bmp .gif .pcx .tga .jpg .jpeg .jpe .tif .tiff);
// 0 when neither tells.
int FileType(const char* name);

// A new block, or nullptr with the reason in GetLastPicLibError.
HGLOBAL LoadBMP(const char* name);
HGLOBAL LoadGIF(const char* name, int* transparentIndex);  // -1 when none
HGLOBAL LoadPCX(const char* name);
HGLOBAL LoadTGA(const char* name);
HGLOBAL LoadJPG(const char* name);
HGLOBAL LoadTIF(const char* name);
// A whole .BMP file held in memory (`size` bytes), decoded as LoadBMP
// decodes a file.
HGLOBAL LoadBMPFromMemory(const std::uint8_t* data, std::size_t size);
// The same, taking the bytes: a file laid out as a block is (true colour,
// bottom-up, uncompressed, pixels right after a 54-byte header, nothing
// after them) becomes the block without a copy; any other is decoded.
HGLOBAL LoadBMPFromBytes(std::vector<std::uint8_t>&& data);

// Nonzero on success. The block stays the caller's.
int SaveBMP(const char* name, HGLOBAL block);
int SaveGIF(const char* name, HGLOBAL block, int transparentIndex);
int SavePCX(const char* name, HGLOBAL block);
int SaveTGA(const char* name, HGLOBAL block);
int SaveJPG(const char* name, HGLOBAL block, int quality);
int SaveTIF(const char* name, HGLOBAL block, int option);  // option 1: LZW

// Header values without decoding the pixels; nonzero when the file is of
// that format.
int GetBMPInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);
int GetGIFInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);
int GetPCXInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);
int GetTGAInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);
int GetJPGInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);
int GetTIFInfo(const char* name, int* width, int* height, int* planes, int* bits, int* colors);

int GetLastPicLibError();

// Median cut: `histogram` holds 32768 counters indexed by
// (blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3); fills `count`
// (red, green, blue) triples of `palette`, unused ones black.
void MedianCut(const std::uint16_t* histogram, std::uint8_t (*palette)[3], int count);

// Scanning. Windows are passed as handles the caller owns; a handle of 0
// means no parent window. Each answers nonzero on success.
int InitTwain(std::intptr_t window);
void UninitTwain();
int SelectDataSource(std::intptr_t window);
// Scans one page into a new 24-bit (or 8-bit grey) block; `showUi` and
// `resolution` as asked (resolution in dots per inch when the scanner has it).
int AcquireImage(HGLOBAL* block, int showUi, int resolution);

}  // namespace imageload
