// The site-icon search against a scripted server on port 80 of the
// loopback addresses, in a private network namespace. The favourites come
// from a real temporary Favorites folder through the real fill; the timers
// run on a stepped clock, the socket on the GLib main loop.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/imagbmp.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <fstream>
#include <thread>

#include "app/features/favorites/icon_picture.h"
#include "app/features/favorites/site_icons.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::favorites;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Encodes a 16 x 16 one-colour picture in memory, so the tests need no sample file. The lookup
// keeps the handlers from being registered again on later calls.
std::string PngBytes() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage img(16, 16);
    img.SetRGB(wxRect(0, 0, 16, 16), 200, 20, 20);
    wxMemoryOutputStream out;
    img.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Bitwise CRC-32 as PNG chunks use it, lowest bit first. The bytes are read as unsigned char
// because a sign-extended byte above 0x7F would also flip the upper bits of c.
std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0u - (c & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string BigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A well-formed PNG whose header declares the given size (its pixels are not there).
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string bytes = PngBytes();
    // A PNG opens with 8 signature bytes and the 4-byte IHDR length, which puts the chunk type at
    // 12, the width at 16, the height at 20 and five format bytes at 24. Those five are kept from
    // the real picture.
    const std::string ihdr = "IHDR" + BigEndian(width) + BigEndian(height) + bytes.substr(24, 5);
    // The chunk checksum covers type and data, so it is computed afresh. The old one fills bytes
    // 29 to 32 and copying resumes at 33. With a stale checksum the file could be refused for that
    // instead of for its size.
    return bytes.substr(0, 12) + ihdr + BigEndian(Crc(ihdr)) + bytes.substr(33);
}

// One write may take only part of the data, so the loop goes on from the first unsent byte. An
// error or a zero result ends it quietly, and the caller is not told.
void WriteAll(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// Port 80 on every loopback address; each connection is answered by the
// script of the host its request names.
class Server {
public:
    using Script = std::function<void(int fd)>;
    // A failed bind or listen is kept in ok_ for SetUp to assert on. The thread starts even then:
    // accept fails at once on a socket that is not listening, and Run returns.
    Server() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    // The shutdown wakes a blocked accept so that Run can return. Run's thread is joined before
    // held_ is walked, because Run appends to that vector without a lock. An answer thread ends
    // with its script, which for Silent() means once the peer has closed.
    ~Server() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
        for (auto& t : held_) t.join();
    }
    bool ok() const { return ok_; }
    void On(const std::string& host, Script s) {
        std::lock_guard<std::mutex> l(m_);
        scripts_[host] = std::move(s);
    }
    // Counts last as long as the server, which the tests share, so a test that needs an exact
    // number compares with a count taken beforehand. A host not seen yet gives 0.
    int Requests(const std::string& host) {
        std::lock_guard<std::mutex> l(m_);
        return counts_[host];
    }
    std::string Last(const std::string& host) {
        std::lock_guard<std::mutex> l(m_);
        return last_[host];
    }

private:
    // Reads each request a byte at a time up to the blank line, records it under its host, then
    // hands the connection to a thread of its own. The count goes up before the answer starts, so
    // a client that has its reply is already counted.
    void Run() {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::string got;
            char c;
            while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
            const std::size_t h = got.find("Host: ");
            const std::string host = h == std::string::npos ? "" : got.substr(h + 6, got.find("\r\n", h) - h - 6);
            Script s;
            {
                std::lock_guard<std::mutex> l(m_);
                ++counts_[host];
                last_[host] = got;
                // The script is copied under the lock and run outside it, so a slow answer does
                // not block On, Requests or Last. A host without a script yields an empty
                // function, and its connection is closed unanswered.
                s = scripts_[host];
            }
            // Each answer on its own thread, so a silent one holds up no other.
            held_.emplace_back([fd, s] {
                if (s) s(fd);
                ::close(fd);
            });
        }
    }
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> last_;
    std::thread thread_;
    std::vector<std::thread> held_;
};

// The script captures copies of both strings, as it runs on a server thread long after the
// caller's temporaries are gone. Run closes the socket afterwards, which is what ends a reply sent
// without a Content-Length.
Server::Script Reply(const std::string& head, const std::string& body, bool split = false) {
    return [=](int fd) {
        if (split) {
            WriteAll(fd, head.substr(0, head.size() / 2));
            // The pauses make it likely that the two halves of the header and the body reach the
            // client as separate arrivals, so the header has to be pieced together.
            std::this_thread::sleep_for(60ms);
            WriteAll(fd, head.substr(head.size() / 2));
            std::this_thread::sleep_for(60ms);
        } else {
            WriteAll(fd, head);
        }
        WriteAll(fd, body);
    };
}

// Holds the connection open without a word until the peer goes.
Server::Script Silent() {
    return [](int fd) {
        char c;
        while (::read(fd, &c, 1) == 1) {
        }
    };
}

std::string Shortcut(const std::string& url) { return "[InternetShortcut]\r\nURL=" + url + "\r\n"; }

// Joins a real fill and a real search over one temporary folder. Both take their timers, or their
// time, from the same stepped clock and the date from the same field, so a test moves time with
// Step() and changes the day by assigning today.
class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server().ok());
        // Flags, Settings and the stored date are global and outlive a test. Clearing them keeps
        // an abort request or today's date left by an earlier test from stopping this one's
        // search.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        DeleteValue();
        favorites = root.path() / "Favorites";
        icons = root.path() / "FavIcons";
        fs::create_directories(favorites);
        FillDependencies deps;
        deps.timers = clock.Factory();
        deps.favoritesLocation = [this] { return favorites.string() + "/"; };
        deps.report = [this](const std::string& t) { reports.push_back(t); };
        deps.favIconsFolder = icons.string();
        // The lambda reads the member at each call, so a test can move to the next day without
        // building the fill again.
        deps.today = [this] { return today; };
        fill = std::make_unique<FavoritesFill>(deps);
        for (const char* key : {"FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3", "TBL"})
            fill->ImageList1.Add(key, wxImage(16, 16));
        SiteIconSearch::Options o;
        o.favIconsFolder = icons.string();
        o.report = [this](const std::string& t) { reports.push_back(t); };
        o.today = [this] { return today; };
        o.nowMs = [this] { return clock.Now(); };
        // The search keeps a reference to the fill, so the fill is built first and TearDown
        // destroys it last.
        search = std::make_unique<SiteIconSearch>(*fill, o);
    }
    void TearDown() override {
        search.reset();
        fill.reset();
    }
    // One server for the whole run, so port 80 is bound once. Scripts and counts carry over
    // between tests, which is why each test uses loopback addresses of its own.
    static Server& server() {
        static Server s;
        return s;
    }
    static void DeleteValue() {
        try {
            // Whatever the delete throws is swallowed, so a value that was never written does not
            // fail SetUp.
            DeleteRegValue(HKEY_CURRENT_USER, kSetupKey, "LastIconSearch");
        } catch (...) {
        }
    }
    static std::string LastIconSearch() { return GetRegStr(kSetupKey, "LastIconSearch", HKEY_CURRENT_USER, true, "0"); }
    bool FillIdle() const {
        return !fill->timerKickOffFillTreeView->Enabled() && !fill->timerFillTreeview->Enabled() &&
               fill->FillState == kFillIdle;
    }
    // One step: socket events that are due, then 150 ms of the timers.
    void Step() {
        // Runs the main loop without blocking and stops when nothing is ready. The cap of 50 keeps
        // a busy socket from holding up the timers.
        for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        // The clock is simulated but the server threads are not; this short real sleep gives them
        // a chance to answer. A 15000 ms fetch limit is 100 steps, so it passes in about 200 ms of
        // sleeping.
        std::this_thread::sleep_for(2ms);
        clock.Advance(150);
        if (onStep) onStep();
    }
    // Steps until pred holds (or 20 s of wall time).
    bool StepUntil(const std::function<bool()>& pred) {
        // The limit is measured in wall time, since the stepped clock would also advance while
        // nothing happens. The condition is tested before the first step, so one that already
        // holds costs no time.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step();
        }
        return true;
    }
    bool Searching() const { return fill->timerSearchForIcons->Enabled(); }
    std::string Icon(const std::string& host) const { return (icons / (host + ".ico")).string(); }
    // Looks a node up by its shown text. Node indices start at 1, which leaves 0 free to mean that
    // no node matched.
    NodeIndex Named(const std::string& text) const {
        for (NodeIndex n = 1; n <= static_cast<NodeIndex>(fill->tvFav.Count()); ++n)
            if (fill->tvFav.Node(n).text == text) return n;
        return 0;
    }

    testsupport::TempDir root;
    fs::path favorites, icons;
    StepClock clock;
    double today = 46000;
    std::vector<std::string> reports;
    std::unique_ptr<FavoritesFill> fill;
    std::unique_ptr<SiteIconSearch> search;
    std::function<void()> onStep;
};

// Three favourites differ in scheme, port and folder but share one host, so they must lead to a
// single request on port 80 and a single icon file.
TEST_F(Icons, OneRequestPerHostOnPort80AndEveryNodeOfItShowsTheIcon) {
    const std::string png = PngBytes();
    // The header arrives in two parts; the body is exactly what follows the blank line.
    server().On("127.0.0.1", Reply("HTTP/1.1 200 OK\r\nContent-Type: Image/PNG\r\nContent-Length: " +
                                       std::to_string(png.size()) + "\r\n\r\n",
                                   png, true));
    testsupport::WriteFile(favorites / "a.url", Shortcut("http://127.0.0.1/a"));
    testsupport::WriteFile(favorites / "b.url", Shortcut("https://127.0.0.1:8080/b"));
    fs::create_directories(favorites / "Dir");
    testsupport::WriteFile(favorites / "Dir" / "c.url", Shortcut("http://127.0.0.1:8080/c"));
    const int before = server().Requests("127.0.0.1");

    fill->fillTreeView();
    // Waiting for the search to start comes first. Right after fillTreeView() its timer may still
    // be off, and waiting only for !Searching() could then succeed before anything had run.
    ASSERT_TRUE(StepUntil([this] { return FillIdle() && Searching(); }));
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));

    EXPECT_EQ(server().Requests("127.0.0.1") - before, 1);
    EXPECT_EQ(server().Last("127.0.0.1"),
              "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: Close \r\n\r\n");
    // The comparison is byte for byte, so a piece of header left in the body, or a lost first
    // byte, would show here.
    EXPECT_EQ(testsupport::ReadFile(Icon("127.0.0.1")), png);
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(fill->tvFav.Node(Named(name)).image, Icon("127.0.0.1")) << name;
    // The streamed message is evaluated only when the check fails, and then reports has at least
    // one entry for front() to return.
    EXPECT_TRUE(reports.empty()) << reports.front();

    // Today's date is written: the next fill today starts no search.
    EXPECT_EQ(LastIconSearch(), ShortDateText(today));
    EXPECT_FALSE(FavoritesFill::IconSearchDue(LastIconSearch(), today));
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return FillIdle(); }));
    EXPECT_FALSE(Searching());
    // Tomorrow it runs again, and the cached host is not asked again.
    today += 1;
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return FillIdle() && Searching(); }));
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));
    EXPECT_EQ(server().Requests("127.0.0.1") - before, 1);
    EXPECT_EQ(LastIconSearch(), ShortDateText(today));
}

// Seven hosts, one favourite each, and only the last reply may be saved. The others fail by
// status, content type, silence, a body shorter than its stated length, or a missing content type.
TEST_F(Icons, RefusedWrongAndBrokenRepliesSaveNothingAndTheWalkGoesOn) {
    const std::string png = PngBytes();
    const std::string len = "Content-Length: " + std::to_string(png.size()) + "\r\n";
    struct Case {
        std::string host;
        Server::Script script;
        bool saved;
    } cases[] = {
        {"127.0.0.2", Reply("HTTP/1.1 401 Unauthorized\r\nContent-Type: image/x-icon\r\n" + len + "\r\n", png), false},
        {"127.0.0.3", Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + len + "\r\n", png), false},
        {"127.0.0.4", Silent(), false},
        {"127.0.0.5", Reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n", png), false},
        {"127.0.0.6", Reply("HTTP/1.1 404 Not Found\r\nContent-Type: image/png\r\n" + len + "\r\n", png), false},
        {"127.0.0.7", Reply("HTTP/1.1 200 OK\r\nServer: x\r\n" + len + "\r\n", png), false},
        // A length that happens to hold 401 is only a length.
        {"127.0.0.8",
         Reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1401\r\n\r\n",
               png + std::string(1401 - png.size(), '\0')),
         true},
    };
    ASSERT_LT(png.size(), 1401u);
    int n = 0;
    for (const Case& c : cases) {
        server().On(c.host, c.script);
        testsupport::WriteFile(favorites / ("f" + std::to_string(n++) + ".url"), Shortcut("http://" + c.host + "/"));
    }
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return FillIdle() && Searching(); }));
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));

    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(Icon(c.host)), c.saved) << c.host;
        // Shows that the walk reached every host, so a missing icon file comes from the reply and
        // not from a search that stopped early.
        EXPECT_GE(server().Requests(c.host), 1) << c.host;
    }
    EXPECT_EQ(fs::file_size(Icon("127.0.0.8")), 1401u);
    // Only finished icons in the cache, never a part of one.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(icons)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    // The date is written although six of the seven hosts gave no icon: finishing the walk is what
    // counts, not its yield.
    EXPECT_EQ(LastIconSearch(), ShortDateText(today));
}

TEST_F(Icons, ARefillWaitsAndRestartsAtTheFirstNodeAndAnAbortWritesNoDate) {
    server().On("127.0.0.9", Silent());
    testsupport::WriteFile(favorites / "a.url", Shortcut("http://127.0.0.9/"));
    testsupport::WriteFile(favorites / "b.url", Shortcut("http://127.0.0.10/"));
    server().On("127.0.0.10", Silent());
    const int before = server().Requests("127.0.0.9");

    fill->fillTreeView();
    // The server's count shows that the request went out, and the state then shows that the search
    // is waiting for the answer. Only from there does the refill interrupt a fetch in progress.
    ASSERT_TRUE(StepUntil([&] { return server().Requests("127.0.0.9") == before + 1; }));
    ASSERT_TRUE(StepUntil([this] { return fill->IconSearchState == kIconWaiting; }));

    // A refill: the search waits at the slow interval, then starts again at node 1.
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return fill->timerFillTreeview->Enabled(); }));
    // One more step lets the search timer tick while the fill is running, which is when it changes
    // to the slow interval.
    Step();
    EXPECT_EQ(fill->timerSearchForIcons->Interval(), 1000);
    ASSERT_TRUE(StepUntil([this] { return FillIdle(); }));
    ASSERT_TRUE(StepUntil([&] { return server().Requests("127.0.0.9") == before + 2; }));
    EXPECT_EQ(search->IconSearchIndex(), Named("a"));
    EXPECT_EQ(fill->timerSearchForIcons->Interval(), 150);

    // An abort while it waits: the search stops, the date stays unwritten.
    ASSERT_TRUE(StepUntil([this] { return fill->IconSearchState == kIconWaiting; }));
    Flags.AbortLoops = true;
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));
    EXPECT_EQ(fill->IconSearchState, kIconStop);
    // "0" is the default LastIconSearch() returns when the value does not exist. SetUp deleted it,
    // so this shows that nothing was written.
    EXPECT_EQ(LastIconSearch(), "0");
    EXPECT_EQ(search->Socket().State(), net::sckClosed);
}

TEST_F(Icons, ASilentServerCostsOneFetchLimitThenTheNextNodeIsAsked) {
    server().On("127.0.0.11", Silent());
    const std::string png = PngBytes();
    server().On("127.0.0.12", Reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", png));  // ends at close
    testsupport::WriteFile(favorites / "a.url", Shortcut("http://127.0.0.11/"));
    testsupport::WriteFile(favorites / "b.url", Shortcut("http://127.0.0.12/"));
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return fill->IconSearchState == kIconWaiting; }));
    const std::int64_t asked = clock.Now();
    ASSERT_TRUE(StepUntil([this] { return search->IconSearchIndex() == Named("b"); }));
    // The clock moves 150 ms a step, so the bounds accept 100 to 106 steps: the full 15000 ms
    // limit, then a little room for the ticks that move on to the next node.
    EXPECT_GE(clock.Now() - asked, 15000);
    EXPECT_LT(clock.Now() - asked, 16000);
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));
    EXPECT_EQ(testsupport::ReadFile(Icon("127.0.0.12")), png);
}

TEST_F(Icons, APlantedPartLinkIsNotFollowedAndAHugeIconIsNotKept) {
    const std::string png = PngBytes();
    // The file has valid checksums and a small body; only the declared 30000 x 30000 gives it
    // away.
    const std::string huge = PngDeclaring(30000, 30000);
    server().On("127.0.0.13", Reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                        std::to_string(png.size()) + "\r\n\r\n",
                                    png));
    server().On("127.0.0.14", Reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                        std::to_string(huge.size()) + "\r\n\r\n",
                                    huge));
    testsupport::WriteFile(favorites / "a.url", Shortcut("http://127.0.0.13/"));
    testsupport::WriteFile(favorites / "b.url", Shortcut("http://127.0.0.14/"));
    // Someone who can write the cache plants the next part file's name as a link.
    fs::create_directories(icons);
    const fs::path target = root.path() / "precious.txt";
    testsupport::WriteFile(target, "keep these bytes");
    // The name is the icon's path, ".part" and the process id. The search runs inside this
    // process, so getpid() gives the right number.
    fs::create_symlink(target, Icon("127.0.0.13") + ".part" + std::to_string(::getpid()));

    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return FillIdle() && Searching(); }));
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));

    // Writing through the link would have replaced this text. The next check matters as much: the
    // planted name must not keep the real icon from being saved.
    EXPECT_EQ(testsupport::ReadFile(target), "keep these bytes");
    EXPECT_EQ(testsupport::ReadFile(Icon("127.0.0.13")), png);
    EXPECT_EQ(fill->tvFav.Node(Named("a")).image, Icon("127.0.0.13"));
    EXPECT_FALSE(fs::exists(Icon("127.0.0.14")));
    EXPECT_NE(fill->tvFav.Node(Named("b")).image, Icon("127.0.0.14"));

    // A refused file already in the cache is removed by the fill that meets it.
    testsupport::WriteFile(Icon("127.0.0.15"), huge);
    testsupport::WriteFile(favorites / "c.url", Shortcut("http://127.0.0.15/"));
    // Today's search has already finished, so this fill starts no other one and the removal has to
    // come from the fill itself.
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return FillIdle(); }));
    EXPECT_FALSE(fs::exists(Icon("127.0.0.15")));
    EXPECT_NE(fill->tvFav.Node(Named("c")).image, Icon("127.0.0.15"));
}

TEST(IconPicture, HeadersAreReadAndOnlySmallKnownPicturesDecoded) {
    const std::string png = PngBytes();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxInitAllImageHandlers();
    // wxInitAllImageHandlers does not register the BMP handler, which wxWidgets adds during its
    // own start-up, so it is added here when missing. wxImage takes ownership of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    const auto encode = [](wxBitmapType type) {
        // The sides differ so that a reader which swaps width and height is caught.
        wxImage img(16, 8);
        wxMemoryOutputStream out;
        img.SaveFile(out, type);
        std::string bytes(out.GetSize(), '\0');
        out.CopyTo(bytes.data(), bytes.size());
        return bytes;
    };
    // One pixel, a two-colour table, a comment block before the frame.
    const std::string kGif("GIF89a\1\0\1\0\x80\0\0\xff\xff\xff\0\0\0\x21\xfe\2hi\0"
                           "\x2c\0\0\0\0\1\0\1\0\0\2\2\x44\1\0\x3b",
                           41);
    struct Case {
        const char* name;
        std::string bytes;
        wxBitmapType type;
        std::uint32_t width, height;
    } cases[] = {
        {"png", png, wxBITMAP_TYPE_PNG, 16, 16},
        {"bmp", encode(wxBITMAP_TYPE_BMP), wxBITMAP_TYPE_BMP, 16, 8},
        {"gif", kGif, wxBITMAP_TYPE_GIF, 1, 1},
        {"jpeg", encode(wxBITMAP_TYPE_JPEG), wxBITMAP_TYPE_JPEG, 16, 8},
        {"ico", encode(wxBITMAP_TYPE_ICO), wxBITMAP_TYPE_ICO, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = ReadIconHeader(c.bytes);
        // An assert and not an expect, because the lines below dereference h.
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->type, c.type);
        EXPECT_EQ(h->width, c.width);
        EXPECT_EQ(h->height, c.height);
        wxImage image;
        EXPECT_EQ(DecodeIcon(c.bytes, image), IconLoad::Loaded);
    }

    // Another format, a cut header, and pictures above 256 on a side are refused.
    std::string bigGif = kGif;
    // The height is stored low byte first, so 0x30 then 0x75 reads as 0x7530, which is 30000. The
    // BMP below gets the same two bytes in its height field at offset 22.
    bigGif[32] = static_cast<char>(0x30);
    bigGif[33] = static_cast<char>(0x75);  // a frame 30000 high on a one-pixel screen
    std::string bigBmp = encode(wxBITMAP_TYPE_BMP);
    bigBmp[22] = static_cast<char>(0x30);
    bigBmp[23] = static_cast<char>(0x75);
    // The cut PNG ends at byte 20, after the width and before the height. The 257 x 16 picture is
    // one pixel over the bound, and the 256 x 256 one further down is just within it.
    const std::string refused[] = {"<svg xmlns='http://www.w3.org/2000/svg'/>", png.substr(0, 20),
                                   PngDeclaring(257, 16), PngDeclaring(30000, 30000), bigGif, bigBmp,
                                   std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0')};
    for (const std::string& bytes : refused) {
        wxImage image;
        EXPECT_EQ(DecodeIcon(bytes, image), IconLoad::Refused) << bytes.size();
    }
    wxImage image;
    EXPECT_EQ(DecodeIcon(PngDeclaring(256, 256), image), IconLoad::Refused);  // within bounds, but no pixels
    // A file that cannot be opened has its own result, so callers can tell it from a picture that
    // was read and turned down.
    EXPECT_EQ(LoadIconFile("/nonexistent/icon.ico", image), IconLoad::Unreadable);
}

// Finds the line that begins with the field name and returns its number; stoll skips the blanks
// before it and stops at the unit. The result is -1 when the field is not there.
std::int64_t StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
    return -1;
}

// A well-formed 24-bit BMP whose header declares the given size.
std::string BmpDeclaring(std::uint32_t width, std::uint32_t height) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    wxImage img(16, 8);
    wxMemoryOutputStream out;
    img.SaveFile(out, wxBITMAP_TYPE_BMP);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    // Writes both sizes low byte first, the width at offset 18 and the height at 22. For example
    // 20000 is 0x4E20 and becomes 20, 4E, 00, 00 in hex.
    for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = static_cast<char>(width >> (8 * i));
        bytes[22 + i] = static_cast<char>(height >> (8 * i));
    }
    return bytes;
}

// Address space the child took above its size while loading the file, in kB,
// and whether the load was refused.
std::pair<bool, long long> LoadInAChild(const fs::path& file) {
    int fds[2];
    if (::pipe(fds) != 0) return {false, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // A child's peak address space starts at its size.
        const std::int64_t before = StatusKb("VmSize:");
        wxImage image;
        const bool refused = LoadIconFile(file.string(), image) == IconLoad::Refused;
        // Address space is counted rather than resident memory, so a large block that was reserved
        // but never touched still shows.
        const std::int64_t grown = StatusKb("VmPeak:") - before;
        WriteAll(fds[1], std::to_string(refused) + " " + std::to_string(grown));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[64];
    // Reads until end of file, which comes once the child has exited. That needs the parent's own
    // write end closed first, or this loop would never finish.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    int refused = 0;
    long long grownKb = -1;
    // A child that died before answering leaves too little text to parse. The pair returned then
    // fails both the refusal check and the check for growth of at least 0.
    if (std::sscanf(answer.c_str(), "%d %lld", &refused, &grownKb) != 2) return {false, -1};
    return {refused == 1, grownKb};
}

// At three bytes a pixel, 30000 x 30000 is 2.7 billion bytes, more than a signed 32-bit int holds.
// The refusal must therefore come from the declared size, before a pixel buffer is allocated.
TEST(IconPicture, AHugeDeclaredSizeTakesNoPictureMemory) {
    testsupport::TempDir dir;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxInitAllImageHandlers();
    // 20000 x 20000 would take 1.2 GB; 30000 x 30000 overflows the toolkit's own size arithmetic.
    const std::pair<const char*, std::string> files[] = {
        {"png-30000.ico", PngDeclaring(30000, 30000)},
        {"png-20000.ico", PngDeclaring(20000, 20000)},
        {"bmp-20000.ico", BmpDeclaring(20000, 20000)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testsupport::WriteFile(dir / name, bytes));
        const auto [refused, grownKb] = LoadInAChild(dir / name);
        EXPECT_TRUE(refused);
        EXPECT_GE(grownKb, 0);
        // 64 * 1024 kB is 64 MB: room for ordinary loading, yet far below the 1.2 GB that the
        // 20000-pixel pictures would need.
        EXPECT_LT(grownKb, 64 * 1024) << "kB of address space taken";
    }
}

// Checks the writer against the reader: a date written for day d must not be due on d and must be
// due on d + 1. The fixed texts below also pin the form, with no leading zeros and a four-digit
// year.
TEST(ShortDate, WritesWhatTheDateReaderReadsBack) {
    for (double d : {1.0, 36526.0, 46000.0, 60000.0}) {
        const std::string text = ShortDateText(d);
        EXPECT_FALSE(FavoritesFill::IconSearchDue(text, d)) << text;
        EXPECT_TRUE(FavoritesFill::IconSearchDue(text, d + 1)) << text;
    }
    EXPECT_EQ(ShortDateText(766646.0), "1/1/3999");
    EXPECT_EQ(ShortDateText(36526.0), "1/1/2000");
}

}  // namespace
