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
#include <unistd.h>

#include <wx/image.h>
#include <wx/mstream.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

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
    int Requests(const std::string& host) {
        std::lock_guard<std::mutex> l(m_);
        return counts_[host];
    }
    std::string Last(const std::string& host) {
        std::lock_guard<std::mutex> l(m_);
        return last_[host];
    }

private:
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

Server::Script Reply(const std::string& head, const std::string& body, bool split = false) {
    return [=](int fd) {
        if (split) {
            WriteAll(fd, head.substr(0, head.size() / 2));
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

class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server().ok());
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
        deps.today = [this] { return today; };
        fill = std::make_unique<FavoritesFill>(deps);
        for (const char* key : {"FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3", "TBL"})
            fill->ImageList1.Add(key, wxImage(16, 16));
        SiteIconSearch::Options o;
        o.favIconsFolder = icons.string();
        o.report = [this](const std::string& t) { reports.push_back(t); };
        o.today = [this] { return today; };
        o.nowMs = [this] { return clock.Now(); };
        search = std::make_unique<SiteIconSearch>(*fill, o);
    }
    void TearDown() override {
        search.reset();
        fill.reset();
    }
    static Server& server() {
        static Server s;
        return s;
    }
    static void DeleteValue() {
        try {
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
        for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        std::this_thread::sleep_for(2ms);
        clock.Advance(150);
        if (onStep) onStep();
    }
    // Steps until pred holds (or 20 s of wall time).
    bool StepUntil(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step();
        }
        return true;
    }
    bool Searching() const { return fill->timerSearchForIcons->Enabled(); }
    std::string Icon(const std::string& host) const { return (icons / (host + ".ico")).string(); }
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
    ASSERT_TRUE(StepUntil([this] { return FillIdle() && Searching(); }));
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));

    EXPECT_EQ(server().Requests("127.0.0.1") - before, 1);
    EXPECT_EQ(server().Last("127.0.0.1"),
              "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: Close \r\n\r\n");
    EXPECT_EQ(testsupport::ReadFile(Icon("127.0.0.1")), png);
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(fill->tvFav.Node(Named(name)).image, Icon("127.0.0.1")) << name;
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
        EXPECT_GE(server().Requests(c.host), 1) << c.host;
    }
    EXPECT_EQ(fs::file_size(Icon("127.0.0.8")), 1401u);
    // Only finished icons in the cache, never a part of one.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(icons)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(LastIconSearch(), ShortDateText(today));
}

TEST_F(Icons, ARefillWaitsAndRestartsAtTheFirstNodeAndAnAbortWritesNoDate) {
    server().On("127.0.0.9", Silent());
    testsupport::WriteFile(favorites / "a.url", Shortcut("http://127.0.0.9/"));
    testsupport::WriteFile(favorites / "b.url", Shortcut("http://127.0.0.10/"));
    server().On("127.0.0.10", Silent());
    const int before = server().Requests("127.0.0.9");

    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([&] { return server().Requests("127.0.0.9") == before + 1; }));
    ASSERT_TRUE(StepUntil([this] { return fill->IconSearchState == kIconWaiting; }));

    // A refill: the search waits at the slow interval, then starts again at node 1.
    fill->fillTreeView();
    ASSERT_TRUE(StepUntil([this] { return fill->timerFillTreeview->Enabled(); }));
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
    EXPECT_GE(clock.Now() - asked, 15000);
    EXPECT_LT(clock.Now() - asked, 16000);
    ASSERT_TRUE(StepUntil([this] { return !Searching(); }));
    EXPECT_EQ(testsupport::ReadFile(Icon("127.0.0.12")), png);
}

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
