#pragma once
// A page picture as a whole 24-bit .BMP file, written straight from the
// engine's 32-bit surface rows: no picture object in between.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace webbrowser {

// rows: height rows of width pixels, each a native-endian 32-bit 0xAARRGGBB
// value, stride bytes apart, top row first. The file is bottom-up, blue
// green red, rows padded to four bytes, 72 dots an inch. False (and out
// empty) for an empty or too large picture.
// Whatever out held is replaced; a buffer of the file's size already is
// written in place.
bool BmpFromSurfaceRows(const unsigned char* rows, int width, int height, int stride, std::vector<std::uint8_t>* out);

// The size of that file in bytes; 0 for an empty or too large picture.
std::size_t BmpFileSize(int width, int height);

}  // namespace webbrowser
