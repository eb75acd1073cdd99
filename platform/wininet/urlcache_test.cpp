// Recording into the URL cache: files, entries and the size cap.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testsupport/testsupport.h"
#include "platform/wininet/urlcache.h"
#include "platform/wininet/urlfuncs.h"

namespace {

bool Found(const std::string& url) {
    DWORD size = 0;
    GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
    std::vector<char> buf(size ? size : 1);
    return size && GetUrlCacheEntryInfoA(url.c_str(), reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data()), &size);
}

TEST(UrlCacheRecording, EntriesPointAtPrivateFilesNamedWithoutTheUrl) {
    const std::string url = "http://127.0.0.1/../../etc/x.PNG?q=1";
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(url, "bytes", "HTTP/1.1 200 OK\r\n\r\n", 1000000000));
    std::filesystem::path file = wininet::UrlCacheFileFor(url);
    EXPECT_EQ(file.parent_path(), std::filesystem::path(wininet::UrlCacheFolder()));
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_EQ(testsupport::ReadFile(file), "bytes");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    DWORD size = 0;
    GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
    std::vector<char> buf(size);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data());
    ASSERT_TRUE(GetUrlCacheEntryInfoA(url.c_str(), info, &size));
    EXPECT_EQ(info->dwSizeLow, 5u);
    EXPECT_STREQ(info->lpszFileExtension, "png");
    EXPECT_EQ(std::string(info->lpHeaderInfo), "HTTP/1.1 200 OK\r\n\r\n");
    FILETIME expect = wininet::FileTimeFromUnix(1000000000);
    EXPECT_EQ(info->LastModifiedTime.dwLowDateTime, expect.dwLowDateTime);

    // A newer copy replaces the old one.
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(url, "newer", ""));
    EXPECT_EQ(testsupport::ReadFile(file), "newer");
}

TEST(UrlCacheRecording, TheOldestFilesGiveWayUnderTheCap) {
    wininet::SetUrlCacheLimit(250);
    const std::string a = "http://127.0.0.1/a", b = "http://127.0.0.1/b", c = "http://127.0.0.1/c";
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(a, std::string(100, 'a'), ""));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(b, std::string(100, 'b'), ""));
    // Make a the older one for certain.
    std::filesystem::last_write_time(wininet::UrlCacheFileFor(a),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(c, std::string(100, 'c'), ""));
    EXPECT_FALSE(Found(a)) << "the oldest went";
    EXPECT_TRUE(Found(b));
    EXPECT_TRUE(Found(c));
    // Replacing an entry does not count its old copy.
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(c, std::string(150, 'c'), ""));
    EXPECT_TRUE(Found(b));
    EXPECT_FALSE(wininet::RecordUrlCacheEntry("http://127.0.0.1/big", std::string(251, 'x'), ""))
        << "larger than the whole cap";
    EXPECT_TRUE(Found(b));
    EXPECT_TRUE(Found(c));
    wininet::SetUrlCacheLimit(50ull * 1024 * 1024);
}

}  // namespace

namespace {

TEST(UrlCacheRecording, RecordsAskedForLaterAreWrittenInOrderAndTheCapHoldsAfterAWipe) {
    wininet::SetUrlCacheLimit(300);
    const std::string u = "http://127.0.0.1/later";
    for (char c : std::string("abc")) wininet::RecordUrlCacheEntryLater(u, std::string(50, c), "");
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    EXPECT_EQ(testsupport::ReadFile(wininet::UrlCacheFileFor(u)), std::string(50, 'c')) << "the last one asked wins";
    // Others empty the folder behind the recorder's back; its count must
    // not make it refuse or evict what still fits.
    for (const auto& e : std::filesystem::directory_iterator(wininet::UrlCacheFolder()))
        if (e.path().filename().string().rfind("index.db", 0) != 0) std::filesystem::remove(e.path());
    for (int i = 0; i < 3; ++i)
        wininet::RecordUrlCacheEntryLater("http://127.0.0.1/w" + std::to_string(i), std::string(100, 'w'), "");
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Found("http://127.0.0.1/w" + std::to_string(i))) << i;
    wininet::RecordUrlCacheEntryLater("http://127.0.0.1/w3", std::string(100, 'w'), "");
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    std::uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(wininet::UrlCacheFolder()))
        if (e.path().filename().string().rfind("index.db", 0) != 0) total += e.file_size();
    EXPECT_LE(total, 300u);
    EXPECT_FALSE(Found("http://127.0.0.1/w0")) << "the oldest gave way";
    EXPECT_TRUE(Found("http://127.0.0.1/w3"));
    wininet::SetUrlCacheLimit(50ull * 1024 * 1024);
}

}  // namespace

namespace {

const std::string kHtml = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";

// The enumeration the URL box completes from, on a real index.
TEST(CachedPageAddresses, PrefixIsLiteralAndOnlyPagesOfWebAndFileSchemesCome) {
    const std::string base = "http://127.0.0.1:7/";
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "p%1_x.html", "<p>", kHtml));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "pA1Bx.html", "<p>", kHtml));     // % and _ as wildcards would take it
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "p\\q.html", "<p>", kHtml));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "pic.png", "png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n"));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "plain", "<p>", ""));               // no type: no extension is a page
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "style.css", "x", ""));             // no type: the extension decides
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "pxhtml", "<p>",
                                             "HTTP/1.1 200 OK\r\ncontent-type:  Application/XHTML+xml\r\n\r\n"));
    // Entries others committed: another scheme, and a page whose file is gone.
    const std::string local = wininet::UrlCacheFileFor(base + "p%1_x.html");
    ASSERT_TRUE(CommitUrlCacheEntryA("ftp://127.0.0.1:7/page.html", local.c_str(), nullptr, nullptr,
                                     NORMAL_CACHE_ENTRY, nullptr, 0, "html", nullptr));
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "pgone.html", "<p>", kHtml));
    std::filesystem::remove(wininet::UrlCacheFileFor(base + "pgone.html"));

    using V = std::vector<std::string>;
    struct Case {
        std::string prefix;
        V expect;
    } cases[] = {
        {base + "p%1_", {base + "p%1_x.html"}},
        {base + "p\\", {base + "p\\q.html"}},
        {"127.0.0.1:7/p%", {base + "p%1_x.html"}},  // without the scheme
        {"HTTP://127.0.0.1:7/PA", {base + "pA1Bx.html"}},
        {base + "p", {base + "pxhtml", base + "plain", base + "p\\q.html", base + "pA1Bx.html", base + "p%1_x.html"}},
        {base + "s", {}},
        {"ftp://127.0.0.1:7/", {}},
        {"' OR 1=1 --", {}},
        {"127.0.0.1:7/pic", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wininet::CachedPageAddresses(c.prefix, 50), c.expect) << c.prefix;
}

TEST(CachedPageAddresses, TheMostRecentComeFirstUpToTheBound) {
    const std::string base = "http://127.0.0.1:8/";
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + std::to_string(i) + ".html", "<p>", kHtml));
    EXPECT_EQ(wininet::CachedPageAddresses(base, 3),
              (std::vector<std::string>{base + "29.html", base + "28.html", base + "27.html"}));
    // A page recorded again is the most recent; "1" also begins 10-19.
    ASSERT_TRUE(wininet::RecordUrlCacheEntry(base + "1.html", "<p>", kHtml));
    const auto ones = wininet::CachedPageAddresses(base + "1", 100);
    ASSERT_EQ(ones.size(), 11u);
    EXPECT_EQ(ones.front(), base + "1.html");
    EXPECT_EQ(ones[1], base + "19.html");
    EXPECT_TRUE(wininet::CachedPageAddresses(base, 0).empty());
}

}  // namespace
