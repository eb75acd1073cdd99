/*
 * Checks URL splitting, combining, canonicalising and building, the cache index and its private
 * folder against fixed expected results. Two helpers turn the buffer-and-length calls into plain
 * values, so the table-driven tests can compare strings row by row. The length argument works both
 * ways: it carries the buffer's capacity in and the text length out, so it has to be set again
 * before a further call. Where a test expects a refusal, it checks the reported reason, the needed
 * size or both. The folder test changes a process-wide environment variable and puts it back at
 * the end.
 */
#include "platform/wininet/urlfuncs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace {

// The member order matters, because the case table fills this by position. When `ok` is false the
// other members carry no result.
struct Cracked {
    bool ok;
    int scheme;
    int port;
    std::string host, user, password, path, extra;
};

// Each length goes in as the capacity, 2048, and comes back as the part's length without its
// terminator, which is what the `assign` calls rely on. An absent part comes back with length 0
// and so becomes an empty string.
Cracked Crack(const std::string& url) {
    char host[2048], user[2048], pass[2048], path[2048], extra[2048];
    URL_COMPONENTSA c;
    c.lpszHostName = host, c.dwHostNameLength = 2048;
    c.lpszUserName = user, c.dwUserNameLength = 2048;
    c.lpszPassword = pass, c.dwPasswordLength = 2048;
    c.lpszUrlPath = path, c.dwUrlPathLength = 2048;
    c.lpszExtraInfo = extra, c.dwExtraInfoLength = 2048;
    Cracked r{};
    r.ok = InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &c) != 0;
    // Leaves before the lengths are read: after a failure they need not describe text, and the
    // buffers were never initialised.
    if (!r.ok) return r;
    r.scheme = c.nScheme;
    r.port = c.nPort;
    r.host.assign(host, c.dwHostNameLength);
    r.user.assign(user, c.dwUserNameLength);
    r.password.assign(pass, c.dwPasswordLength);
    r.path.assign(path, c.dwUrlPathLength);
    r.extra.assign(extra, c.dwExtraInfoLength);
    return r;
}

// The rows fix the less obvious outcomes. An unlisted scheme such as `about:` still succeeds, as
// INTERNET_SCHEME_UNKNOWN, while text with no scheme fails. A missing port becomes the scheme's
// default, 443 for https, or 0 where there is none. Query and fragment stay together in `extra`,
// but the `?` inside a javascript URL stays in the path. Port 99999 fails because a port must fit
// 16 bits, at most 65535.
TEST(UrlCrack, SplitsAsTheProgramExpects) {
    struct Case {
        const char* url;
        Cracked want;
    } cases[] = {
        {"http://joe:pw@www.example.com:8080/dir/page.htm?q=1&r=2#frag",
         {true, INTERNET_SCHEME_HTTP, 8080, "www.example.com", "joe", "pw", "/dir/page.htm", "?q=1&r=2#frag"}},
        {"https://example.com", {true, INTERNET_SCHEME_HTTPS, 443, "example.com", "", "", "", ""}},
        {"HTTP://Example.com/a%20b#x", {true, INTERNET_SCHEME_HTTP, 80, "Example.com", "", "", "/a%20b", "#x"}},
        {"ftp://files.example.org/pub/", {true, INTERNET_SCHEME_FTP, 21, "files.example.org", "", "", "/pub/", ""}},
        {"file:///home/u/a.html", {true, INTERNET_SCHEME_FILE, 0, "", "", "", "/home/u/a.html", ""}},
        {"mailto:a@b.c", {true, INTERNET_SCHEME_MAILTO, 0, "", "", "", "a@b.c", ""}},
        {"javascript:void(window.open('x?y'))",
         {true, INTERNET_SCHEME_JAVASCRIPT, 0, "", "", "", "void(window.open('x?y'))", ""}},
        {"about:blank", {true, INTERNET_SCHEME_UNKNOWN, 0, "", "", "", "blank", ""}},
        {"http://10.0.0.1:81", {true, INTERNET_SCHEME_HTTP, 81, "10.0.0.1", "", "", "", ""}},
        {"www.example.com/page", {false, 0, 0, "", "", "", "", ""}},
        {"", {false, 0, 0, "", "", "", "", ""}},
        {"http://host:99999/", {false, 0, 0, "", "", "", "", ""}},
        {"http://host:8x/", {false, 0, 0, "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        Cracked got = Crack(c.url);
        // ASSERT ends the whole test at the first row whose success flag differs; the EXPECT
        // checks below let the remaining rows run.
        ASSERT_EQ(got.ok, c.want.ok) << c.url;
        if (!got.ok) continue;
        EXPECT_EQ(got.scheme, c.want.scheme) << c.url;
        EXPECT_EQ(got.port, c.want.port) << c.url;
        EXPECT_EQ(got.host, c.want.host) << c.url;
        EXPECT_EQ(got.user, c.want.user) << c.url;
        EXPECT_EQ(got.password, c.want.password) << c.url;
        EXPECT_EQ(got.path, c.want.path) << c.url;
        EXPECT_EQ(got.extra, c.want.extra) << c.url;
    }
}

// "example.com" has 11 characters, so 12 are needed with the terminator and the 4 offered are too
// few. The URL length of 0 makes the call take the text up to its terminator.
TEST(UrlCrack, SmallBufferReportsTheNeededLength) {
    char host[4];
    URL_COMPONENTSA c;
    c.lpszHostName = host;
    c.dwHostNameLength = sizeof host;
    EXPECT_FALSE(InternetCrackUrlA("http://example.com/", 0, 0, &c));
    EXPECT_EQ(wininet::LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(c.dwHostNameLength, 12u);
}

// The "<fail>" marker equals no expected URL, so a failed call shows up as an ordinary mismatch.
std::string Combine(const char* base, const char* rel, DWORD flags = 0) {
    char buf[256];
    DWORD len = sizeof buf;
    return InternetCombineUrlA(base, rel, buf, &len, flags) ? std::string(buf, len) : "<fail>";
}

// The base directory is /b/c/, so `../../../g` climbs two levels to the root and the surplus `..`
// is dropped. An empty reference keeps the base's query but loses its fragment, and `http:g`,
// which repeats the base's scheme, is resolved as a relative path.
TEST(UrlCombine, ResolvesReferences) {
    const char* base = "http://a.com/b/c/d.htm?q#f";
    struct Case {
        const char* rel;
        const char* want;
    } cases[] = {
        {"g.htm", "http://a.com/b/c/g.htm"},
        {"../g", "http://a.com/b/g"},
        {"../../../g", "http://a.com/g"},
        {"/g", "http://a.com/g"},
        {"//other.org/x", "http://other.org/x"},
        {"?y", "http://a.com/b/c/d.htm?y"},
        {"#s", "http://a.com/b/c/d.htm?q#s"},
        {"", "http://a.com/b/c/d.htm?q"},
        {"./", "http://a.com/b/c/"},
        {"https://z.net/p", "https://z.net/p"},
        {"http:g", "http://a.com/b/c/g"},
        {"my page.htm", "http://a.com/b/c/my%20page.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(Combine(base, c.rel), c.want) << c.rel;
    EXPECT_EQ(Combine(base, "my page.htm", ICU_NO_ENCODE), "http://a.com/b/c/my page.htm");
}

TEST(UrlCanonicalize, EscapesAndRemovesDots) {
    char buf[256];
    DWORD len = sizeof buf;
    // The `.` segment vanishes, `b/..` cancels out, the scheme becomes lower case and the space
    // becomes %20.
    ASSERT_TRUE(InternetCanonicalizeUrlA("HTTP://host/a/./b/../c d.htm", buf, &len, 0));
    EXPECT_EQ(std::string(buf, len), "http://host/a/c%20d.htm");
    len = sizeof buf;
    ASSERT_TRUE(InternetCanonicalizeUrlA("http://host/a%20b", buf, &len, ICU_DECODE | ICU_NO_ENCODE));
    EXPECT_EQ(std::string(buf, len), "http://host/a b");
    len = sizeof buf;
    ASSERT_TRUE(InternetCanonicalizeUrlA("http://host", buf, &len, 0));
    EXPECT_EQ(std::string(buf, len), "http://host/");

    std::string longUrl = "http://host/" + std::string(300, 'x');
    len = sizeof buf;
    EXPECT_FALSE(InternetCanonicalizeUrlA(longUrl.c_str(), buf, &len, 0));
    EXPECT_EQ(wininet::LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The URL is 12 + 300 = 312 characters, so 313 is reported. A failure counts the terminator,
    // while the successful calls above return the length without it.
    EXPECT_EQ(len, longUrl.size() + 1);
}

// The component lengths stay 0 while the pointers are set, so each part is read up to its
// terminator. The strings must outlive the calls, since the structure only points into them.
TEST(UrlCreate, BuildsFromPartsAndOmitsDefaultPorts) {
    URL_COMPONENTSA c;
    std::string host = "example.com", path = "/a b", extra = "?x=1", user = "u", pass = "p";
    c.nScheme = INTERNET_SCHEME_HTTP;
    c.nPort = 80;
    c.lpszHostName = host.data();
    c.lpszUrlPath = path.data();
    c.lpszExtraInfo = extra.data();
    char buf[256];
    DWORD len = sizeof buf;
    ASSERT_TRUE(InternetCreateUrlA(&c, 0, buf, &len));
    EXPECT_EQ(std::string(buf, len), "http://example.com/a b?x=1");
    c.nPort = 8080;
    c.lpszUserName = user.data();
    c.lpszPassword = pass.data();
    len = sizeof buf;
    ASSERT_TRUE(InternetCreateUrlA(&c, ICU_ESCAPE, buf, &len));
    EXPECT_EQ(std::string(buf, len), "http://u:p@example.com:8080/a%20b?x=1");
    len = 5;
    EXPECT_FALSE(InternetCreateUrlA(&c, 0, buf, &len));
    // The escaped URL has 37 characters, plus one. This size is expected even though the call
    // passes no ICU_ESCAPE; the unescaped text would need 36.
    EXPECT_EQ(len, 38u);  // room for the escaped text and its terminator
}

TEST(UrlCacheIndex, CommitsAndLooksUpWithBufferRules) {
    testsupport::TempDir dir;
    const auto file = dir / "img.gif";
    ASSERT_TRUE(testsupport::WriteFile(file, "GIF89a-12345"));
    const std::string url = "http://127.0.0.1/pics/img.gif";
    FILETIME mod = wininet::FileTimeFromUnix(1000000000);
    const char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\n";
    // A headers length of 0 with a non-null pointer means the text is measured up to its
    // terminator. The stored size checked below counts that terminator too.
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), file.c_str(), nullptr, &mod, NORMAL_CACHE_ENTRY, headers, 0, "gif",
                                     nullptr));

    // With no buffer and a size of 0, the first lookup only asks how much room the record and its
    // texts need.
    DWORD size = 0;
    EXPECT_FALSE(GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size));
    EXPECT_EQ(wininet::LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(size, sizeof(INTERNET_CACHE_ENTRY_INFOA));

    // 64-bit elements align the storage for a record that holds pointers. Dividing by 8 and adding
    // 1 never falls short: 201 bytes give 26 elements, or 208 bytes.
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    ASSERT_TRUE(GetUrlCacheEntryInfoA(url.c_str(), info, &size));
    EXPECT_EQ(std::string(info->lpszSourceUrlName), url);
    EXPECT_EQ(std::string(info->lpszLocalFileName), file.string());
    EXPECT_EQ(std::string(info->lpszFileExtension), "gif");
    EXPECT_EQ(std::string(info->lpHeaderInfo), headers);
    EXPECT_EQ(info->dwHeaderInfoSize, sizeof headers);
    EXPECT_EQ(info->dwSizeLow, 12u);
    EXPECT_EQ(info->LastModifiedTime.dwLowDateTime, mod.dwLowDateTime);
    EXPECT_EQ(info->CacheEntryType, NORMAL_CACHE_ENTRY);

    // Restores the full capacity in bytes, so the coming failure can only be about the missing
    // entry and not about room.
    size = static_cast<DWORD>(buffer.size() * 8);
    EXPECT_FALSE(GetUrlCacheEntryInfoA("http://127.0.0.1/other.gif", info, &size));
    EXPECT_EQ(wininet::LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A file removed from the cache folder (a wipe) is no longer an entry.
    std::filesystem::remove(file);
    size = static_cast<DWORD>(buffer.size() * 8);
    EXPECT_FALSE(GetUrlCacheEntryInfoA(url.c_str(), info, &size));
    EXPECT_EQ(wininet::LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Expects version 1.2 without setting it, so it depends on no earlier SetVersionForTests call in
// the process still being in force.
TEST(UrlVersion, AnswersVersionOption) {
    INTERNET_VERSION_INFO v;
    DWORD len = sizeof v;
    ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_VERSION, &v, &len));
    EXPECT_EQ(v.dwMajorVersion, 1u);
    EXPECT_EQ(v.dwMinorVersion, 2u);
}

}  // namespace

namespace {

// Keeps only the permission bits, dropping the file type. A path that can't be read gives -1, so a
// missing folder never passes for a private one.
int ModeOf(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The URL cache sits in the temporary Internet files folder, below
// Content.IE5, and no level of it is open to other users, even one that
// was made open before.
TEST(UrlCacheFolder, LivesBelowContentIe5AndEveryLevelIsPrivate) {
    testsupport::TempDir dir;
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copies the old value, because the pointer from `getenv` may stop being valid once `setenv`
    // changes the variable.
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    // Creates the top level in advance and opens it to 0755, so the check below proves that an
    // existing folder is tightened and not just that new ones start private.
    std::filesystem::create_directories(dir / "tabrelle");
    ::chmod((dir / "tabrelle").c_str(), 0755);
    const std::string folder = wininet::UrlCacheFolder();
    EXPECT_EQ(folder, (dir / "tabrelle" / "Content.IE5" / "urlcache").string());
    for (auto p : {dir / "tabrelle", dir / "tabrelle" / "Content.IE5", dir / "tabrelle" / "Content.IE5" / "urlcache"})
        EXPECT_EQ(ModeOf(p), 0700) << p;
    EXPECT_EQ(wininet::ContentFolder("webkit"), (dir / "tabrelle" / "Content.IE5" / "webkit").string());
    // Restores the variable for later tests in the same process. Unset and empty are kept apart,
    // and the checks above are EXPECTs so that a failed one still reaches this point.
    if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
