#include "platform/webkit/savename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using webbrowser::PlainSaveName;

TEST(PlainSaveName, NamesFromServersAndAddressesBecomePlainFileNames) {
    struct Case {
        const char* proposed;
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"report.pdf", "http://h/x", "report.pdf"},
        // Only the last part of a path, whichever separator it uses.
        {"../../x.bin", "http://h/x", "x.bin"},
        {"a/b/c.txt", "http://h/x", "c.txt"},
        {"..\\..\\win.ini", "http://h/x", "win.ini"},
        {"/etc/passwd", "http://h/x", "passwd"},
        // Nothing hidden, nothing a file system refuses, no control characters.
        {"...hidden", "http://h/x", "hidden"},
        {" spaced. ", "http://h/x", "spaced"},
        {"a\r\nb\x01.txt", "http://h/x", "ab.txt"},
        {"q?*:<>|\".txt", "http://h/x", "q.txt"},
        // Nothing usable proposed: the address's last segment, decoded first,
        // so that an escaped separator brings no path back.
        {"", "http://h/files/data.bin?x=1#top", "data.bin"},
        {"..", "http://h/dir/My%20File.zip", "My File.zip"},
        {"", "http://h/dir/..%2F..%2Fevil.sh", "evil.sh"},
        {"", "http://h/dir/%2e%2e", "download"},
        {"", "http://h/", "download"},
        {"", "http://h", "download"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainSaveName(c.proposed, c.url), c.name) << c.proposed << " " << c.url;
}

TEST(PlainSaveName, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // é, two bytes each
    const std::string out = PlainSaveName(name + ".txt", "http://h/");
    EXPECT_LE(out.size(), 120u);
    EXPECT_EQ(out.size() % 2, 0u);
    EXPECT_EQ(out, name.substr(0, 120));
}

TEST(SaveReferer, ThePageGoesAlongUnlessItWouldLeaveASecurePageOrIsNoWebPage) {
    struct Case {
        const char* page;
        const char* target;
        const char* referer;
    };
    const Case cases[] = {
        {"http://h/p.html", "http://h/f.bin", "http://h/p.html"},
        {"http://h/p.html#part", "http://o/f.bin", "http://h/p.html"},
        {"http://h/p.html", "https://h/f.bin", "http://h/p.html"},
        {"https://h/p.html", "https://o/f.bin", "https://h/p.html"},
        {"HTTPS://h/p.html", "HTTPS://o/f.bin", "HTTPS://h/p.html"},
        // Not from a secure page to a plain one.
        {"https://h/p.html", "http://h/f.bin", ""},
        {"https://h/p.html", "ftp://h/f.bin", ""},
        // Not from what is no web page.
        {"file:///home/u/p.html", "http://h/f.bin", ""},
        {"about:blank", "http://h/f.bin", ""},
        {"", "http://h/f.bin", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(webbrowser::SaveReferer(c.page, c.target), c.referer) << c.page << " " << c.target;
}

TEST(TemporarySaveName, IsHiddenAndNeverTheNameItself) {
    const std::string t = webbrowser::TemporarySaveName("x.bin", "0123abcd");
    EXPECT_EQ(t, ".x.bin.0123abcd.part");
    EXPECT_NE(t, "x.bin");
}

}  // namespace
