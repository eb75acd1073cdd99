// What the transfer windows decide: save names and the free-name search on
// real files, progress figures, texts, the marked-image list and the
// per-host credentials.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/features/transfers/body_spool.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_rules.h"
#include "app/foundation/programstate.h"
#include "platform/testsupport/testsupport.h"

using namespace tabrelle;
using namespace tabrelle::transfers;
namespace fs = std::filesystem;

namespace {

// The name is cut at the last slash and loses control characters, while a backslash stays an
// ordinary character. A last segment of "." or ".." yields an empty name, so a caller has to be
// ready for nothing left.
TEST(SaveNames, OnlyTheLastSegmentWithoutControlCharacters) {
    // The case with an embedded zero byte gives its length, 9, because a plain literal would end
    // at "ev" and the rest would go untested.
    const std::pair<std::string, std::string> cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"../x.jpg", "x.jpg"},
        {"a/b.jpg", "b.jpg"},
        {"/etc/passwd", "passwd"},
        {std::string("ev\0il.jpg", 9), "evil.jpg"},
        {"tab\there\r\n.png", "tabhere.png"},
        {"..", ""},
        {".", ""},
        {"dir/..", ""},
        {"dir/", ""},
        {"", ""},
        {"back\\slash.gif", "back\\slash.gif"},
    };
    for (const auto& [given, saved] : cases) EXPECT_EQ(saved, SafeSaveName(given)) << given;
}

// Try 0 is the name itself; later tries put "-n" before the last dot, which is why
// "archive.tar.gz" becomes "archive.tar-12.gz".
TEST(SaveNames, CandidatesOfTheFreeNameSearch) {
    EXPECT_EQ("photo.jpg", CandidateName("photo.jpg", 0));
    EXPECT_EQ("photo-1.jpg", CandidateName("photo.jpg", 1));
    EXPECT_EQ("archive.tar-12.gz", CandidateName("archive.tar.gz", 12));
    EXPECT_EQ("README-2.", CandidateName("README", 2));  // the "." even without extension
}

std::string Slurp(const fs::path& p) { return testsupport::ReadFile(p); }

// Takes over the descriptor and closes it after writing. A failed ASSERT leaves this helper but
// not the calling test, which goes on to its own checks.
void WriteAndClose(const CreatedFile& f, const std::string& bytes) {
    ASSERT_GE(f.fd, 0) << f.error;
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(f.fd, bytes.data(), bytes.size()));
    ::close(f.fd);
}

TEST(FreeFiles, ClashesGetNumbersAndNothingIsReplacedOrFollowed) {
    testsupport::TempDir dir, outside;
    const std::string folder = dir.path().string();
    WriteAndClose(CreateFreeFile(folder, "photo.jpg"), "one");
    // The trailing slash must lead to the same folder: the name then clashes with the first file
    // and gets "-1".
    WriteAndClose(CreateFreeFile(folder + "/", "photo.jpg"), "two");
    WriteAndClose(CreateFreeFile(folder, "photo.jpg"), "three");
    EXPECT_EQ("one", Slurp(dir / "photo.jpg"));
    EXPECT_EQ("two", Slurp(dir / "photo-1.jpg"));
    EXPECT_EQ("three", Slurp(dir / "photo-2.jpg"));

    // A planted link, even one to nothing, is a clash: the target stays untouched.
    testsupport::TempDir links;
    ASSERT_TRUE(testsupport::WriteFile(outside / "secret", "keep"));
    fs::create_symlink(outside / "secret", links / "pic.png");
    fs::create_symlink(outside / "missing", links / "pic-1.png");
    // Tries 0 and 1 meet the two links, so "pic-2.png" is the first free name.
    const CreatedFile f = CreateFreeFile(links.path().string(), "pic.png");
    EXPECT_EQ((links / "pic-2.png").string(), f.path);
    WriteAndClose(f, "img");
    EXPECT_EQ("keep", Slurp(outside / "secret"));
    // Had the dangling link been followed on creation, the missing target would now exist.
    EXPECT_FALSE(fs::exists(outside / "missing"));

    // A name from the page never leaves the folder.
    const CreatedFile up = CreateFreeFile(folder, "../escape.jpg");
    EXPECT_EQ((dir / "escape.jpg").string(), up.path);
    WriteAndClose(up, "x");
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.jpg"));

    // A folder that is gone, and a name with nothing left.
    EXPECT_EQ(ENOENT, CreateFreeFile(folder + "/gone", "a.jpg").error);
    // ".." is reduced to an empty name, so no file is made and the descriptor stays at -1.
    EXPECT_EQ(-1, CreateFreeFile(folder, "..").fd);

    // The window may stop between tries.
    int asked = 0;
    // The callback agrees once and refuses on its second call. The folder already holds photo.jpg,
    // photo-1.jpg and photo-2.jpg, so the search cannot reach a free name before it is stopped.
    const CreatedFile stopped = CreateFreeFile(folder, "photo.jpg", [&] { return ++asked < 2; });
    EXPECT_EQ(-1, stopped.fd);
    EXPECT_EQ(ECANCELED, stopped.error);
}

// An unknown size, zero or negative, gives 0 percent, and more bytes than announced stay at 100.
// Halves go to the even neighbour: 5 of 200 is 2.5 and becomes 2, 7 of 200 is 3.5 and becomes 4.
TEST(Progress, PercentTextsAndTotals) {
    struct {
        std::int64_t received;
        std::int32_t size;
        int percent;
    } cases[] = {
        {0, 0, 0},     {500, 0, 0},     {5, -3, 0},     {1, 200, 0},  // 0.5 rounds to even 0
        {3, 200, 2},   // 1.5 -> 2
        {5, 200, 2},   // 2.5 -> 2
        {7, 200, 4},   // 3.5 -> 4
        {4000, 4000, 100}, {9000, 4000, 100}, {1234, 12345, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(c.percent, FilePercent(c.received, c.size)) << c.received << "/" << c.size;

    EXPECT_EQ("0", FormatBytes(0));
    EXPECT_EQ("999", FormatBytes(999));
    EXPECT_EQ("4,000", FormatBytes(4000));
    EXPECT_EQ("1,234,567,890", FormatBytes(1234567890));
    EXPECT_EQ("Downloading 12,345 bytes in a total of 1 File.", TotalInfoText(12345, 1));
    EXPECT_EQ("Downloading 0 bytes in a total of 2 Files.", TotalInfoText(0, 2));
    EXPECT_EQ("1,500 b of 0 b", FileBytesText(1500, 0));
    // The library's line breaks never reach the header.
    EXPECT_EQ("Basic QUJD" "REVG", BasicValue("QUJD\r\nREVG"));
}

// An empty list still counts one blank record, so Count() alone does not tell whether an image is
// marked. Append fills that record first and adds another one only after it is taken.
TEST(MarkedImages, FillAppendLookupAndComplete) {
    ImageDownloadList list;
    EXPECT_EQ(1u, list.Count());
    list.Append("http://a/1.jpg", "1.jpg", "http://a/");
    EXPECT_EQ(1u, list.Count());  // the free record 0 is filled in place
    list.Complete(4000, "");
    list.Append("http://a/2.jpg", "2.jpg", "");
    // Complete works on the record appended last. A negative size is stored as 0, which keeps the
    // total at 4000 instead of 3995.
    list.Complete(-5, "Basic eDp5");
    ASSERT_EQ(2u, list.Count());
    EXPECT_EQ(4000, list[0].Size);
    EXPECT_EQ(0, list[1].Size);
    EXPECT_EQ("Basic eDp5", list[1].Authorization);
    EXPECT_TRUE(list.Listed("http://a/1.jpg"));
    EXPECT_FALSE(list.Listed("http://A/1.jpg"));  // exact comparison
    EXPECT_EQ(4000, list.TotalSize());
    list.Empty();
    EXPECT_EQ(1u, list.Count());
    EXPECT_TRUE(list[0].URL.empty());
}

// The credentials live in process-wide state, hence the ForgetAuthorizations at both ends:
// leftovers of another test would change the lookups here.
TEST(MarkedImages, CredentialsAreKeptPerHost) {
    ForgetAuthorizations();
    RememberAuthorization("http://127.0.0.1/private/a.jpg", "Basic AAAA");
    EXPECT_EQ("Basic AAAA", Flags.LastAuthorization);
    EXPECT_EQ("Basic AAAA", LastAuthorizationFor("http://127.0.0.1/other.png"));
    EXPECT_EQ("Basic AAAA", LastAuthorizationFor("http://127.0.0.1:8080/x.png"));  // the port is always 80
    EXPECT_EQ("", LastAuthorizationFor("http://127.0.0.2/private/a.jpg"));
    RememberAuthorization("http://127.0.0.2/a.jpg", "Basic BBBB");
    // The second host's entry must not displace the first, although Flags.LastAuthorization is a
    // single value.
    EXPECT_EQ("Basic AAAA", LastAuthorizationFor("http://127.0.0.1/a.jpg"));
    EXPECT_EQ("Basic BBBB", LastAuthorizationFor("http://127.0.0.2/a.jpg"));
    ForgetAuthorizations();
    EXPECT_EQ("", LastAuthorizationFor("http://127.0.0.1/a.jpg"));
    EXPECT_EQ("", Flags.LastAuthorization);
}

// The scheme is compared without regard to case or a leading blank. The referer is dropped when an
// https page asks for an address that is not plainly https.
TEST(Referer, AnHttpsPageNamesItselfOnlyToHttpsRequests) {
    struct Case {
        const char* page;
        const char* address;
        const char* referer;
    } cases[] = {
        {"http://a.example/p.html", "http://b.example/i.jpg", "http://a.example/p.html"},
        {"http://a.example/p.html", "https://b.example/i.jpg", "http://a.example/p.html"},
        {"https://a.example/p.html", "https://b.example/i.jpg", "https://a.example/p.html"},
        {"https://a.example/p.html", "http://b.example/i.jpg", ""},
        {"HTTPS://a.example/p.html", "Http://b.example/i.jpg", ""},
        {" https://a.example/p.html", "http://b.example/i.jpg", ""},
        {"https://a.example/p.html", "b.example/i.jpg", ""},  // no scheme: not known to be https
        {"https://a.example/p.html", "HTTPS://b.example/i.jpg", "https://a.example/p.html"},
        {"", "http://b.example/i.jpg", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RefererFor(c.page, c.address), c.referer) << c.page << " -> " << c.address;
}

// The i / 251 term shifts the values as the index grows, so the bytes do not simply repeat every
// 256: index 0 gives 0, index 256 gives 1. A piece lost or written twice at such a distance
// therefore shows in the comparison.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// The last piece is whatever remains: "second" in pieces of 4 goes in as "seco" and "nd". The
// piece size must not be 0, or the loop would not advance.
void Spool(BodySpool& spool, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        spool.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, std::min(piece, bytes.size() - at));
}

std::size_t Entries(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

TEST(BodySpools, PiecesReachTheFileWholeAndNothingShowsMeanwhile) {
    testsupport::TempDir dir;
    const std::string body = Pattern(3 * 1024 * 1024 + 17);
    BodySpool spool;
    ASSERT_TRUE(spool.Open(dir.path().string()));
    // The odd piece size keeps the pieces off round block borders: 47 full pieces of 65539 bytes,
    // then one of 65412.
    Spool(spool, body, 65536 + 3);
    EXPECT_EQ(body.size(), spool.Size());
    // The bytes are spooled by now, yet the folder lists no entry, so an interrupted download
    // leaves no stray file to be seen.
    EXPECT_EQ(0u, Entries(dir.path()));
    const CreatedFile f = CreateFreeFile(dir.path().string(), "big.bin");
    ASSERT_GE(f.fd, 0);
    EXPECT_EQ(0, spool.CopyTo(f.fd));
    ::close(f.fd);
    EXPECT_EQ(body, Slurp(dir / "big.bin"));

    // Opened anew: what was spooled before is gone.
    ASSERT_TRUE(spool.Open(dir.path().string()));
    EXPECT_EQ(0u, spool.Size());
    Spool(spool, "second", 4);
    const CreatedFile g = CreateFreeFile(dir.path().string(), "small.bin");
    EXPECT_EQ(0, spool.CopyTo(g.fd));
    ::close(g.fd);
    EXPECT_EQ("second", Slurp(dir / "small.bin"));
    spool.Close();
    EXPECT_EQ(2u, Entries(dir.path()));

    // A folder that is gone: the spool is made in the temporary folder.
    const fs::path gone = dir / "gone";
    ASSERT_TRUE(spool.Open(gone.string()));
    Spool(spool, body, 100000);
    // Into a pipe, where the kernel copy refuses: read back through a buffer.
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    std::string piped;
    // A pipe holds far less than the 3 MB body. Without a second thread emptying it, CopyTo would
    // block for good.
    std::thread reader([&] {
        char buf[65536];
        // The loop ends when read returns 0, which needs the write end closed; that is why it is
        // closed before the join.
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) piped.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(0, spool.CopyTo(pipeFds[1]));
    ::close(pipeFds[1]);
    // Joined before the comparison, as the thread writes to piped until it ends.
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(body, piped);
    EXPECT_FALSE(fs::exists(gone));
}

TEST(BodySpools, AFailedWriteIsKeptAndReported) {
    testsupport::TempDir dir;
    BodySpool spool;
    ASSERT_TRUE(spool.Open(dir.path().string()));
    // The file-size limit makes the disk "full" after 64 KB.
    rlimit old{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old));
    // By default this signal ends the process. Ignored, it lets the write fail with EFBIG, which
    // is what the spool has to report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The soft limit alone is lowered, so it can be raised again without special rights.
    small.rlim_cur = 65536;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    // The first piece of 50000 fits; the second crosses the limit at 65536. The pieces after it
    // must not wipe out the recorded error.
    Spool(spool, Pattern(200000), 50000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(EFBIG, spool.Error());
    EXPECT_LT(spool.Size(), 200000u);
    const CreatedFile f = CreateFreeFile(dir.path().string(), "partial.bin");
    // The limit is lifted by now, so this EFBIG is the remembered one: a cut body is refused
    // instead of being passed off as whole.
    EXPECT_EQ(EFBIG, spool.CopyTo(f.fd));
    ::close(f.fd);
    // A closed spool has nothing to give.
    spool.Close();
    // Close also clears the error, so the spool can be opened again with a fresh state.
    EXPECT_EQ(0, spool.Error());
    EXPECT_EQ(EBADF, spool.CopyTo(1));
}

}  // namespace
