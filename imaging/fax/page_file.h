#pragma once
// TIFF Class F page files: the writer that receive jobs use (one strip per
// page, a 214-byte IFD after each page's data) and the IFD reader that send
// jobs walk the pages with.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace fax {

std::uint16_t SwapBytes(std::uint16_t v);
std::uint32_t SwapBytes(std::uint32_t v);
// Exchanges bit 7 with bit 0, 6 with 1, 5 with 2, 4 with 3.
std::uint8_t ReverseBits(std::uint8_t b);

constexpr std::size_t kIfdSize = 214;
constexpr std::uint32_t kFineYResolution = 77000;
constexpr std::uint32_t kNormalYResolution = 38500;

// The IFD image of the page being received, and where the file stands.
class PageFileWriter {
public:
    // Writes the file header; false when fewer than 8 bytes were written.
    bool StartPageFile(std::FILE* file);
    // 214 when an IFD was appended; -1 when the page had no lines or no data
    // (its data is cut off again); 0 on a write failure.
    int FinishPage();

    void SetImageLength(std::uint16_t lines) { SetShort(3, lines); }
    std::uint16_t ImageLength() const;
    void SetCompression(std::uint16_t c) { SetShort(5, c); }
    void SetT4Options(std::uint32_t v) { SetLong(14, v); }
    void SetFine(bool fine);
    // Where the page's data starts in the file.
    std::uint32_t DataStart() const { return dataStart_; }
    unsigned PagesFinished() const { return pages_; }
    std::FILE* File() const { return file_; }

private:
    void SetShort(int entry, std::uint16_t v);
    void SetLong(int entry, std::uint32_t v);
    std::FILE* file_ = nullptr;
    std::array<std::uint8_t, kIfdSize> ifd_{};
    std::uint32_t linkPlace_ = 4;
    std::uint32_t dataStart_ = 8;
    unsigned pages_ = 0;
};

// The page being sent.
struct PageInfo {
    std::uint16_t width = 0;
    std::uint16_t length = 65535;
    std::uint8_t fillOrder = 1;
    std::uint32_t stripOffset = 0;  // 0: page cannot be sent, or end of document
    std::uint32_t stripByteCount = 0xFFFFFFFF;
    std::uint8_t coding = 0;  // kCoding* flags
    std::uint16_t pageNumber = 0;
    std::uint32_t nextIfd = 0;  // 0 before the first read
    bool bigEndian = false;
    std::uint32_t ifdOffset = 0;          // where this page's IFD was read
    std::vector<std::uint32_t> walked;    // IFDs passed on this walk: a chain that loops ends
};
constexpr std::uint8_t kCoding2D = 1;
constexpr std::uint8_t kCodingT6 = 2;
constexpr std::uint8_t kCodingFine = 128;

// Reads the next IFD into page. 1 when one was read (usable or not, see
// stripOffset); 0 on a header, seek or read failure.
int ReadPageIfd(std::FILE* file, PageInfo& page);
// After a page was sent: walks on to the next usable page; stripOffset stays
// 0 when the document has ended (also when the chain comes back to an IFD
// already passed).
void AdvancePage(std::FILE* file, PageInfo& page);

}  // namespace fax
