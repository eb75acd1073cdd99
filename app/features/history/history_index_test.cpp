// The history index reader over files built byte by byte here, the time
// conversion in a zone with summer time, and the reader's reports.
#include "app/features/history/history_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "app/features/history/cSpecialFolders.h"
#include "app/features/history/history_layout.h"
#include "app/foundation/conversions.h"
#include "platform/testsupport/testsupport.h"

using namespace tabrelle;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 2026-03-10 09:30:00 UTC as a FILETIME.
constexpr std::uint64_t kMarch10 = (1773135000ULL + 11644473600ULL) * 10000000ULL;

// Grows the buffer with zeros when needed, so fields can be written in any order; bits above the
// sixteenth are dropped.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
    if (b.size() < at + 8) b.resize(at + 8);
    for (int k = 0; k < 8; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
// Overwrites in place and adds no NUL; a terminator has to come from zeros already there or filled
// in later.
void PutText(Bytes& b, std::size_t at, const std::string& s) {
    if (b.size() < at + s.size()) b.resize(at + s.size());
    std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Low byte first and no terminator, the order in which DecodeTitle joins the bytes.
Bytes Utf16(const std::u16string& s) {
    Bytes out;
    for (char16_t c : s) out.push_back(static_cast<std::uint8_t>(c)), out.push_back(static_cast<std::uint8_t>(c >> 8));
    return out;
}

// The defaults make a record with no title, one visit (two hits) and a valid time, so a test names
// only what it is about.
struct Rec {
    Rec(std::string u, Bytes t = {}, std::uint32_t h = 2, std::uint64_t v = kMarch10)
        : url(std::move(u)), title(std::move(t)), hits(h), visited(v) {}
    std::string url;
    Bytes title;  // raw title bytes (UTF-16LE, or single-byte)
    std::uint32_t hits;
    std::uint64_t visited;
};

// One record laid out as the index has it: URL text at 104, data block
// after it, title length at data + 16 and the title at data + 20.
Bytes Record(const Rec& r) {
    Bytes b;
    PutText(b, 0, "URL ");
    Put64(b, 8, r.visited);
    const std::size_t u = 104, d = (u + r.url.size() + 1 + 7) / 8 * 8;
    Put16(b, 52, u);
    Put16(b, 68, d);
    Put16(b, 84, r.hits);
    PutText(b, u, r.url);
    // Also zero-fills the gap after the URL, which supplies its terminating NUL.
    b.resize(d + 20);
    Put16(b, d + 16, static_cast<std::uint32_t>(r.title.size()));
    b.insert(b.end(), r.title.begin(), r.title.end());
    // Leaves at least two zero bytes after the title and keeps the record a multiple of 8 long.
    b.resize((b.size() + 2 + 7) / 8 * 8);
    return b;
}

// Puts the records behind a 64-byte header. The version has to be written second: the banner's 25
// characters cover offsets 0 to 24, and the version overwrites its last two.
Bytes IndexFile(const std::vector<Bytes>& records, const std::string& version = " 5.2") {
    Bytes b(64, 0);
    PutText(b, 0, "history index, test build");
    PutText(b, 23, version);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

HistoryIndexRead Parse(const Bytes& b) { return ParseHistoryIndex(b.data(), b.size()); }

// Flattens host by host, so the order matches the file only where records of one host are not
// split by another's.
std::vector<std::string> Urls(const HistoryIndexRead& r) {
    std::vector<std::string> out;
    for (const auto& h : r.hosts)
        for (const auto& e : h.Entries) out.push_back(h.HostName + " " + e.URL);
    return out;
}

class ZoneBerlin : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        old_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        // tzset follows because localtime_r is not required to look at a changed TZ by itself.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        // An unset variable is told apart from an empty one and is removed again, so later tests
        // see the zone they would have had.
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> old_;
};

// 25569 is 1970-01-01 in days since 30 December 1899. No zone is applied, so callers add the
// expected offset in seconds themselves.
double DaysOf(std::int64_t unixSeconds) { return static_cast<double>(unixSeconds) / 86400.0 + 25569.0; }

}  // namespace

// The other host's record sits between those of the first, so grouping has to return to an earlier
// host. The https record joins the http ones because only the host name is the key.
TEST(HistoryIndex, GroupsAcceptedRecordsByHostInFileOrder) {
    const Bytes file = IndexFile({
        Record({"http://www.example.com/a", Utf16(u"Alpha"), 7}),
        Record({"http://news.other.org/", {}, 1}),
        Record({"http://www.example.com/b", Utf16(u"Beta"), 2}),
        Record({"https://www.example.com/c?q=1", Utf16(u"Gamma"), 4}),
    });
    const HistoryIndexRead r = Parse(file);
    ASSERT_EQ(r.version, IndexVersion::Accepted);
    ASSERT_EQ(r.hosts.size(), 2u);
    EXPECT_EQ(r.hosts[0].HostName, "www.example.com");
    ASSERT_EQ(r.hosts[0].Entries.size(), 3u);
    EXPECT_EQ(r.hosts[1].HostName, "news.other.org");
    ASSERT_EQ(r.hosts[1].Entries.size(), 1u);
    const HistoryEntry& a = r.hosts[0].Entries[0];
    EXPECT_EQ(a.Title, "Alpha");
    EXPECT_EQ(a.Visits, 3);  // hit count 7
    EXPECT_EQ(r.hosts[1].Entries[0].Visits, 0);  // hit count 1
    EXPECT_EQ(r.hosts[1].Entries[0].Title, "http://news.other.org/");  // no title: the URL
    EXPECT_EQ(r.hosts[0].Entries[2].URL, "https://www.example.com/c?q=1");
    EXPECT_EQ(r.timeFailures, 0u);
}

TEST(HistoryIndex, RecordsTheListLeavesOut) {
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> expect;  // "host url"
    };
    // An address may be dropped because it cannot be cracked or because its host comes out empty;
    // either way no host row may appear. The label case has a second "@" in its query, which must
    // survive.
    const std::vector<Case> cases = {
        {"error page of the system", "res://shdoclc.dll/navcancl.htm", {}},
        {"empty URL", "", {}},
        {"not a URL", "no scheme here", {}},
        {"empty host", "file:///home/user/page.html", {}},
        {"label before @", "Visited: alice@http://www.example.com/x?mail=a@b.c",
         {"www.example.com http://www.example.com/x?mail=a@b.c"}},
        {"plain address", "http://www.example.com/", {"www.example.com http://www.example.com/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Urls(Parse(IndexFile({Record({c.url})}))), c.expect);
    }
}

TEST(HistoryIndex, EveryMarkIsARecordStartAndBrokenOnesArePassedOver) {
    // A stale record left inside the space of a live one, a title holding
    // the four mark bytes, and a record whose data offset lies before its URL.
    Bytes live = Record({"http://live.example/", Utf16(u"Live")});
    const Bytes stale = Record({"http://stale.example/", Utf16(u"Old")});
    // The stale record starts right behind the live one's padding, inside the size written below;
    // a walk that trusted that size would step over it.
    live.insert(live.end(), stale.begin(), stale.end());
    Put16(live, 4, static_cast<std::uint32_t>(live.size()));  // its size field is never read

    Rec markInTitle{"http://titled.example/", {}};
    // The mark inside this title is tried as a record too. Its URL offset reads as 0 from the
    // bytes that follow, so its URL text is "URL here", which yields no host.
    for (char ch : std::string("see URL here")) markInTitle.title.push_back(static_cast<std::uint8_t>(ch));

    Bytes broken = Record({"http://broken.example/"});
    // 20 is below the URL offset of 104, so this record is skipped; the one behind it shows that
    // the walk goes on.
    Put16(broken, 68, 20);  // data offset below the URL offset

    const HistoryIndexRead r =
        Parse(IndexFile({live, Record(markInTitle), broken, Record({"http://after.example/"})}));
    EXPECT_EQ(Urls(r), (std::vector<std::string>{"live.example http://live.example/",
                                                  "stale.example http://stale.example/",
                                                  "titled.example http://titled.example/",
                                                  "after.example http://after.example/"}));
    EXPECT_EQ(r.hosts[2].Entries[0].Title, "see URL here");
}

TEST(HistoryIndex, FieldsPastTheEndReadAsZero) {
    // The URL sits inside the fixed part; the file ends before the hit
    // count and the title length.
    Bytes tail;
    PutText(tail, 0, "URL ");
    Put64(tail, 8, kMarch10);
    PutText(tail, 20, "http://end.example/");
    // The URL takes offsets 20 to 38 and the byte at 39 is zero, which ends it before the data
    // offset of 48.
    Put16(tail, 52, 20);
    Put16(tail, 68, 48);
    // The hit count would be at offset 84, beyond these 70 bytes, so it reads as 0 and gives no
    // visits.
    tail.resize(70);
    HistoryIndexRead r = Parse(IndexFile({Record({"http://first.example/"}), tail}));
    ASSERT_EQ(r.hosts.size(), 2u);
    EXPECT_EQ(r.hosts[1].Entries[0].URL, "http://end.example/");
    EXPECT_EQ(r.hosts[1].Entries[0].Visits, 0);
    EXPECT_EQ(r.hosts[1].Entries[0].Title, "http://end.example/");

    // A URL running off the end of the file without its NUL.
    Bytes cut = Record({"http://cut.example/page"});
    cut.resize(104 + 18);
    r = Parse(IndexFile({cut}));
    ASSERT_EQ(r.hosts.size(), 1u);
    EXPECT_EQ(r.hosts[0].Entries[0].URL, "http://cut.example");

    // The bare mark as the last bytes of the file.
    Bytes mark;
    // Its offsets read as 0, which makes the URL empty, and an empty URL is passed over.
    PutText(mark, 0, "URL ");
    EXPECT_TRUE(Parse(IndexFile({mark})).hosts.empty());
}

// The version is settled before any record is read, so a refused file has no hosts even though it
// holds a good record.
TEST(HistoryIndex, VersionField) {
    EXPECT_EQ(Parse(IndexFile({Record({"http://a.example/"})}, " 5.3")).version, IndexVersion::Newer);
    EXPECT_EQ(Parse(IndexFile({Record({"http://a.example/"})}, " 4.7")).version, IndexVersion::Older);
    EXPECT_TRUE(Parse(IndexFile({Record({"http://a.example/"})}, " 5.3")).hosts.empty());
    EXPECT_EQ(Parse(IndexFile({Record({"http://a.example/"})}, "5.20")).version, IndexVersion::Accepted);
    // Zero bytes in the field are accepted without a comparison, and the record is read as usual.
    EXPECT_EQ(Parse(IndexFile({Record({"http://a.example/"})}, std::string(4, '\0'))).hosts.size(), 1u);
    // These cover letters, a comma, a trailing exponent sign, a NUL, a minus and a point without
    // digits. The explicit length 4 keeps the NUL in the string, and unlike a blank it is not
    // trimmed.
    for (const std::string& v : std::vector<std::string>{"abcd", " 5,2", "5.2e", std::string("5.2\0", 4), " -52", "   ."}) {
        SCOPED_TRACE(v);
        try {
            Parse(IndexFile({}, v));
            ADD_FAILURE() << "no error";
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number(), 13);
        }
    }
    // A file too short to hold the field reads it as zeros.
    const Bytes tiny = {'U', 'R', 'L'};
    EXPECT_EQ(Parse(tiny).version, IndexVersion::Accepted);
    EXPECT_TRUE(Parse({}).hosts.empty());
}

// The third record has to join the first host and not the nearer second one.
TEST(HistoryIndex, HostsDifferingInCaseStayApart) {
    const HistoryIndexRead r =
        Parse(IndexFile({Record({"http://Example.COM/"}), Record({"http://example.com/"}), Record({"http://Example.COM/2"})}));
    ASSERT_EQ(r.hosts.size(), 2u);
    EXPECT_EQ(r.hosts[0].Entries.size(), 2u);
    EXPECT_EQ(r.hosts[1].Entries.size(), 1u);
}

TEST(HistoryIndex, Titles) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expect;
    };
    auto ascii = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Bytes withNul = Utf16(u"Front");
    // A zero unit and then an "X": the title must end at the zero although its length covers more.
    withNul.insert(withNul.end(), {0, 0, 'X', 0});
    // Six bytes of UTF-16 and one left over, which makes no unit and is ignored.
    Bytes odd = Utf16(u"Odd");
    odd.push_back('!');
    // "Latin first" begins with C9 00, a unit above 0x7F, so it reaches the single-byte check and
    // fails it on C9. The literal of the lone surrogate is split so that the "b" is not read as
    // another hex digit.
    const std::vector<Case> cases = {
        {"Latin", Utf16(u"Caf\u00e9 cr\u00e8me"), "Caf\xc3\xa9 cr\xc3\xa8me"},
        {"Latin first", Utf16(u"\u00c9t\u00e9"), "\xc3\x89t\xc3\xa9"},
        {"Cyrillic", Utf16(u"\u041f\u0440\u0438\u0432\u0435\u0442"), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"Greek", Utf16(u"\u0391\u03b8\u03ae\u03bd\u03b1"), "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1"},
        {"CJK", Utf16(u"\u6771\u4eac"), "\xe6\x9d\xb1\xe4\xba\xac"},
        {"emoji pair", Utf16(u"\U0001F600 x"), "\xf0\x9f\x98\x80 x"},
        {"lone surrogate", Utf16(u"a\xd800" "b"), "a\xef\xbf\xbd" "b"},
        {"single-byte", ascii("Hello World"), "Hello World"},
        {"single-byte with NUL", ascii(std::string("Hi there\0\0", 10)), "Hi there"},
        {"cut at NUL", withNul, "Front"},
        {"odd last byte", odd, "Odd"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTitle(c.bytes.data(), c.bytes.size()), c.expect);
        // The same bytes go through a whole record as well, where an empty title is replaced by
        // the URL.
        const HistoryIndexRead r = Parse(IndexFile({Record({"http://t.example/", c.bytes})}));
        ASSERT_EQ(r.hosts.size(), 1u);
        EXPECT_EQ(r.hosts[0].Entries[0].Title, c.expect.empty() ? "http://t.example/" : c.expect);
    }
}

// 33000 is past 32767, the largest signed 16-bit number, so host positions must be held in
// something wider. The last record returns to the very first host.
TEST(HistoryIndex, MoreHostsThanSixteenBitsHold) {
    std::vector<Bytes> records;
    for (int i = 0; i < 33000; ++i) records.push_back(Record({"http://h" + std::to_string(i) + ".example/"}));
    records.push_back(Record({"http://h0.example/again"}));
    const HistoryIndexRead r = Parse(IndexFile(records));
    ASSERT_EQ(r.hosts.size(), 33000u);
    EXPECT_EQ(r.hosts[32999].HostName, "h32999.example");
    EXPECT_EQ(r.hosts[0].Entries.size(), 2u);
}

TEST_F(ZoneBerlin, VisitTimesBecomeLocalWithSummerTime) {
    const std::int64_t winter = 1768478400;  // 2026-01-15 12:00 UTC
    const std::int64_t summer = 1782907200;  // 2026-07-01 12:00 UTC
    // 11644473600 seconds separate 1601 and 1970, and a FILETIME counts ten million ticks a
    // second.
    auto ft = [](std::int64_t unix) { return static_cast<std::uint64_t>(unix + 11644473600LL) * 10000000ULL; };
    // Berlin is one hour ahead of UTC in January and two in July, so the offset must come from the
    // visit's own date and not from today's.
    EXPECT_NEAR(Win32ToVbTime(ft(winter)), DaysOf(winter + 3600), 1e-9);
    EXPECT_NEAR(Win32ToVbTime(ft(summer)), DaysOf(summer + 7200), 1e-9);
    EXPECT_EQ(GeneralDateText(Win32ToVbTime(ft(summer))), "7/1/2026 2:00:00 PM");
    // 1601-01-01 lies inside the date range.
    EXPECT_NEAR(Win32ToVbTime(0), -109205.0 + (53 * 60 + 28) / 86400.0, 1e-6);  // Berlin's local mean time then

    try {
        // This is the largest signed value; adding Berlin's offset overflows it, which is error 6.
        Win32ToVbTime(0x7FFFFFFFFFFFFFFFULL);  // year 30828
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 6);
    }
    try {
        // One above the signed range, so the system error is raised before any arithmetic. Only
        // its difference from 6 is checked.
        Win32ToVbTime(0x8000000000000000ULL);
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_NE(e.Number(), 6);
    }
    // In a file: the record stays, with time 0.
    const HistoryIndexRead r = Parse(IndexFile({Record({"http://a.example/", {}, 2, 0xFFFFFFFFFFFFFFFFULL}),
                                                Record({"http://b.example/", {}, 2, 0x7FFFFFFFFFFFFFFFULL}),
                                                Record({"http://c.example/", {}, 2, ft(summer)})}));
    ASSERT_EQ(r.hosts.size(), 3u);
    EXPECT_EQ(r.hosts[0].Entries[0].LastVisit, 0);
    EXPECT_EQ(r.hosts[1].Entries[0].LastVisit, 0);
    // The first two records fail in different ways, the system error and the overflow, and both
    // are counted.
    EXPECT_EQ(r.timeFailures, 2u);
    // 7/1/2026 is day 46204, so a good time behind two bad ones is still converted.
    EXPECT_GT(r.hosts[2].Entries[0].LastVisit, 46000);
}

TEST(HistoryIndex, GeneralDateText) {
    // Day 0 shows only a time and a whole day only a date. 46083.9999999 rounds up to 86400
    // seconds and so becomes the next day, while -1.5 is noon of day -1, with the fraction counted
    // forward.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "12:00:00 AM"},
        {0.5, "12:00:00 PM"},
        {1, "12/31/1899"},
        {1.25, "12/31/1899 6:00:00 AM"},
        {46083, "3/2/2026"},
        {46083 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400, "3/2/2026 1:05:09 PM"},
        {46083 + 0.9999999, "3/3/2026"},
        {-1.5, "12/29/1899 12:00:00 PM"},
        {2958465, "12/31/9999"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(GeneralDateText(date), text) << date;
}

// ---- The reader as the window calls it: real files, its reports, the lists ----

namespace {

// Stands in for the window: it keeps the rows it is handed and counts the calls, so the reader's
// effects can be checked without any control.
class RecordingLists : public IHistoryLists {
public:
    struct HostRow {
        std::string label, host;
        std::size_t urls;
        std::int32_t tag;
    };
    std::vector<HostRow> hosts;
    std::vector<HistoryEntry> urls;
    // busy is a balance that must return to 0, whatever way a read ends; busyShown counts only the
    // calls that switch the pointer on.
    int busy = 0, closed = 0, busyShown = 0;
    void ClearHosts() override { hosts.clear(); }
    void AddHostRow(const std::string& label, const std::string& host, std::size_t n, std::int32_t tag) override {
        hosts.push_back({label, host, n, tag});
    }
    // Returns the tag, the reader's host number, and not the row position, because sorting
    // separates the two. No rows give no value.
    std::optional<std::int32_t> SelectFirstHost() override {
        if (hosts.empty()) return std::nullopt;
        // The list sorts by its first column.
        return std::min_element(hosts.begin(), hosts.end(), [](auto& a, auto& b) { return a.label < b.label; })->tag;
    }
    void ClearUrls() override { urls.clear(); }
    void AddUrlRow(const HistoryEntry& e) override { urls.push_back(e); }
    void BusyPointer(bool on) override {
        busy += on ? 1 : -1;
        busyShown += on;
    }
    void CloseWindow() override { ++closed; }
};

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // Reports are collected instead of shown, so a test can compare both their text and their
        // number.
        folders.Report = [this](const std::string& t) { reports.push_back(t); };
        // The slash is needed because the file name is appended directly to the folder.
        folder = dir.path().string() + "/";
    }
    void Write(const Bytes& b) {
        ASSERT_TRUE(testsupport::WriteFile(folder + "index.dat", std::string(b.begin(), b.end())));
    }
    testsupport::TempDir dir;
    std::string folder;
    cSpecialFolders folders;
    RecordingLists lists;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(Reader, FillsHostRowsAndTheFirstHostsUrls) {
    Write(IndexFile({Record({"http://www.zeta.com/1", Utf16(u"One")}), Record({"http://www.zeta.com/2"}),
                     Record({"http://www.zeta.com/3"}), Record({"http://alpha.net/", Utf16(u"A")})}));
    ASSERT_TRUE(folders.enumDatFile(folder, lists));
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(lists.hosts.size(), 2u);
    EXPECT_EQ(lists.hosts[0].label, "zeta");
    EXPECT_EQ(lists.hosts[0].host, "www.zeta.com");
    EXPECT_EQ(lists.hosts[0].urls, 3u);
    EXPECT_EQ(lists.hosts[1].label, "alpha");
    EXPECT_EQ(lists.hosts[1].urls, 1u);
    // "alpha" sorts first: its URLs are shown.
    ASSERT_EQ(lists.urls.size(), 1u);
    EXPECT_EQ(lists.urls[0].Title, "A");
    EXPECT_EQ(lists.busy, 0);
    EXPECT_EQ(lists.busyShown, 1);

    // Host number 0 is "zeta", first in the file although second in the sorted list.
    folders.enumURLDetailtoList(0, lists);
    ASSERT_EQ(lists.urls.size(), 3u);
    EXPECT_EQ(lists.urls[0].Title, "One");
    // With two hosts, number 7 is out of range: the old URLs are cleared and error 9 is reported.
    folders.enumURLDetailtoList(7, lists);
    EXPECT_TRUE(lists.urls.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Error: SpecialFolders Class, enumURLDetailtoList Module\r\nError #: 9\r\nSubscript out of range");
}

// A refused version closes the window, while a malformed version or a missing file only reports.
// That is why the close count stays at 2 after the second refusal.
TEST_F(Reader, RefusalsAndFailures) {
    Write(IndexFile({Record({"http://a.example/"})}, " 5.3"));
    EXPECT_FALSE(folders.enumDatFile(folder, lists));
    EXPECT_EQ(lists.closed, 1);
    EXPECT_EQ(reports.back(), "Cannot Read History File, Version is not compatible, it is newer than this software was designed to read.");
    Write(IndexFile({Record({"http://a.example/"})}, " 4.7"));
    EXPECT_FALSE(folders.enumDatFile(folder, lists));
    EXPECT_EQ(lists.closed, 2);
    EXPECT_EQ(reports.back(), "Cannot Read History File, Version is not compatible, it is older than this software was designed to read.");
    Write(IndexFile({Record({"http://a.example/"})}, "v5.2"));
    EXPECT_FALSE(folders.enumDatFile(folder, lists));
    EXPECT_EQ(lists.closed, 2);
    EXPECT_EQ(reports.back(), "Error: SpecialFolders Class, enumDatFile Module\r\nError #: 13\r\nType mismatch");
    std::filesystem::remove(folder + "index.dat");
    EXPECT_FALSE(folders.enumDatFile(folder, lists));
    EXPECT_EQ(reports.back(), "Error: SpecialFolders Class, enumDatFile Module\r\nError #: 53\r\nFile not found");
    // Checked after four failed reads: each one must have switched the pointer back.
    EXPECT_EQ(lists.busy, 0);
    EXPECT_TRUE(folders.Hosts.empty());
}

TEST_F(Reader, EmptyHistoriesAndNoFolder) {
    Write(IndexFile({Record({"res://shdoclc.dll/x.htm"})}));
    // A row left from before must go even when the file gives no hosts to replace it.
    lists.hosts.push_back({"stale", "stale", 1, 0});
    EXPECT_TRUE(folders.enumDatFile(folder, lists));
    EXPECT_TRUE(lists.hosts.empty());
    EXPECT_TRUE(lists.urls.empty());
    EXPECT_TRUE(reports.empty());

    // No folder: nothing is read, not even an index.dat of the working folder.
    const auto cwd = std::filesystem::current_path();
    // A relative "index.dat" would now be found here, so reading nothing proves that the empty
    // folder name stops the reader.
    std::filesystem::current_path(dir.path());
    Write(IndexFile({Record({"http://cwd.example/"})}));
    EXPECT_TRUE(folders.enumDatFile("", lists));
    // Restored before the checks that follow, since the working folder belongs to the whole
    // process.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(folders.Hosts.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Reader, ADamagedFileGivesOneTimeReport) {
    std::vector<Bytes> records;
    // ~0 is above the signed range, so the time of every record here fails to convert.
    for (int i = 0; i < 5; ++i) records.push_back(Record({"http://x.example/" + std::to_string(i), {}, 2, ~0ULL}));
    Write(IndexFile(records));
    EXPECT_TRUE(folders.enumDatFile(folder, lists));
    ASSERT_EQ(reports.size(), 1u);
    // Only the beginning is compared, because the error's number and description come from the
    // conversion.
    EXPECT_EQ(reports[0].rfind("Error: SpecialFolders Class, Win32ToVbTime Module\r\nError #: ", 0), 0u);
    EXPECT_EQ(lists.urls.size(), 5u);
    // Called directly, the conversion gives 0 and makes a report of its own, unlike the five
    // failures in the file, which share one.
    EXPECT_EQ(folders.Win32ToVbTime(~0ULL), 0);
    EXPECT_EQ(reports.size(), 2u);
}

// ---- The window's layout and sorting rules, without a window ----

TEST(HistoryLayout, PlacesTheControlsFromTheWindowSize) {
    const SFMetrics m;  // caption 18 px, frame 4 px, 15 twips a pixel
    SFControls c;
    // Sizes are in twips and include caption and frame. The two lists below fill 3914 + 5902 =
    // 9816, which is 9936 less two frames of 4 px at 15 twips.
    const double w = SFOuterWidth(kSFDesignWidth, m), h = SFOuterHeight(kSFDesignHeight, m);
    EXPECT_EQ(w, 9936);
    EXPECT_EQ(h, 8730);
    ASSERT_TRUE(LayoutSpecialFolders(c, w, h, m));
    EXPECT_EQ(c.lvLeftBox.Width, 3914);
    EXPECT_EQ(c.lvRightBox.Left, 3914);
    EXPECT_EQ(c.lbRight.Left, 3914);
    EXPECT_EQ(c.lvRightBox.Width, 5902);
    EXPECT_EQ(c.cbClose.Top, 7935);
    EXPECT_EQ(c.cbClose.Left, 9171);
    EXPECT_EQ(c.cbHelp.Top, 7935);
    EXPECT_EQ(c.cbHelp.Left, 8373);
    // Added to the unchanged top of 480 this gives 7875, exactly where the URL label begins.
    EXPECT_EQ(c.lvLeftBox.Height, 7395);
    EXPECT_EQ(c.lvRightBox.Height, 7395);
    EXPECT_EQ(c.lbURL.Top, 7875);
    // Ends 60 twips short of the help button at 8373.
    EXPECT_EQ(c.lbURL.Width, 8313);
    EXPECT_EQ(c.lbInstruct2.Top, 7875 + c.lbURL.Height);
    EXPECT_EQ(c.cbLeaveOpen.Left, 6984);
    EXPECT_EQ(c.lvLeftBox.Top, 480);  // tops keep their design values
    // About 40 percent of the list's 3914, and the third column about 20; on the right, 60 and 5
    // percent of 5902.
    EXPECT_EQ(c.leftColumns[0], 1566);
    EXPECT_EQ(c.leftColumns[2], 783);
    EXPECT_EQ(c.rightColumns[0], 3541);
    EXPECT_EQ(c.rightColumns[2], 295);

    // Narrow: the box keeps clear of the right label.
    ASSERT_TRUE(LayoutSpecialFolders(c, 5000, h, m));
    EXPECT_EQ(c.cbLeaveOpen.Left, 1940 + 2412 + 60);

    // Too low for the lists: the pass ends there, the lists keep their height.
    SFControls low;
    // Taken from a fresh set of controls, so the comparison is with the design height and not with
    // an earlier pass.
    const double before = low.lvLeftBox.Height;
    EXPECT_FALSE(LayoutSpecialFolders(low, w, 900, m));
    EXPECT_EQ(low.lvLeftBox.Height, before);
}

TEST(HistoryLayout, ColumnClicksFlipOrMoveTheSort) {
    SortState s{1, false};  // the URL list starts by "Last Visit", latest first
    s = ClickColumn(s, 2);
    EXPECT_EQ(s.column, 2);
    EXPECT_TRUE(s.ascending);
    s = ClickColumn(s, 2);
    EXPECT_FALSE(s.ascending);
    s = ClickColumn(s, 0);
    EXPECT_EQ(s.column, 0);
    EXPECT_TRUE(s.ascending);
    // Clicking the current column only turns the direction, here from descending back to
    // ascending.
    EXPECT_TRUE(ClickColumn({1, false}, 1).ascending);
}
