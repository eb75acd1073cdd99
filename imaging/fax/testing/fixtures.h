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

// "" when the file's pages equal want (pixels and resolution), else what differs.
std::string ComparePages(const std::vector<FixturePage>& want, const std::string& path);

// Writes each modem stream (Class 1 / 2.0 order, DLE escaped, ending DLE ETX,
// or Class 2 order with class2) as a page through the engine's decoder.
bool StreamsToFile(const std::string& path, const std::vector<std::vector<std::uint8_t>>& streams, bool class2,
                   bool class20, const std::vector<bool>& twoD, const std::vector<bool>& fine);

}  // namespace faxtest
