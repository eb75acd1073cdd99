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
