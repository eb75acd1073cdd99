// The history index writer on real files: layout, addresses kept and left
// out, repeat visits across runs, the timed write, a wiped index.
#include "platform/wininet/history/history_writer.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/testsupport/testsupport.h"

using namespace wininet;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
std::uint32_t U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint64_t U64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
    return v;
}

// What a reader takes from each "URL " of the file.
struct Seen {
    std::string text;
    std::u16string title;
    std::uint32_t hits;
    std::uint64_t visit;
};
std::vector<Seen> Records(const Bytes& b) {
    std::vector<Seen> out;
    for (std::size_t r = 0; r + 4 <= b.size(); ++r) {
        if (std::memcmp(b.data() + r, "URL ", 4) != 0) continue;
        const std::size_t u = U16(b, r + 52), d = U16(b, r + 68);
        Seen s;
        s.text = std::string(reinterpret_cast<const char*>(b.data() + r + u));
        EXPECT_LE(r + u + s.text.size(), r + d);
        const std::size_t t = U16(b, r + d + 16);
        for (std::size_t k = 0; k < t; k += 2) s.title += static_cast<char16_t>(U16(b, r + d + 20 + k));
        s.hits = U16(b, r + 84);
        s.visit = U64(b, r + 8);
        out.push_back(s);
    }
    return out;
}

class Writer : public ::testing::Test {
protected:
    HistoryIndexWriter::Options Opts(bool scheduled = false) {
        return {path, std::chrono::milliseconds(100), scheduled, "alice"};
    }
    testsupport::TempDir dir;
    std::string path = (dir.path() / "History.IE5" / "index.dat").string();
};

}  // namespace

TEST(RecordableAddress, KeepsWebAndFileAddressesWithoutCredentials) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://www.example.com/a?b=1#c", "http://www.example.com/a?b=1#c"},
        {"HTTPS://Example.com/", "https://Example.com/"},
        {"http://user:secret@example.com:8080/p?mail=a@b.c", "http://example.com:8080/p?mail=a@b.c"},
        {"ftp://anonymous@ftp.example.org/pub/", "ftp://ftp.example.org/pub/"},
        {"http://a@b@example.com/", "http://example.com/"},
        {"http://example.com/?q=x@y", "http://example.com/?q=x@y"},
        {"file:///home/me/page.html", "file:///home/me/page.html"},
        {"http://example.com/a b\tc", "http://example.com/a%20b%09c"},
        {"about:blank", ""},
        {"data:text/html,URL x", ""},
        {"javascript:alert(1)", ""},
        {"http:///nohost", ""},
        {"http://user@/x", ""},
        {"mailto:a@b.c", ""},
        {"no address", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RecordableAddress(in), out) << in;
}

TEST_F(Writer, WritesTheLayoutTheReaderWalks) {
    {
        HistoryIndexWriter w(Opts());
        w.DocumentCommitted("http://user:pw@www.example.com/page", 0x01DC000011112222ULL);
        w.TitleArrived("http://user:pw@www.example.com/page", "Caf\xc3\xa9 \xd0\x9f");
        w.DocumentCommitted("http://www.example.com/page", 0x01DC000011113333ULL);  // second visit
        w.DocumentCommitted("https://other.example/", 0x01DC000011114444ULL);
        w.DocumentCommitted("about:blank");
        ASSERT_TRUE(w.Flush());
        EXPECT_FALSE(w.Dirty());
    }
    const Bytes b = ReadAll(path);
    ASSERT_GE(b.size(), 64u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 23), 4), " 5.2");
    const auto seen = Records(b);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Visited: alice@http://www.example.com/page");
    EXPECT_EQ(seen[0].title, u"Caf\u00e9 \u041f");
    EXPECT_EQ(seen[0].hits, 4u);
    EXPECT_EQ(seen[0].visit, 0x01DC000011113333ULL);
    EXPECT_EQ(seen[1].text, "Visited: alice@https://other.example/");
    EXPECT_EQ(seen[1].hits, 2u);
    EXPECT_TRUE(seen[1].title.empty());
    EXPECT_EQ(std::string(b.begin(), b.end()).find("pw"), std::string::npos);

    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing but the index is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Writer, ANextRunCarriesOn) {
    {
        HistoryIndexWriter w(Opts());
        w.DocumentCommitted("http://a.example/", 100);
        w.TitleArrived("http://a.example/", "A page");
    }  // written at the end
    {
        HistoryIndexWriter w(Opts());
        EXPECT_EQ(w.Count(), 1u);
        w.DocumentCommitted("http://a.example/", 200);
        w.DocumentCommitted("http://b.example/", 300);
    }
    const auto seen = Records(ReadAll(path));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].hits, 4u);
    EXPECT_EQ(seen[0].title, u"A page");
    EXPECT_EQ(seen[0].visit, 200u);
    EXPECT_EQ(seen[1].hits, 2u);

    // A file of another layout is replaced, not taken up.
    testsupport::WriteFile(path, std::string(200, 'x'));
    {
        HistoryIndexWriter w(Opts());
        EXPECT_EQ(w.Count(), 0u);
        w.DocumentCommitted("http://c.example/", 1);
    }
    ASSERT_EQ(Records(ReadAll(path)).size(), 1u);
}

TEST_F(Writer, NoStrayRecordMarks) {
    HistoryIndexWriter w(Opts());
    // A visit time whose low bytes spell the mark, and a title holding it
    // as two UTF-16 units.
    w.DocumentCommitted("http://t.example/", 0x01DC0000204C5255ULL);
    w.DocumentCommitted("http://u.example/", 0x01DC0001ULL);
    w.TitleArrived("http://u.example/", "ok \xe5\x89\x95\xe2\x81\x8c tail");  // U+5255 U+204C
    ASSERT_TRUE(w.Flush());
    const auto seen = Records(ReadAll(path));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].visit, 0x01DC0000204C5256ULL);
    EXPECT_EQ(seen[1].title, u"ok ");
}

TEST_F(Writer, WritesOnceAfterTheDelay) {
    HistoryIndexWriter w(Opts(true));
    w.DocumentCommitted("http://a.example/");
    w.TitleArrived("http://a.example/", "Title");
    EXPECT_FALSE(fs::exists(path));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE),
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(w.Dirty());
    const auto seen = Records(ReadAll(path));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, u"Title");
}

TEST_F(Writer, AWipedIndexStartsAfresh) {
    HistoryIndexWriter w(Opts());
    w.DocumentCommitted("http://old.example/", 1);
    w.DocumentCommitted("http://kept.example/", 2);
    ASSERT_TRUE(w.Flush());

    // Deleted while the program runs: only what came after returns.
    fs::remove(path);
    w.DocumentCommitted("http://kept.example/", 3);
    w.DocumentCommitted("http://new.example/", 4);
    ASSERT_TRUE(w.Flush());
    auto seen = Records(ReadAll(path));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Visited: alice@http://kept.example/");
    EXPECT_EQ(seen[0].hits, 2u);
    EXPECT_EQ(seen[1].text, "Visited: alice@http://new.example/");

    // Replaced by another file (a wipe that overwrites and renames).
    testsupport::WriteFile(path + ".other", "");
    fs::rename(path + ".other", path);
    w.DocumentCommitted("http://third.example/", 5);
    ASSERT_TRUE(w.Flush());
    seen = Records(ReadAll(path));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Visited: alice@http://third.example/");
}

TEST_F(Writer, AFailedWriteKeepsTheTable) {
    HistoryIndexWriter w(Opts());
    w.DocumentCommitted("http://a.example/", 1);
    // A file where the folder should be.
    testsupport::WriteFile(fs::path(path).parent_path(), "in the way");
    EXPECT_FALSE(w.Flush());
    EXPECT_TRUE(w.Dirty());
    fs::remove(fs::path(path).parent_path());
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(Records(ReadAll(path)).size(), 1u);
}
