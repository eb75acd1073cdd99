// The statistics block's lines, numbers and the window's layout arithmetic.
#include <gtest/gtest.h>

#include "app/dialogs/pagestats/pagestats_text.h"

namespace tabrelle::pagestats {
namespace {

TEST(PageStatsText, AddressBytesAreDottedInNetworkOrder) {
    // The explicit length is needed because the literal contains zero bytes, at which the string
    // would otherwise end.
    EXPECT_EQ(DottedAddress(std::string("\x7f\x00\x00\x01", 4)), "127.0.0.1");
    // Bytes above 7F check that they are printed as unsigned numbers.
    EXPECT_EQ(DottedAddress(std::string("\xc0\xa8\xff\x0a", 4)), "192.168.255.10");
    EXPECT_EQ(AddressLines(std::string("\x0a\x00\x00\x02", 4), "host.example"),
              "IP Address = 10.0.0.2\r\nHost = host.example");
    EXPECT_EQ(AddressLines("abc", "x"), "") << "not an address";
}

TEST(PageStatsText, NumbersAreGroupedByThousands) {
    struct Case {
        std::int64_t v;
        const char* out;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"}, {-4500, "-4,500"}};
    for (const auto& c : cases) EXPECT_EQ(Grouped(c.v, ","), c.out) << c.v;
    // The separator is inserted exactly as passed, whatever the locale.
    EXPECT_EQ(Grouped(12345, "."), "12.345");
    // Only non-emptiness is checked, since the character itself depends on the locale.
    EXPECT_FALSE(ThousandsSeparator().empty());
    EXPECT_EQ(SecondsText(10000), "10");
    EXPECT_EQ(SecondsText(1500), "1.5");
    // 2.5 tenths round up to 3.
    EXPECT_EQ(SecondsText(250), "0.3");
}

TEST(PageStatsText, ImageTotalIsInKilobytesAndUnknownSizesCountNothing) {
    EXPECT_EQ(ImageKilobytes({}), 0);
    // 4000 + 512 is 4512, which holds four whole kilobytes.
    EXPECT_EQ(ImageKilobytes({1500, 2500}), 4) << "4000 bytes";
    EXPECT_EQ(ImageKilobytes({511}), 0);
    EXPECT_EQ(ImageKilobytes({512}), 1);
    EXPECT_EQ(ImageKilobytes({-1, -1, 2048}), 2) << "a size the engine does not know is no negative size";
}

TEST(PageStatsText, TheBlockHasEveryLineInOrder) {
    DocumentFacts f;
    // Two lines without a final CR LF; ReportBlock supplies it.
    f.address = "IP Address = 127.0.0.1\r\nHost = localhost";
    f.domain = "127.0.0.1";
    f.url = "http://127.0.0.1:8080/a.html";
    f.title = "A page";
    f.forms = 2;
    f.scripts = 5;
    f.links = 40;
    f.images = 3;
    f.textLength = 12345;
    f.imageKilobytes = 0;
    // Ends with CR LF, so the expected block closes with an empty line.
    f.headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    EXPECT_EQ(ReportBlock(f, ","),
              "IP Address = 127.0.0.1\r\nHost = localhost\r\n"
              "Domain:\t127.0.0.1\r\n"
              "URL:\thttp://127.0.0.1:8080/a.html\r\n"
              "Title:\tA page\r\n"
              "Forms:\t2\r\nScripts:\t5\r\nLinks:\t40\r\nImages:\t3\r\n"
              "Total Text Size:\t12,345 Characters\r\n"
              "Total Image Size:\t0 K\r\n"
              "\r\nHeader Information:\r\n"
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");

    // No address, no headers; a time limit says so.
    f.address.clear();
    f.headers.reset();
    // headerFailure is still empty here, so only the general failure line is expected.
    std::string t = ReportBlock(f, ",");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // block's first lines.
    EXPECT_EQ(t.rfind("IP Address: Could not resolve\r\nDomain:", 0), 0u) << t;
    EXPECT_NE(t.find("Header Information:\r\nUnable to Retrieve Header.\r\n"), std::string::npos);
    f.headerFailure = "The server did not answer within 10 seconds.";
    t = ReportBlock(f, ",");
    EXPECT_NE(t.find("Unable to Retrieve Header.\r\nThe server did not answer within 10 seconds.\r\n"),
              std::string::npos);
}

TEST(PageStatsText, ButtonsSitBottomRightAndTheTextBoxNeverGoesNegative) {
    // 8000 x 5000 twips, caption 345, frame 60 x 60, buttons 1212 x 372.
    Layout l = LayoutFor(8000, 5000, 345, 60, 60, 1212, 372, 1212);
    // A third of the button height, 372 / 3.
    const int gap = 124;
    // With these sizes OK is at 6604, 4099 and Help at 5268, and the text is 3975 high.
    EXPECT_EQ(l.okLeft, 8000 - 1212 - gap - 60);
    EXPECT_EQ(l.okTop, 5000 - 372 - 345 - gap - 60);
    EXPECT_EQ(l.helpLeft, l.okLeft - 1212 - gap);
    EXPECT_EQ(l.textTop, 60);
    EXPECT_EQ(l.textWidth, 8000 - 120);
    EXPECT_EQ(l.textHeight, l.okTop - gap);
    // The gap is a third of the button's height.
    EXPECT_EQ(LayoutFor(1000, 1000, 0, 0, 0, 100, 375, 100).okTop, 1000 - 375 - 125);
    // Smaller than its own buttons: the top of OK comes out at -801, so the text height would be
    // -925 and the width 100 - 120 = -20. Both must be raised to 0.
    Layout tiny = LayoutFor(100, 100, 345, 60, 60, 1212, 372, 1212);
    EXPECT_EQ(tiny.textHeight, 0);
    EXPECT_EQ(tiny.textWidth, 0);
}

}  // namespace
}  // namespace tabrelle::pagestats
