/*
 * Checks how a site's icon is fetched and kept, first the rules on their own and then whole
 * fetches against a page server on this machine. The reply filter, the host rule and the address
 * builder are called directly with good and bad input. The fetches go through FetchSiteIcon with
 * an Inet control, and the returned path, the folder's content and the control's busy state show
 * what came of them.
 */
#include "app/mainwindow/favicon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testsupport/pageserver.h"

namespace fs = std::filesystem;
using namespace tabrelle::favicon;

TEST(SiteIcon, WhichRepliesAndHostsQualify) {
    // The filter turns on the second byte: ico has 0 there and passes, while png has 'P' and gif
    // has 'I', so both fail even with status 200.
    const std::vector<std::uint8_t> ico{0, 0, 1, 0}, png{0x89, 'P', 'N', 'G'}, gif{'G', 'I', 'F', '8'};
    EXPECT_TRUE(KeepIconReply(200, ico));
    EXPECT_FALSE(KeepIconReply(200, png));
    EXPECT_FALSE(KeepIconReply(200, gif));
    EXPECT_FALSE(KeepIconReply(404, ico));
    EXPECT_FALSE(KeepIconReply(200, {0}));
    EXPECT_FALSE(KeepIconReply(200, {0x85, 0}));  // an ANSI byte that is another UTF-16 character
    EXPECT_TRUE(KeepIconReply(200, {'A', 0}));

    struct Case {
        // The host comes out in lower case and without user, password or port. The fetch address
        // keeps the port, so 8443 stays there but not in the host.
        std::string page, fetch, host;
    } good[] = {
        {"http://Example.COM/a/b.html?q#f", "http://example.com/favicon.ico", "example.com"},
        {"https://127.0.0.1:8443/x", "https://127.0.0.1:8443/favicon.ico", "127.0.0.1"},
        {"http://user:pw@my-host.test/", "http://my-host.test/favicon.ico", "my-host.test"},
    };
    for (const auto& c : good) {
        IconTarget t;
        ASSERT_TRUE(IconTargetOf(c.page, t)) << c.page;
        EXPECT_EQ(t.fetchURL, c.fetch);
        EXPECT_EQ(t.host, c.host);
    }
    // Some of these have another scheme or none; the others have a host that is empty or holds a
    // character outside the allowed set, such as a colon or an underscore.
    for (const char* bad : {"ftp://example.com/", "file:///etc/passwd", "about:blank", "http://", "not a url",
                            "http://[::1]/", "http://under_score.test/", "javascript:alert(1)"}) {
        IconTarget t;
        EXPECT_FALSE(IconTargetOf(bad, t)) << bad;
    }
    EXPECT_FALSE(IconFileHost(".."));
    EXPECT_FALSE(IconFileHost(".hidden"));
    EXPECT_FALSE(IconFileHost("a..b"));
    EXPECT_FALSE(IconFileHost("a/b"));
    EXPECT_TRUE(IconFileHost("www.example-site.com"));
}

TEST(SiteIcon, FetchedFromALocalServer) {
    testsupport::TempDir dir;
    const std::string folder = (dir / "FavIcons").string();
    // An icon with bytes above 0x7F and a NUL well inside, kept byte for byte.
    static const char kIco[] = "\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\xFF\xFE\x80\0\r\n\x1A";
    // The length is passed because a plain C string would end at the first NUL; the 1 taken off is
    // the literal's own terminator.
    std::string ico(kIco, sizeof kIco - 1);
    {
        testsupport::PageServer server;
        server.Add("favicon.ico", ico);
        Inet inet;
        const std::string path = FetchSiteIcon(inet, server.Url("/page.html"), folder, nullptr);
        ASSERT_EQ(path, (fs::path(folder) / "127.0.0.1.ico").string());
        std::ifstream in(path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, ico);
        EXPECT_FALSE(inet.StillExecuting());
        EXPECT_NE(server.RequestLog().find("/favicon.ico"), std::string::npos);
    }
    // The icon just kept has to go, or the loop's check on the folder would find it.
    fs::remove_all(folder);
    struct Case {
        const char* what;
        std::string body;  // empty: no icon on the server (404)
    } cases[] = {
        {"png", std::string("\x89PNG\r\n\x1A\n", 8)},
        {"404", ""},
        {"one byte", std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        testsupport::PageServer server;
        if (!c.body.empty()) server.Add("favicon.ico", c.body);
        Inet inet;
        EXPECT_EQ(FetchSiteIcon(inet, server.Url("/"), folder, nullptr), "") << c.what;
        // A missing folder passes as well as an empty one; a file left behind, even a temporary
        // one, fails.
        EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder)) << c.what;
    }
}

TEST(SiteIcon, ABusyControlOrAnOddHostFetchesNothing) {
    testsupport::TempDir dir;
    testsupport::PageServer server;
    server.Add("favicon.ico", std::string("\0\0\1\0", 4));
    const std::string folder = (dir / "FavIcons").string();
    Inet inet;
    std::string nested;
    // While one fetch runs, a second is refused at once.
    const std::string outer = FetchSiteIcon(inet, server.Url("/"), folder, [&] {
        // The pump runs while the outer fetch holds the control. The suffix makes nested non-empty
        // although the refused fetch returns "", so a second pump call does not try again.
        if (nested.empty()) nested = FetchSiteIcon(inet, server.Url("/"), folder, nullptr) + "(done)";
    });
    EXPECT_FALSE(outer.empty());
    EXPECT_EQ(nested, "(done)");
    // A control of its own, so that a refusal comes from the host's underscore and not from a busy
    // control.
    Inet other;
    const std::string odd = "http://odd_host.test:" + std::to_string(server.port()) + "/";
    EXPECT_EQ(FetchSiteIcon(other, odd, (dir / "Odd").string(), nullptr), "");
    EXPECT_FALSE(fs::exists(dir / "Odd"));
}
