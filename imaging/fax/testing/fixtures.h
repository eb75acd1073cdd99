#pragma once
// Page fixtures for the fax tests, made with libtiff, and a pixel reader that
// checks what the engine writes.
#include <cstdint>
#include <string>
#include <vector>

namespace faxtest {

using Bitmap = std::vector<std::vector<std::uint8_t>>;  // rows of 216 bytes, 1 = black

struct FixturePage {
    Bitmap rows;
    bool fine;
};

// A page with a pattern that changes from line to line (text-like runs,
// blank and black lines, bytes that are 0x10 on the line).
Bitmap MakePattern(int rows, int seed);

// Writes the pages as TIFF Class F with tiffcp: options "g3:1d", "g3:2d",
// "g3:2d:fill", ...; one strip per page. Returns false on failure.
bool WriteFaxTiff(const std::string& path, const std::vector<FixturePage>& pages, const std::string& g3);

// Decodes every page of a TIFF file with libtiff; empty on failure.
std::vector<FixturePage> ReadFaxTiff(const std::string& path, std::string* error = nullptr);

// Raw strip bytes of each page as stored (libtiff's view of the file).
std::vector<std::vector<std::uint8_t>> ReadStrips(const std::string& path);

}  // namespace faxtest
