// Page files, page data, modem I/O, Class 2 / 2.0, jobs and the fax methods.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "imaging/fax/class2.h"
#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_dispatch.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_settings.h"
#include "imaging/fax/page_data.h"
#include "imaging/fax/page_file.h"
#include "imaging/fax/testing/fixtures.h"
#include "imaging/fax/testing/modem_double.h"
#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"

using namespace fax;
using namespace faxtest;

namespace {

std::string Slurp(const std::string& path) { return testsupport::ReadFile(path); }

// Sixty fine lines, then 45 normal ones: the pages differ in length and resolution, so a swapped
// page or a setting carried over to the next page shows up in a comparison.
std::vector<FixturePage> TwoPages() { return {{MakePattern(60, 1), true}, {MakePattern(45, 2), false}}; }

std::uint32_t Le32(const std::string& s, std::size_t at) {
    // Each char goes through uint8_t because a signed char of 0x80 or more would spread its sign
    // over the higher bytes. The top byte is widened to 32 bits unsigned before the shift by 24,
    // which could otherwise reach the sign bit of an int.
    return std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8 | std::uint8_t(s[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// The modem stream of a stored strip as a Class 1 / 2.0 modem passes it on:
// least significant bit first, DLE doubled, RTC, DLE ETX.
std::vector<std::uint8_t> ModemStream(const std::vector<std::uint8_t>& strip, std::uint8_t coding, bool rtc) {
    std::vector<std::uint8_t> out = {0xFF, 0x13, 0x00};  // line noise before the first EOL
    // Doubling looks at the byte as it goes over the wire, after the bit reversal. A strip byte
    // 0x08 becomes 0x10 and is sent twice, while a strip byte 0x10 becomes 0x08 and is sent once.
    auto put = [&](std::uint8_t b) {
        out.push_back(b);
        if (b == 0x10) out.push_back(0x10);
    };
    for (std::uint8_t b : strip) put(ReverseBits(b));
    // RtcBytes already come in wire order, so unlike the strip they are not reversed here.
    if (rtc)
        for (std::uint8_t b : RtcBytes(coding)) put(b);
    // Pushed directly and not through put, which would double the DLE and turn the end mark into
    // data.
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// Feeds a stream through the decoder and writes one page per stream.
void WritePages(const std::string& path, const std::vector<std::vector<std::uint8_t>>& streams, DataClass cls,
                const std::vector<bool>& twoD, const std::vector<bool>& fine) {
    // The ASSERT macros leave only this helper, not the calling test, which goes on and then fails
    // on the pages it reads back.
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_TRUE(f);
    PageFileWriter w;
    ASSERT_TRUE(w.StartPageFile(f));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        PageDataDecoder dec(cls, twoD[i]);
        std::vector<std::uint8_t> out;
        // Feed returns false at the end of the page, and whatever the stream holds after that is
        // not offered to the decoder.
        for (std::uint8_t b : streams[i])
            if (!dec.Feed(b, out)) break;
        std::fwrite(out.data(), 1, out.size(), f);
        // Length, coding and resolution are set after the page data and before FinishPage, which
        // writes them into the IFD that follows the data. The line count is known only once the
        // decoder has seen the whole stream.
        w.SetImageLength(static_cast<std::uint16_t>(dec.Lines()));
        w.SetT4Options(twoD[i] ? 1 : 0);
        w.SetFine(fine[i]);
        w.FinishPage();
    }
    std::fclose(f);
}

void ExpectSamePages(const std::vector<FixturePage>& want, const std::string& path) {
    // Pages are compared as decoded rows, not as stored bytes, because shortened fill, padding and
    // a dropped RTC may change the bytes of a page without changing its picture.
    std::string err;
    auto got = ReadFaxTiff(path, &err);
    // Checked with ASSERT because the loop below indexes got by the page numbers of want; the row
    // count of each page is checked first for the same reason.
    ASSERT_EQ(got.size(), want.size()) << err;
    for (std::size_t p = 0; p < want.size(); ++p) {
        EXPECT_EQ(got[p].fine, want[p].fine) << "page " << p;
        ASSERT_EQ(got[p].rows.size(), want[p].rows.size()) << "page " << p;
        for (std::size_t y = 0; y < want[p].rows.size(); ++y)
            ASSERT_EQ(got[p].rows[y], want[p].rows[y]) << "page " << p << " line " << y;
    }
}

// ---------------------------------------------------------------- page files

TEST(PageFile, OnePageLayoutIsTiffClassF) {
    testsupport::TempDir dir;
    std::string path = (dir / "one.tif").string();
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    PageFileWriter w;
    ASSERT_TRUE(w.StartPageFile(f));
    const std::uint8_t data[] = {0x00, 0x01, 0x80, 0x00, 0x01};  // odd length: padded
    std::fwrite(data, 1, sizeof data, f);
    w.SetImageLength(2);
    w.SetFine(true);
    // 214 is the size of the IFD block: 2 bytes of entry count, 16 entries of 12 bytes, 4 bytes of
    // link to the next IFD, and two resolution values of 8 bytes each.
    EXPECT_EQ(w.FinishPage(), 214);
    std::fclose(f);

    std::string s = Slurp(path);
    // The 8-byte header is followed by 5 data bytes and 1 pad byte, so the IFD starts at the even
    // offset 14.
    ASSERT_EQ(s.size(), 8u + 6 + 214);
    EXPECT_EQ(s.substr(0, 4), std::string("II\x2a\0", 4));
    EXPECT_EQ(Le32(s, 4), 14u) << "header links to the IFD after data and pad";
    EXPECT_EQ(s[13], 0) << "pad byte";
    const std::size_t ifd = 14;
    EXPECT_EQ(Le16(s, ifd), 16);
    const std::uint16_t tags[] = {254, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283, 292, 296, 297};
    // An entry is 12 bytes long and starts with its tag, so tag i lies at 2 + 12 * i from the
    // IFD's start. The list rises strictly, the order TIFF asks for.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Le16(s, ifd + 2 + 12 * i), tags[i]);
    // The value sits 8 bytes into an entry, after tag, type and count. Index 7 in the list above
    // is tag 273 and index 10 is tag 279.
    EXPECT_EQ(Le32(s, ifd + 2 + 12 * 7 + 8), 8u) << "StripOffsets";
    EXPECT_EQ(Le32(s, ifd + 2 + 12 * 10 + 8), 6u) << "StripByteCounts include the pad";
    // The entries and the link end at 2 + 192 + 4 = 198, where the first resolution value starts.
    // Each value is a numerator and a denominator of 4 bytes, so the second one starts at 206.
    EXPECT_EQ(Le32(s, ifd + 2 + 12 * 11 + 8), ifd + 198);
    EXPECT_EQ(Le32(s, ifd + 198), 80300u);
    EXPECT_EQ(Le32(s, ifd + 206), 77000u);
    // The link follows the last entry: 2 + 16 * 12 = 194.
    EXPECT_EQ(Le32(s, ifd + 194), 0u) << "no next IFD";

    // libtiff agrees.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    uint32_t width = 0, length = 0;
    // Page starts at 9 so that a missing tag cannot pass for page 0.
    uint16_t comp = 0, page = 9, pages = 9;
    float yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages);
    EXPECT_EQ(width, 1728u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(comp, COMPRESSION_CCITTFAX3);
    EXPECT_NEAR(yres, 195.43, 0.1);
    EXPECT_EQ(page, 0);
    TIFFClose(t);
}

TEST(PageFile, PagesWithoutLinesLeaveNothingAndNumberingRestartsPerFile) {
    testsupport::TempDir dir;
    // Each round uses a new writer and a new file. Both must number their pages 0 and 1, so a page
    // counter shared between writers would fail in the second round.
    for (int file = 0; file < 2; ++file) {
        std::string path = (dir / ("f" + std::to_string(file) + ".tif")).string();
        std::FILE* f = std::fopen(path.c_str(), "w+b");
        PageFileWriter w;
        ASSERT_TRUE(w.StartPageFile(f));
        // Four bytes are an even length, so no pad byte is added and each kept page takes 4 + 214
        // = 218 bytes.
        std::fwrite("\0\x01\x80\x80", 1, 4, f);
        w.SetImageLength(1);
        ASSERT_EQ(w.FinishPage(), 214);
        // SetImageLength is not called for this page, so the 1 set for the page before must not
        // carry over. With no lines FinishPage returns -1 and takes the six bytes back.
        std::fwrite("\0\x01junk", 1, 6, f);  // a page that never got a line
        EXPECT_EQ(w.FinishPage(), -1);
        std::fwrite("\0\x01\x80\x80", 1, 4, f);
        w.SetImageLength(1);
        ASSERT_EQ(w.FinishPage(), 214);
        std::fclose(f);
        std::string s = Slurp(path);
        // 8 + 2 * 218 = 444 bytes; the dropped page leaves neither data nor an IFD behind.
        EXPECT_EQ(s.size(), 8u + 2 * (4 + 214)) << "the empty page's bytes were cut off";
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(t);
        for (uint16_t want = 0; want < 2; ++want) {
            uint16_t page = 9, pages = 9;
            TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages);
            // The second page kept is number 1, not 2, so the dropped page used up no number.
            EXPECT_EQ(page, want);
            uint64_t* off = nullptr;
            TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &off);
            // The length is given because the data starts with a zero byte, at which a plain C
            // string would end.
            EXPECT_EQ(s.substr(off[0], 4), std::string("\0\x01\x80\x80", 4));
            if (want == 0) {
                EXPECT_TRUE(TIFFReadDirectory(t));
            }
        }
        TIFFClose(t);
    }
}

// Patches the value of a tag in the first IFD of a little-endian file.
void PatchTag(const std::string& path, std::uint16_t tag, std::uint32_t value) {
    std::string s = Slurp(path);
    std::uint32_t ifd = Le32(s, 4);
    unsigned n = Le16(s, ifd);
    for (unsigned i = 0; i < n; ++i) {
        std::size_t e = ifd + 2 + 12 * i;
        if (Le16(s, e) == tag) {
            // Writes all four value bytes, low byte first. 2048 becomes 00 08 00 00, which reads
            // as 2048 whether the field is two or four bytes wide, so the entry's type need not be
            // looked at.
            for (int k = 0; k < 4; ++k) s[e + 8 + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
        }
    }
    testsupport::WriteFile(path, s);
}

TEST(PageFile, ReadPageIfdDecidesWhichPagesCanBeSent) {
    testsupport::TempDir dir;
    std::vector<FixturePage> pages = TwoPages();
    // The first three cases vary coding and byte order and must be accepted. The others break one
    // tag each, by tag number and new value; a patchTag of 0 leaves the file as written.
    struct Case {
        const char* name;
        std::string g3;
        std::string extra;  // tiffcp options
        std::uint16_t patchTag;
        std::uint32_t patchValue;
        bool usable;
        std::uint8_t coding;
    } cases[] = {
        {"1d fine", "g3:1d", "", 0, 0, true, kCodingFine},
        {"2d fine", "g3:2d", "", 0, 0, true, kCoding2D | kCodingFine},
        {"big-endian", "g3:2d", "-B", 0, 0, true, kCoding2D | kCodingFine},
        {"width 2048", "g3:1d", "", 256, 2048, false, 0},
        {"photometric 1", "g3:1d", "", 262, 1, false, 0},
        {"no bytes", "g3:1d", "", 279, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / "p.tif").string();
        ASSERT_TRUE(WriteFaxTiff(path, pages, c.g3 + (c.extra.empty() ? "" : " " + c.extra)));
        if (c.patchTag) PatchTag(path, c.patchTag, c.patchValue);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        PageInfo page;
        // The return value says that the IFD could be read, not that its page can be sent. An
        // unusable page also gives 1 and is told apart by a stripOffset of 0.
        ASSERT_EQ(ReadPageIfd(f, page), 1);
        EXPECT_EQ(page.stripOffset != 0, c.usable);
        if (c.usable) {
            EXPECT_EQ(page.coding, c.coding);
            EXPECT_EQ(page.length, 60);
            EXPECT_EQ(page.stripByteCount, ReadStrips(path)[0].size());
        }
        // The second page is normal resolution and ends the chain.
        ASSERT_NE(page.nextIfd, 0u);
        AdvancePage(f, page);
        EXPECT_NE(page.stripOffset, 0u);
        EXPECT_EQ(page.coding & kCodingFine, 0);
        AdvancePage(f, page);
        EXPECT_EQ(page.stripOffset, 0u) << "end of document";
        std::fclose(f);
    }
}

TEST(PageFile, TagsOutOfOrderMakeThePageUnusable) {
    testsupport::TempDir dir;
    std::string path = (dir / "p.tif").string();
    ASSERT_TRUE(WriteFaxTiff(path, {{MakePattern(10, 3), false}}, "g3:1d"));
    std::string s = Slurp(path);
    std::uint32_t ifd = Le32(s, 4);
    unsigned n = Le16(s, ifd);
    std::size_t compression = 0, strip = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (Le16(s, ifd + 2 + 12 * i) == 259) compression = ifd + 2 + 12 * i;
        if (Le16(s, ifd + 2 + 12 * i) == 273) strip = ifd + 2 + 12 * i;
    }
    ASSERT_TRUE(compression && strip);
    // Swaps two whole entries of 12 bytes. Tags, values and file size stay the same, so the order
    // of the tags is the one thing that can make the page unusable.
    std::string a = s.substr(compression, 12), b = s.substr(strip, 12);
    s.replace(compression, 12, b);
    s.replace(strip, 12, a);
    testsupport::WriteFile(path, s);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    PageInfo page;
    EXPECT_EQ(ReadPageIfd(f, page), 1);
    EXPECT_EQ(page.stripOffset, 0u);
    std::fclose(f);
    testsupport::WriteFile(path, "XX*\0\0\0\0\0");
    f = std::fopen(path.c_str(), "rb");
    // Starts from a fresh PageInfo so that nothing from the first read can influence this one.
    page = PageInfo{};
    EXPECT_EQ(ReadPageIfd(f, page), 0) << "bad byte order mark";
    std::fclose(f);
}

TEST(PageFile, AChainThatLoopsBackEndsTheDocument) {
    testsupport::TempDir dir;
    std::string path = (dir / "loop.tif").string();
    ASSERT_TRUE(WriteFaxTiff(path, TwoPages(), "g3:1d"));
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    PageInfo page;
    ASSERT_EQ(ReadPageIfd(f, page), 1);
    // Kept as the target for the forged link and to show later that the walk did not restart at
    // the first page.
    const std::uint32_t first = page.ifdOffset;
    AdvancePage(f, page);
    ASSERT_NE(page.stripOffset, 0u);
    // The second IFD's link points back at the first.
    std::string s = Slurp(path);
    // The link to the next IFD lies behind the entry count and the entries, 2 + 12 * n bytes from
    // the start of the IFD.
    const std::size_t link = page.ifdOffset + 2 + 12 * Le16(s, page.ifdOffset);
    std::uint8_t le[4] = {std::uint8_t(first), std::uint8_t(first >> 8), std::uint8_t(first >> 16),
                          std::uint8_t(first >> 24)};
    std::fseek(f, static_cast<long>(link), SEEK_SET);
    std::fwrite(le, 1, 4, f);
    // The same stream is read next, and C requires a flush or a seek between writing and reading.
    std::fflush(f);
    PageInfo again;
    ASSERT_EQ(ReadPageIfd(f, again), 1);
    AdvancePage(f, again);
    EXPECT_NE(again.stripOffset, 0u) << "second page";
    // A plain copy of PageInfo saves a position in the document. It has to carry what the walk
    // needs to recognise the first IFD again, since the copy is advanced once more below.
    const PageInfo second = again;
    AdvancePage(f, again);
    EXPECT_EQ(again.stripOffset, 0u) << "back at the first IFD: the document has ended";
    // A page refused by the far end is sent again from its kept position,
    // and the walk goes on from there.
    again = second;
    EXPECT_NE(again.stripOffset, 0u);
    EXPECT_NE(again.ifdOffset, first);
    AdvancePage(f, again);
    EXPECT_EQ(again.stripOffset, 0u);
    std::fclose(f);
}

// --------------------------------------------------------------- page data

TEST(PageData, ModemStreamsBecomePagesLibtiffDecodes) {
    testsupport::TempDir dir;
    std::vector<FixturePage> pages = TwoPages();
    // The fill variants pad lines with zero bits before the EOL, which gives the decoder longer
    // zero runs to shorten.
    for (const char* g3 : {"g3:1d", "g3:2d", "g3:1d:fill", "g3:2d:fill"}) {
        SCOPED_TRACE(g3);
        const bool twoD = std::strstr(g3, "2d") != nullptr;
        std::string src = (dir / "src.tif").string();
        ASSERT_TRUE(WriteFaxTiff(src, pages, g3));
        auto strips = ReadStrips(src);
        for (DataClass cls : {DataClass::Class1, DataClass::Class20, DataClass::Class2}) {
            std::vector<std::vector<std::uint8_t>> streams;
            for (auto& strip : strips) {
                if (cls == DataClass::Class2) {
                    // The Class 2 stream is built by hand because its bits are not reversed and it
                    // carries no RTC. DLE doubling and the DLE ETX end are the same as in
                    // ModemStream.
                    std::vector<std::uint8_t> st = {0x00, 0x00};
                    for (std::uint8_t b : strip) {
                        st.push_back(b);
                        if (b == 0x10) st.push_back(0x10);
                    }
                    st.push_back(0x10);
                    st.push_back(0x03);
                    streams.push_back(st);
                } else {
                    streams.push_back(ModemStream(strip, twoD ? kCoding2D : 0, true));
                }
            }
            std::string out = (dir / "out.tif").string();
            // The flags per page have to match TwoPages: the first page fine, the second normal.
            // Both pages share the coding of the source file.
            WritePages(out, streams, cls, {twoD, twoD}, {true, false});
            ExpectSamePages(pages, out);
        }
    }
}

TEST(PageData, EscapesFillAndRtc) {
    // The output starts with two zero bytes before the first EOL even if fewer came in: FF 00 01
    // 80 is stored as 00 00 01 80. In the second case the run of five zero bytes also shrinks to
    // two. Class 1 and 2.0 input is listed in wire order, so 0x80 there is stored as 0x01.
    struct Case {
        const char* name;
        DataClass cls;
        std::vector<std::uint8_t> in;   // modem bytes, MSB-first values for Class 2
        std::vector<std::uint8_t> out;  // stored bytes
        unsigned lines;
    } cases[] = {
        // Class 2 keeps the modem's bit order; noise before the first EOL goes.
        {"leading noise dropped", DataClass::Class2, {0xFF, 0x00, 0x01, 0x80, 0x10, 0x03}, {0, 0, 0x01, 0x80}, 1},
        {"zero runs shrink to two", DataClass::Class2, {0x00, 0x01, 0x80, 0, 0, 0, 0, 0, 0x01, 0x10, 0x03},
         {0, 0, 0x01, 0x80, 0, 0, 0x01}, 2},
        {"DLE DLE is one byte, DLE x drops both", DataClass::Class2,
         {0x00, 0x01, 0x10, 0x10, 0x10, 0x55, 0x81, 0x10, 0x03}, {0, 0, 0x01, 0x10, 0x81}, 1},
        // Class 2.0: DLE SUB is two DLE data bytes (reversed: 0x08 each).
        {"DLE SUB", DataClass::Class20, {0x00, 0x80, 0x10, 0x1A, 0x10, 0x03}, {0, 0, 0x01, 0x08, 0x08}, 0},
        // Class 1: an RTC ends the page; what follows is dropped.
        {"RTC ends the page", DataClass::Class1,
         {0x00, 0x80, 0xFF, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x55, 0x55, 0x10, 0x03},
         {0, 0, 0x01, 0xFF, 0x00, 0x10, 0x00, 0x00}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDataDecoder dec(c.cls, false);
        std::vector<std::uint8_t> out;
        bool ended = false;
        // Feeding goes on after the end on purpose. In the RTC case the bytes 55 55 and DLE ETX
        // still follow, and they must add nothing to the output.
        for (std::uint8_t b : c.in)
            if (!dec.Feed(b, out)) ended = true;
        EXPECT_TRUE(ended);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(dec.Lines(), c.lines);
    }
}

TEST(PageData, ReverseBitsAndSwap) {
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    EXPECT_EQ(ReverseBits(0x10), 0x08);
    // 0xC4 is 11000100 in binary; read backwards it is 00100011, which is 0x23. Unlike the two
    // single-bit values, it would also expose a swap of half-bytes alone.
    EXPECT_EQ(ReverseBits(0xC4), 0x23);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(ReverseBits(ReverseBits(b)), b);
    // The casts choose between the 16-bit and the 32-bit overload; a plain literal is an int and
    // fits neither exactly.
    EXPECT_EQ(SwapBytes(std::uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(SwapBytes(std::uint32_t(0x12345678)), 0x78563412u);
}

// ------------------------------------------------------ capability parsing

TEST(Class2, CapabilitiesAndParameters) {
    const std::string line = "(0,1),(0-5),(0-2),(0-2),(0,1),(0),(0),(0-7)";
    Capabilities r = ParseCapabilities(line, false);
    // Each value is the top of its group: (0,1) gives 1 and (0-5) gives 5. DF is the fifth group,
    // so (0,1) gives 1 here and the (0) in the next line gives 0.
    EXPECT_EQ(r.vr, 1);
    EXPECT_EQ(r.br, 5);
    EXPECT_EQ(r.df, 1);
    // Here the line still has its "+FCC:" prefix, which must not be taken for part of the first
    // group.
    Capabilities s = ParseCapabilities("+FCC:(0,1),(0-3),(0-2),(0-2),(0),(0),(0),(0-7)", true);
    EXPECT_EQ(s.br, 3);
    EXPECT_EQ(s.df, 0);
    // The digits fit speed / 2400 - 1: 14400 gives 5 and 9600 gives 3. A speed below the scale
    // gives 0 and one far above it gives 9.
    EXPECT_EQ(BitRateDigit(14400), 5);
    EXPECT_EQ(BitRateDigit(9600), 3);
    EXPECT_EQ(BitRateDigit(1200), 0);
    EXPECT_EQ(BitRateDigit(99999), 9);
}

// ------------------------------------------------------------ settings

TEST(FaxSettings, SettersKeepTheirLimits) {
    FaxSettings fs;
    EXPECT_EQ(fs.Job().faxClass, 0);
    EXPECT_EQ(fs.Job().port, 0);
    EXPECT_TRUE(fs.Job().verbose);
    EXPECT_FALSE(fs.Job().ecm);
    EXPECT_TRUE(fs.Job().twoD);
    EXPECT_EQ(fs.Job().connectSpeed, 14400u);
    fs.SetClass(20);
    // 3 is no fax class and is ignored without an error, so the 20 set before stays. The ports 5
    // and 0 below are treated the same way, lying just outside the range 1 to 4.
    fs.SetClass(3);
    EXPECT_EQ(fs.Job().faxClass, 20);
    fs.SetCommPort(4);
    fs.SetCommPort(5);
    fs.SetCommPort(0);
    EXPECT_EQ(fs.Job().port, 4);
    fs.SetLocalId("1234567890123456789012345");
    // 25 digits go in and the first 20 are kept.
    EXPECT_EQ(fs.Job().localId, "12345678901234567890");
    fs.SetLocalId("+1 \"555\"\r");
    EXPECT_EQ(fs.Job().localId, "+1 555") << "quotes and control characters cannot reach the AT command";
    fs.SetPhoneNumber(std::string(150, '7'));
    EXPECT_EQ(fs.PhoneNumber().size(), 99u);
    fs.SetConnectSpeed(9600);
    EXPECT_EQ(fs.Job().connectSpeed, 9600u);
}

TEST(FaxSettings, SendWithoutAUsablePhoneNumberStartsNothing) {
    FaxSettings fs;
    // The first two calls have neither a given nor a stored number. The other two do store one,
    // but ';' and CR are no dial characters. The refusal comes before a worker is launched, so the
    // wait argument makes no difference.
    EXPECT_EQ(fs.StartSend(1, std::nullopt, std::string("x.tif"), std::nullopt, std::nullopt), 0);
    EXPECT_EQ(fs.StartSend(1, std::string(""), std::nullopt, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(fs.StartSend(0, std::string("555;ATZ"), std::nullopt, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(fs.StartSend(0, std::string("555\r+++"), std::nullopt, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(fs.SendResult(), kJobRunning) << "no worker was started";
}

TEST(FaxSettings, AJobOnNoPortFailsAndLeavesOnlyItsLog) {
    testsupport::TempDir dir;
    // The job runs on port 0, the default, since no port is set. Clearing the variable keeps the
    // environment from changing the outcome.
    unsetenv("TABRELLE_COMPORT_0");
    FaxSettings fs;
    std::string log = (dir / "fax.log").string();
    // The 1 says that a job was started, not that it succeeded; the failure shows in SendResult.
    // With wait set, the result is final once the call returns.
    EXPECT_EQ(fs.StartSend(1, std::string("123"), (dir / "none.tif").string(), std::nullopt, log), 1);
    EXPECT_EQ(fs.SendResult(), kPortFailed);
    EXPECT_EQ(fs.AbortFlag(), 1) << "a waited-for job leaves the abort flag set";
    EXPECT_TRUE(fs.WorkerFinished());
    EXPECT_TRUE(std::filesystem::exists(log));
    // The port is opened before the page file, so the missing file is never reached and the result
    // is kPortFailed, not kPageFileOpen.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.tif"));
    EXPECT_EQ(fs.Job().pageFile, (dir / "none.tif").string());
    // A later start clears the flag and keeps the stored names.
    EXPECT_EQ(fs.StartReceive(1, std::nullopt, std::nullopt, std::nullopt), 1);
    EXPECT_EQ(fs.ReceiveResult(), kPortFailed);
    // SetImmediateAnswer was not called, so the value is 0 and the job is set to wait. The "123"
    // dialled by the send job has been replaced.
    EXPECT_EQ(fs.Job().dialString, "W");
}

// ------------------------------------------------------------ fax methods

const GUID kTestIid = GuidLiteral("{6D1B2C3A-0000-4000-8000-00000000FA01}");

// A minimal object that carries nothing but the fax methods. The test keeps its own reference to
// the same FaxSettings and can read there what a call through IDispatch has changed.
class FaxHost : public com::DispatchObject {
public:
    explicit FaxHost(std::shared_ptr<FaxSettings> fs) : DispatchObject(kTestIid) { AddFaxMethods(table(), fs); }
};

TEST(FaxMethods, FourteenMembersForwardToTheSettings) {
    auto fs = std::make_shared<FaxSettings>();
    auto host = com::MakeObject<FaxHost>(fs);
    const char* names[] = {"SetFaxClass", "AbortFax", "SetFaxErrorCorrection", "SetFaxFilename", "SetLocalFaxId",
                           "SetFaxLogFile", "SetFaxConnectSpeed", "SetFaxPhoneNumber", "SetFaxCommPort",
                           "SetFaxImmediateAnswer", "SetFax2D", "SetFaxVerbose", "SendFax", "ReceiveFax"};
    for (int i = 0; i < 14; ++i) {
        DISPID id = -1;
        EXPECT_EQ(host->GetIDsOfNames(names[i], &id), S_OK) << names[i];
        // The order of names is the order of the ids, from 56 for SetFaxClass to 69 for
        // ReceiveFax. Callers that bound an id early depend on these numbers, so a new method must
        // not be put in between.
        EXPECT_EQ(id, 56 + i) << names[i];
    }
    IDispatch* d = host.get();
    EXPECT_EQ(com::CallMethod(d, "SetFaxClass", {Variant(2)}), S_OK);
    // Refused values also return S_OK, so the caller cannot see the refusal. Class 3 leaves the 2
    // in place, and port 5 leaves the default 0.
    EXPECT_EQ(com::CallMethod(d, "SetFaxClass", {Variant(3)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxCommPort", {Variant(5)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxErrorCorrection", {Variant(7)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFax2D", {Variant(0)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxVerbose", {Variant(0)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxConnectSpeed", {Variant(4800)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxImmediateAnswer", {Variant(-2)}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetLocalFaxId", {Variant(std::string("+49 1"))}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxLogFile", {Variant(std::string("/tmp/Caf\xC3\xA9.log"))}), S_OK);
    EXPECT_EQ(com::CallMethod(d, "SetFaxFilename", {Variant(std::string("/tmp/b.tif"))}), S_OK);
    EXPECT_EQ(fs->Job().faxClass, 2);
    EXPECT_EQ(fs->Job().port, 0);
    EXPECT_TRUE(fs->Job().ecm);
    EXPECT_FALSE(fs->Job().twoD);
    EXPECT_FALSE(fs->Job().verbose);
    EXPECT_EQ(fs->Job().connectSpeed, 4800u);
    EXPECT_EQ(fs->ImmediateAnswer(), -2);
    EXPECT_EQ(fs->Job().localId, "+49 1");
    // The UTF-8 pair C3 A9 is the single character U+00E9, whose low byte is E9. The stored path
    // is therefore one byte shorter than the argument.
    EXPECT_EQ(fs->Job().logFile, "/tmp/Caf\xE9.log") << "each character's low byte";
    EXPECT_EQ(fs->Job().pageFile, "") << "SetFaxFilename changes nothing";
    // No phone number: S_OK and no job.
    EXPECT_EQ(com::CallMethod(d, "SendFax", {Variant(1), Variant(std::string()), Variant(std::string()),
                                             Variant(std::string()), Variant(std::string())}),
              S_OK);
    // Empty texts count as absent, so the phone number stays empty and StartSend returns before a
    // worker exists.
    EXPECT_EQ(fs->SendResult(), kJobRunning);
    EXPECT_EQ(com::CallMethod(d, "AbortFax"), S_OK);
    EXPECT_EQ(fs->AbortFlag(), 1);
    // The explicit length puts the zero byte inside the string; from a plain literal the text
    // would already end there, and nothing would be tested.
    EXPECT_EQ(NarrowText(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(NarrowText(std::string(400, 'x')).size(), 299u);
}

// -------------------------------------------------------- modem and jobs

ModemDouble::Options Opt(std::string classes, bool ignoreReset = false, bool silent = false,
                        std::string dialResult = "") {
    ModemDouble::Options o;
    o.classes = std::move(classes);
    o.ignoreFirstReset = ignoreReset;
    o.silent = silent;
    o.dialResult = std::move(dialResult);
    return o;
}

// Runs each modem test with time-outs cut to a fifth, so a wait of 3 s takes 0.6 s. The scale
// outlives a test, so TearDown has to restore it for whatever runs next.
class ModemTest : public ::testing::Test {
protected:
    void SetUp() override { SetTimeoutScale(0.2); }
    void TearDown() override { SetTimeoutScale(1.0); }
    testsupport::TempDir dir;
    std::string Path(const char* name) { return (dir / name).string(); }
};

TEST_F(ModemTest, OpenPortResetsAndPicksTheClass) {
    // With class 0 the modem's list decides, in the order 1, 2, 2.0. A class set beforehand is
    // kept even when the list lacks it, as in the fourth case. A list holding just "0" ends in
    // kNoClass, and the last case forces the longer reset sequence.
    struct Case {
        std::string classes;
        int setClass;
        bool ignoreReset;
        int want;
        int result;
    } cases[] = {
        {"0,1,2,2.0", 0, false, 1, kOk},
        {"0,2,2.0", 0, false, 2, kOk},
        {"0,2.0", 0, false, 20, kOk},
        {"0,2.0", 2, false, 2, kOk},
        {"0", 0, false, 0, kNoClass},
        {"0,1,2", 0, true, 1, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classes);
        Class2Double modem(Opt(c.classes, c.ignoreReset));
        modem.BindPort(1);
        modem.Start();
        JobSettings js;
        js.port = 1;
        js.faxClass = static_cast<std::uint8_t>(c.setClass);
        js.logFile = Path("open.log");
        // All cases use the same log name, so an old log is removed; the search for the reset
        // message must see this case alone.
        std::filesystem::remove(js.logFile);
        {
            // The session lives in a block of its own: its destructor sends the closing commands,
            // which must reach the double before Stop and before Commands is checked. Without an
            // abort flag Aborted is false.
            FaxSession s(js, nullptr);
            s.log.Open(js.logFile);
            EXPECT_EQ(s.OpenPort(), c.result);
            if (c.result == kOk) {
                EXPECT_EQ(s.settings.faxClass, c.want);
            }
        }
        modem.Stop();
        std::string log = Slurp(js.logFile);
        // The message has to appear exactly when the first reset was ignored, so a needless
        // fallback fails the test as well.
        EXPECT_EQ(log.find("Attempting a fax mode reset ....") != std::string::npos, c.ignoreReset);
        auto cmds = modem.Commands();
        if (c.result == kOk) {
            EXPECT_EQ(cmds.back(), "") << "closing ends with a bare CR";
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), "ATH0E1+FCLASS=0"), cmds.end());
        }
    }
}

TEST_F(ModemTest, SilentModemAndLongLines) {
    {
        // The block ends this double and its session before the second double binds the same port.
        Class2Double modem(Opt("0,1,2,2.0", false, true));
        modem.BindPort(1);
        modem.Start();
        JobSettings js;
        js.port = 1;
        FaxSession s(js, nullptr);
        EXPECT_EQ(s.OpenPort(), kModemSilent);
    }
    Class2Double modem(Opt("0,1,2,2.0"));
    modem.BindPort(1);
    JobSettings js;
    js.port = 1;
    FaxSession s(js, nullptr);
    modem.Start();
    ASSERT_EQ(s.OpenPort(), kOk);
    // A response longer than the buffer is read as two lines.
    modem.Inject("\r\n" + std::string(63, 'a') + "bcdefg\r\n");
    char line[64];
    // The injected line has 69 characters. A buffer of 64 takes 63 and a terminator, and the
    // second call returns the remaining 6. Letters come back in upper case.
    EXPECT_EQ(s.ReadLine(line, sizeof line, 2), 63u);
    EXPECT_EQ(std::string(line), std::string(63, 'A'));
    EXPECT_EQ(s.ReadLine(line, sizeof line, 2), 6u);
    EXPECT_STREQ(line, "BCDEFG");
    // Writing nothing only drops what waits.
    modem.Inject("RING\r\n");
    // Gives the injected bytes time to reach the port, so that the check below does not run too
    // early.
    SleepMs(50);
    EXPECT_GT(s.InputCount(), 0);
    // The return value counts characters of the text, so it is 0 although the waiting input was
    // thrown away.
    EXPECT_EQ(s.WriteCommand(""), 0u);
    EXPECT_EQ(s.InputCount(), 0);
    // Nothing waiting: reads return at once.
    auto t0 = NowMs();
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_EQ(s.ReadLine(line, sizeof line, 1), 0u);
    // ReadByte does not wait, and the one second given to ReadLine is scaled to 0.2 s, so both
    // together stay well below the limit.
    EXPECT_LT(NowMs() - t0, 1000);
    s.ClosePort();
    modem.Stop();
}

// Runs one job of fs against the double and waits for it.
int RunSend(FaxSettings& fs, const std::string& file, const std::string& log) {
    // With wait set to 1 the worker has ended on return, so SendResult is final and the log can be
    // read.
    fs.StartSend(1, std::string("5551234"), file, std::string("+1 555"), log);
    return fs.SendResult();
}

TEST_F(ModemTest, SendsTwoPagesThroughClass2AndClass20) {
    std::vector<FixturePage> pages = TwoPages();
    for (int cls : {20, 2}) {
        for (const char* g3 : {"g3:1d", "g3:2d"}) {
            SCOPED_TRACE(std::string(g3) + " class " + std::to_string(cls));
            std::string src = Path("send.tif");
            ASSERT_TRUE(WriteFaxTiff(src, pages, g3));
            auto strips = ReadStrips(src);
            Class2Double modem(Opt(cls == 20 ? "0,2.0" : "0,2"));
            modem.BindPort(1);
            modem.Start();
            FaxSettings fs;
            fs.SetCommPort(1);
            EXPECT_EQ(RunSend(fs, src, Path("send.log")), kOk) << Slurp(Path("send.log"));
            modem.Stop();
            ASSERT_EQ(modem.received.size(), 2u);
            const bool twoD = std::strstr(g3, "2d");
            for (int p = 0; p < 2; ++p) {
                // A Class 2 modem must receive the strip alone, while for Class 2.0 the sender
                // adds an RTC. RtcBytes are in wire order and are reversed here because the double
                // keeps page data in strip order.
                std::vector<std::uint8_t> want = strips[p];
                if (cls == 20)
                    for (std::uint8_t b : RtcBytes(twoD ? kCoding2D : 0)) want.push_back(ReverseBits(b));
                EXPECT_EQ(modem.received[p].data, want) << "page " << p;
            }
            auto cmds = modem.Commands();
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), "ATD5551234"), cmds.end());
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), cls == 20 ? "AT+FLI=\"+1 555\"" : "AT+FLID=\"+1 555\""),
                      cmds.end());
            // The first page is fine: VR 1; BR 5 at 14400; DF by the coding.
            std::string params = std::string(cls == 20 ? "AT+FCC =" : "AT+FDCC=") + "1,5,0,2," + (twoD ? "1" : "0") +
                                 ",0,0,0";
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), params), cmds.end()) << params;
            std::string log = Slurp(Path("send.log"));
            EXPECT_NE(log.find(cls == 20 ? "End of document transmitted <DLE><eop>" : "End of document transmitted"),
                      std::string::npos);
            // Removed so that the next round's search cannot find its text in an old log.
            std::filesystem::remove(Path("send.log"));
        }
    }
}

TEST_F(ModemTest, SendFailures) {
    std::string src = Path("send.tif");
    ASSERT_TRUE(WriteFaxTiff(src, TwoPages(), "g3:2d"));
    {
        Class2Double modem(Opt("0,2.0", false, false, "BUSY"));
        modem.BindPort(1);
        modem.Start();
        FaxSettings fs;
        fs.SetCommPort(1);
        EXPECT_EQ(RunSend(fs, src, Path("a.log")), kBusy);
    }
    {
        // One double serves two jobs in a row, which works because each job closes its port before
        // it reports its end.
        Class2Double modem(Opt("0,2.0"));
        modem.BindPort(1);
        modem.Start();
        FaxSettings fs;
        fs.SetCommPort(1);
        // The page file is opened after the modem has been set up, so even this local error needs
        // a responding modem; without one the result would be a port or modem error.
        EXPECT_EQ(RunSend(fs, Path("missing.tif"), Path("a.log")), kPageFileOpen);
        testsupport::WriteFile(Path("bad.tif"), "not a tiff at all");
        // The text does not begin with a TIFF byte order mark, so ReadPageIfd fails and the file
        // is refused before dialling.
        EXPECT_EQ(RunSend(fs, Path("bad.tif"), Path("a.log")), kPageFileUnusable);
    }
}

TEST_F(ModemTest, Class2SendFailurePaths) {
    const std::string noDf2 = "(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)";  // DF tops at 0
    // Each case sets one fault in the double and the result it must lead to. hangupAt names the
    // command at which the hang-up is reported and hangupOn which occurrence of it, so "AT+FDT"
    // with 2 is the second page. dials tells whether an ATD may appear: an unsupported coding has
    // to be found before the call is made.
    struct Case {
        const char* what;
        int cls;
        const char* coding;
        std::string capabilities;
        std::string hangupAt;
        int hangupOn;
        bool cancel, noDc1;
        int result;
        bool dials;
    } cases[] = {
        {"2D page, modem without 2D", 20, "g3:2d", noDf2, "", 1, false, false, kCodingUnsupported, false},
        {"2D page, modem without 2D", 2, "g3:2d", "+FDCC:" + noDf2, "", 1, false, false, kCodingUnsupported, false},
        {"1D page, capability line without DF", 20, "g3:1d", "(0,1),(0-5)", "", 1, false, false, kOk, true},
        {"hang-up report after dialling", 20, "g3:1d", "", "ATD", 1, false, false, kCallRefused, true},
        {"hang-up report after dialling", 2, "g3:1d", "", "ATD", 1, false, false, kCallRefused, true},
        {"hang-up report at the second page", 20, "g3:1d", "", "AT+FDT", 2, false, false, kCallRefused, true},
        {"hang-up report after the first page", 2, "g3:1d", "", "AT+FET", 1, false, false, kCallRefused, true},
        {"modem cancels the page", 20, "g3:2d", "", "", 1, true, false, kModemCancelled, true},
        {"no DC1 after CONNECT", 2, "g3:1d", "", "", 1, false, true, kCallRefused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", class " + std::to_string(c.cls));
        std::string src = Path("send.tif");
        ASSERT_TRUE(WriteFaxTiff(src, TwoPages(), c.coding));
        Class2Double modem(Opt(c.cls == 20 ? "0,2.0" : "0,2"));
        modem.capabilities = c.capabilities;
        modem.hangupAt = c.hangupAt;
        modem.hangupOn = c.hangupOn;
        modem.cancelPage = c.cancel;
        modem.withholdDc1 = c.noDc1;
        modem.BindPort(1);
        modem.Start();
        // The DC1 wait is bounded by a time-out: shorten it further here.
        if (c.noDc1) SetTimeoutScale(0.05);
        FaxSettings fs;
        fs.SetCommPort(1);
        const auto t0 = NowMs();
        EXPECT_EQ(RunSend(fs, src, Path("f.log")), c.result) << Slurp(Path("f.log"));
        if (c.noDc1) {
            // This limit is real time, not scaled, and shows that a missing DC1 ends the job by
            // time-out.
            EXPECT_LT(NowMs() - t0, 10000);
        }
        // Back to the fixture's scale, so that the shorter time-outs do not carry over to the next
        // case.
        SetTimeoutScale(0.2);
        modem.Stop();
        auto cmds = modem.Commands();
        // Compared as a prefix because the phone number follows ATD in the same command.
        const bool dialled = std::any_of(cmds.begin(), cmds.end(), [](const std::string& x) { return StartsWith(x, "ATD"); });
        EXPECT_EQ(c.dials, dialled);
        std::filesystem::remove(Path("f.log"));
    }
}

TEST_F(ModemTest, Class2ReceiveHangUpReports) {
    std::vector<FixturePage> pages = TwoPages();
    for (int cls : {20, 2}) {
        // The hang-up is reported at three stages of a call: on answering, on asking for a page,
        // and around the page data. Each must give the same result, whatever has been received by
        // then.
        for (const char* at : {"ATA", "AT+FDR", "DATA"}) {
            SCOPED_TRACE(std::string(at) + ", class " + std::to_string(cls));
            std::string src = Path("src.tif");
            ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
            auto strips = ReadStrips(src);
            Class2Double modem(Opt(cls == 20 ? "0,2.0" : "0,2"));
            for (int p = 0; p < 2; ++p) {
                WirePage w;
                w.data = strips[p];
                if (cls == 20)
                    for (std::uint8_t b : RtcBytes(0)) w.data.push_back(ReverseBits(b));
                modem.toDeliver.push_back(w);
            }
            // The job is not set to answer at once and waits for a ring, so without this it would
            // not get as far as the hang-up.
            modem.ring = true;
            modem.hangupAt = at;
            modem.BindPort(1);
            modem.Start();
            FaxSettings fs;
            fs.SetCommPort(1);
            // StartReceive waits for the worker here, so the result and the log are final in the
            // next line.
            fs.StartReceive(1, Path("in.tif"), std::string("4711"), Path("r.log"));
            EXPECT_EQ(fs.ReceiveResult(), kRemoteHungUp) << Slurp(Path("r.log"));
            modem.Stop();
            std::filesystem::remove(Path("r.log"));
        }
    }
}

TEST_F(ModemTest, ReceivesPagesThroughClass20AndClass2) {
    std::vector<FixturePage> pages = TwoPages();
    for (int cls : {20, 2}) {
        for (const char* g3 : {"g3:1d", "g3:2d:fill"}) {
            SCOPED_TRACE(std::string(g3) + " class " + std::to_string(cls));
            const bool twoD = std::strstr(g3, "2d");
            std::string src = Path("src.tif");
            ASSERT_TRUE(WriteFaxTiff(src, pages, g3));
            auto strips = ReadStrips(src);
            Class2Double modem(Opt(cls == 20 ? "0,2.0" : "0,2"));
            for (int p = 0; p < 2; ++p) {
                WirePage w;
                w.data = strips[p];
                if (cls == 20)  // a Class 2.0 modem passes the RTC on
                    for (std::uint8_t b : RtcBytes(twoD ? kCoding2D : 0)) w.data.push_back(ReverseBits(b));
                w.fine = pages[p].fine;
                w.twoD = twoD;
                modem.toDeliver.push_back(w);
            }
            // In the Class 2 rounds an end of document follows the first page. The page count in
            // the log starts again, so the last page is number 1 there and number 2 in the Class
            // 2.0 rounds. Both pages still end up in the one output file.
            modem.eomAfterFirst = cls == 2;
            modem.ring = true;
            modem.BindPort(1);
            modem.Start();
            FaxSettings fs;
            fs.SetCommPort(1);
            std::string out = Path("in.tif");
            fs.StartReceive(1, out, std::string("4711"), Path("recv.log"));
            std::string log = Slurp(Path("recv.log"));
            EXPECT_EQ(fs.ReceiveResult(), kOk) << log;
            modem.Stop();
            ExpectSamePages(pages, out);
            if (cls == 2) {
                EXPECT_NE(log.find("Page 1 successfully received : end of document"), std::string::npos);
                EXPECT_NE(log.find("Final page 1 successfully received"), std::string::npos) << "EOM restarts the count";
            } else {
                EXPECT_NE(log.find("Final page 2 successfully received"), std::string::npos);
            }
            auto cmds = modem.Commands();
            // DF is 1 even in the one-dimensional rounds: the receiver offers what its settings
            // allow, and twoD is on by default. What the sender really uses is told by the session
            // report of each page.
            std::string params = std::string(cls == 20 ? "AT+FCC =" : "AT+FDCC=") + "1,5,0,2,1,0,0,0";
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), params), cmds.end()) << params;
            std::filesystem::remove(Path("recv.log"));
        }
    }
}

// Each page's own session report (+FCS / +FDCS before its CONNECT) gives
// the page its coding: a one-dimensional page followed by a two-dimensional
// one are both filed as coded, so both decode.
TEST_F(ModemTest, ReceivedPagesKeepTheCodingOfTheirOwnSessionReport) {
    std::vector<FixturePage> pages = TwoPages();
    std::string oneD = Path("1d.tif"), twoD = Path("2d.tif");
    ASSERT_TRUE(WriteFaxTiff(oneD, pages, "g3:1d"));
    ASSERT_TRUE(WriteFaxTiff(twoD, pages, "g3:2d"));
    const auto strips1 = ReadStrips(oneD), strips2 = ReadStrips(twoD);
    Class2Double modem(Opt("0,2.0"));
    for (int p = 0; p < 2; ++p) {
        WirePage w;
        w.twoD = p == 1;
        // The first page comes from the one-dimensional file and the second from the other. Strip,
        // RTC and the twoD flag have to agree, or the decoded page would fail for a reason this
        // test is not about.
        w.data = w.twoD ? strips2[p] : strips1[p];
        for (std::uint8_t b : RtcBytes(w.twoD ? kCoding2D : 0)) w.data.push_back(ReverseBits(b));
        w.fine = pages[p].fine;
        modem.toDeliver.push_back(w);
    }
    modem.ring = true;
    modem.BindPort(1);
    modem.Start();
    FaxSettings fs;
    fs.SetCommPort(1);
    const std::string out = Path("mixed.tif");
    fs.StartReceive(1, out, std::string("4711"), Path("mixed.log"));
    EXPECT_EQ(fs.ReceiveResult(), kOk) << Slurp(Path("mixed.log"));
    modem.Stop();
    // A coding taken from the first report, or from the settings, would mark one of the two pages
    // wrongly, and its rows would not decode to the pattern.
    ExpectSamePages(pages, out);
}

TEST_F(ModemTest, SendJobBackToBackWithReceiveJob) {
    // One resolution for the document: the session parameters are set once.
    std::vector<FixturePage> pages = {{MakePattern(60, 1), true}, {MakePattern(45, 2), true}};
    for (int cls : {20, 2}) {
        SCOPED_TRACE(cls);
        std::string src = Path("b2b.tif");
        ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
        // Joins the two doubles: pages that the caller's modem takes in are what the answering
        // modem delivers, so a real send job feeds a real receive job.
        PageChannel wire;
        Class2Double caller(Opt(cls == 20 ? "0,2.0" : "0,2"));
        Class2Double answerer(Opt(cls == 20 ? "0,2.0" : "0,2"));
        caller.sink = &wire;
        answerer.source = &wire;
        caller.BindPort(1);
        answerer.BindPort(2);
        caller.Start();
        answerer.Start();
        // Two objects, each with its own port and its own abort flag, so that the end of one job
        // does not stop the other.
        FaxSettings receiver, sender;
        receiver.SetCommPort(2);
        sender.SetCommPort(1);
        std::string out = Path("b2b-in.tif");
        // Both jobs are started without waiting because they have to run at the same time; a
        // waiting call here would block before the sender exists.
        receiver.StartReceive(0, out, std::nullopt, Path("b2b-r.log"));
        sender.StartSend(0, std::string("1"), src, std::nullopt, Path("b2b-s.log"));
        // An upper limit for a transfer that hangs; the ASSERT stops before results are read from
        // a job still running.
        ASSERT_TRUE(sender.WaitSend(60000));
        ASSERT_TRUE(receiver.WaitReceive(60000));
        EXPECT_EQ(sender.SendResult(), kOk) << Slurp(Path("b2b-s.log"));
        EXPECT_EQ(receiver.ReceiveResult(), kOk) << Slurp(Path("b2b-r.log"));
        ExpectSamePages(pages, out);
    }
}

TEST_F(ModemTest, AbortAndReleaseWhileWaitingForRing) {
    Class2Double modem(Opt("0,2.0"));
    modem.BindPort(1);
    modem.Start();
    auto fs = std::make_unique<FaxSettings>();
    fs->SetCommPort(1);
    fs->StartReceive(0, Path("never.tif"), std::nullopt, Path("ring.log"));
    // Leaves the job time to open the port and reach its wait for a ring, which this double never
    // gives, so that the abort meets it there.
    SleepMs(500);
    auto t0 = NowMs();
    fs->Abort();
    ASSERT_TRUE(fs->WaitReceive(10000));
    EXPECT_EQ(fs->ReceiveResult(), kAborted);
    // The job has to notice the flag while waiting, not at the end of some long time-out.
    EXPECT_LT(NowMs() - t0, 3000);
    // Release while a job runs: the object goes, the worker ends on its own.
    fs->StartReceive(0, std::nullopt, std::nullopt, std::nullopt);
    SleepMs(300);
    t0 = NowMs();
    // The destructor sets the abort flag and waits up to 20 s for each worker. Returning within 5
    // s shows that the worker ended because of the flag, not that the wait ran out.
    fs.reset();
    EXPECT_LT(NowMs() - t0, 5000);
}

}  // namespace
