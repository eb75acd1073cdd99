// The probe and the batch download against scripted servers on
// 127.0.0.1:80 and 127.0.0.2:80 in a private network namespace, with real
// windows, real files, the Base64 library and the login prompt answered by
// the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/dialogs/login/frmLogin.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/frmImageDownload.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/features/transfers/transfer_rules.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "libs/base64/base64codec.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"

using namespace tabrelle;
using namespace tabrelle::transfers;
namespace fs = std::filesystem;

namespace {

// Repeats the write until the whole string is out, since one call may take only a part. A result
// of 0 or less ends it quietly, and the calling script is not told that the reply was cut.
void WriteAll(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// Waits until the client closes its end; true when it did within ms.
bool ClientCloses(int fd, int ms) {
    // Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    // The limit holds for each read and not for the whole wait: whatever the client still sends is
    // thrown away and the next read gets the full time again.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        // A reset counts as closed as well. A read that ran out of time fails with another errno
        // and so reports that the client is still connected.
        if (n < 0) return errno == ECONNRESET;
    }
}

// Answers each connection to address:80 by the request's first line.
class Server {
public:
    using Script = std::function<void(int fd, const std::string& request)>;

    // Listens before the thread starts, so clients can connect as soon as the constructor returns.
    // A failed bind or listen shows only through ok(); the thread then ends at its first accept.
    explicit Server(const char* address) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    // The shutdown wakes a thread that is blocked in accept, and Run then returns on the failed
    // call. Without it the join could wait forever. A script that is still running has to return
    // first.
    ~Server() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    bool ok() const { return ok_; }
    void SetScript(Script s) {
        std::lock_guard<std::mutex> l(m_);
        script_ = std::move(s);
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(m_);
        requests_.clear();
    }

private:
    // Serves one connection at a time on the server's own thread. A script that holds back its
    // body therefore also holds up the next connection to the same address.
    void Run() {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Read byte by byte to stop right behind the blank line. A client that closes early
            // ends the loop too, and what came until then is still recorded as a request.
            std::string got;
            char c;
            while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
            Script s;
            {
                // The script is copied under the lock but run without it, so a test can call
                // Requests() or SetScript() while a script is waiting. A new script counts from
                // the next connection. The request is stored before the reply goes out, so a test
                // that has seen the reply also finds the request.
                std::lock_guard<std::mutex> l(m_);
                requests_.push_back(got);
                s = script_;
            }
            if (s) s(fd, got);
            ::close(fd);
        }
    }
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    Script script_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Without the length the client can tell the end of the body only by the connection closing, which
// Run does when the script returns.
std::string Ok(const std::string& body, bool withLength = true) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n") +
           (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" + body;
}

const std::string kChallenge =
    "HTTP/1.1 401 Authorization Required\r\nWWW-Authenticate: Basic realm=\"Members Area\"\r\nContent-Length: 0\r\n\r\n";

// Takes what stands between the first two spaces: "GET /a.jpg HTTP/1.1" gives "/a.jpg", 6
// characters from position 4.
std::string Path(const std::string& request) {
    const auto a = request.find(' ');
    const auto b = request.find(' ', a + 1);
    return request.substr(a + 1, b - a - 1);
}

// The search includes the line break before the name, so "Proxy-Authorization:" does not match.
// The result is the whole line without its breaks, or "" when the request carries no login.
std::string AuthLine(const std::string& request) {
    const auto p = request.find("\r\nAuthorization:");
    if (p == std::string::npos) return "";
    return request.substr(p + 2, request.find("\r\n", p + 2) - p - 2);
}

// Writes down the calls in place of a main window. The vectors keep their order, so a test can
// compare the whole history, such as disabled and then enabled.
class RecordingHost : public ITransferHost {
public:
    std::vector<bool> enabled;
    std::vector<std::string> captions;
    int inetCancels = 0, cleared = 0, renewed = 0;
    void EnableMarkImages(bool on) override { enabled.push_back(on); }
    void SetMarkImagesCaption(const std::string& c) override { captions.push_back(c); }
    void CancelInet() override { ++inetCancels; }
    void ClearActivePanelImageSinks() override { ++cleared; }
    void RenewAllPanelImageSinks() override { ++renewed; }
};

// Made at first use and kept until the process ends, so the tests share one listener per address
// and SetUp has to empty its list of requests.
Server& Local() {
    static Server s("127.0.0.1");
    return s;
}
Server& Other() {
    static Server s("127.0.0.2");
    return s;
}

// Message boxes scripted as usual; the save-file chooser answered by the test.
class Prompts : public tabrelle::testing::ScriptedPrompter {
public:
    // While this is unset the chooser answers as if the user had cancelled it.
    std::function<bool(winui::SaveFileRequest&)> saveFile;
    bool SaveFile(winui::SaveFileRequest& request) override { return saveFile ? saveFile(request) : false; }
};

class Transfers : public ::testing::Test {
protected:
    // The Base64 library is registered by running the tool named in REGSVR on the module named in
    // BASE64_MODULE. If either variable is missing or the tool fails, the suite fails here.
    static void SetUpTestSuite() {
        testsupport::EnsureWxApp();
        const char* regsvr = std::getenv("REGSVR");
        const char* module = std::getenv("BASE64_MODULE");
        ASSERT_TRUE(regsvr && module);
        ASSERT_EQ(0, std::system((std::string(regsvr) + " " + module + " >/dev/null 2>&1").c_str()));
    }
    void SetUp() override {
        ASSERT_TRUE(Local().ok());
        ASSERT_TRUE(Other().ok());
        Local().Clear();
        Other().Clear();
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        SetTransferHost(&host);
        LastErrorMessage.clear();
        // Flags, logins and the image list belong to the whole process, so anything an earlier
        // test left there would change how this one runs.
        Flags = ProgramFlags{};
        ForgetAuthorizations();
        ImageDownloadArray.Empty();
        Settings.ImageSavePath = dir.path().string();
        // Short enough for a silent server to be noticed in time: the stalling script holds on for
        // up to 4000 ms, and the probe gives up after 1500.
        frmGetInfoProgress::ExchangeOptions().idleMs = 1500;
        frmImageDownload::ExchangeOptions().idleMs = 3000;
    }
    void TearDown() override {
        // The windows are ended and their events run out while the host, the beeper and the
        // prompter are still set, as a late event could still call them.
        if (IsImageDownloadLoaded()) ImageDownloadWindow()->CancelButton_Click();
        UnloadGetInfoProgress();
        Flags.AppClosing = true;
        UnloadLogin();
        testsupport::RunEventsFor(50);
        Flags.AppClosing = false;
        Local().SetScript(nullptr);
        Other().SetScript(nullptr);
        SetTransferHost(nullptr);
        sound::SetBeeper(nullptr);
        SetPrompter(nullptr);
    }

    Prompts prompter;
    tabrelle::testing::RecordingBeeper beeper;
    RecordingHost host;
    testsupport::TempDir dir;
};

// ---- The header probe ----------------------------------------------------

struct ProbeCase {
    const char* name;
    std::string url;
    Server::Script script;
    // The state the probe has to end in: 5 with a size, 6 when the server wants a login, 2 for the
    // other outcomes.
    std::int16_t status;
    // Compared only as the beginning of the probe's message, so "10060" and a line break are
    // enough for a text that goes on with a description.
    std::string message;
    std::string size;
    // Connections the server must have seen; 0 for the address that fails before anything is
    // opened.
    int requests;
};

// Runs each case through the probe window in the same way: fill in the inputs, set the start
// status, switch the main timer on and pump events until the status leaves start and running. The
// result fields, the timers, the socket and the request seen by the server are checked after that.
TEST_F(Transfers, ProbeResults) {
    std::atomic<bool> closedAfterHeader{false};
    const ProbeCase cases[] = {
        {"length, image body held back", "http://127.0.0.1/img/a.jpg",
         [&](int fd, const std::string&) {
             // Sends 100 of the 12345 bytes it announces and then keeps the connection open. The
             // flag becomes true only if the probe hangs up by itself once it has the header.
             WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n\r\n" + std::string(100, 'x'));
             closedAfterHeader = ClientCloses(fd, 3000);
         },
         5, "", "12345", 1},
        {"no length", "http://127.0.0.1/nolength.jpg",
         [](int fd, const std::string&) { WriteAll(fd, Ok("abc", false)); }, 2, "Couldn't find Content-Length header.",
         "", 1},
        {"length is no number", "http://127.0.0.1/odd.jpg",
         [](int fd, const std::string&) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12k\r\n\r\n"); }, 2,
         "Couldn't find Content-Length header.", "", 1},
        {"authorisation", "http://127.0.0.1/private/a.jpg",
         [](int fd, const std::string&) { WriteAll(fd, kChallenge); }, 6, "Members Area", "", 1},
        {"not found", "http://127.0.0.1/missing.jpg",
         [](int fd, const std::string&) {
             WriteAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
         },
         2, "HTTP/1.1 404 Not Found", "", 1},
        {"early close", "http://127.0.0.1/cut.jpg",
         [](int fd, const std::string&) { WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Len"); }, 2,
         "The server closed the connection before the reply's header was complete.", "", 1},
        {"silent server", "http://127.0.0.1/stall.jpg",
         [](int fd, const std::string&) { ClientCloses(fd, 4000); }, 2, "10060\r\n", "", 1},
        {"unsplittable", "no address at all", nullptr, 2,
         "The address no address at all could not be split into its parts.", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Local().Clear();
        Local().SetScript(c.script);
        frmGetInfoProgress* p = GetInfoProgress();
        int ticks = 0;
        p->PBarTicks = [&] { ++ticks; };
        p->timerPBar.SetInterval(100);
        p->timerPBar.SetEnabled(true);
        p->Show();
        // Stale text from an earlier probe, which the failing cases must replace with their own
        // message.
        p->Cust_Message = "left from before";
        p->Cust_ImageURLtoCheck = c.url;
        p->Cust_ParentURL = "http://127.0.0.1/page.html";
        p->Cust_Authorization = "";
        p->Cust_StatusGetInfo = probe::kStart;
        p->MainTimerEnabled(true);
        Flags.ImageClickPending = true;
        // The 8000 ms leave room for the silent server, whose case cannot end before the idle
        // limit of 1500 ms has run out.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return p->Cust_StatusGetInfo != probe::kStart &&
                                                         p->Cust_StatusGetInfo != probe::kRunning; }, 8000));
        EXPECT_EQ(c.status, p->Cust_StatusGetInfo);
        EXPECT_EQ(0u, p->Cust_Message.rfind(c.message, 0)) << p->Cust_Message;
        EXPECT_EQ(c.size, p->Cust_ImageSize);
        // After a 401 this field carries the scheme the server asked for, where the caller had put
        // its credentials.
        if (c.status == 6) {
            EXPECT_EQ("Basic", p->Cust_Authorization);
        }
        // The main timer finishes a probe: timers off, socket closed, the click released on success.
        // After a 401 it runs on for the caller's next start.
        if (c.status != 6) {
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !p->MainTimerEnabled(); }, 2000));
            EXPECT_FALSE(p->wsTimer.Enabled());
        }
        EXPECT_EQ(0, p->Exchange().Winsock1.State());
        EXPECT_EQ(c.status != 5, Flags.ImageClickPending);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(static_cast<std::size_t>(c.requests), Local().Requests().size());
        if (c.requests) {
            const std::string r = Local().Requests()[0];
            EXPECT_NE(std::string::npos, r.find("\r\nReferer: http://127.0.0.1/page.html\r\n"));
            EXPECT_EQ("", AuthLine(r));
        }
        StopGetInfoProgressTimers();
        // The callback refers to this pass's own tick counter, which is gone when the next pass
        // begins.
        p->PBarTicks = nullptr;
        p->Cust_ImageSize.clear();
    }
    // Can be read here without waiting: the server handles one connection at a time, so the first
    // script had returned before the later cases were answered.
    EXPECT_TRUE(closedAfterHeader);
    // The bar cycles 5 .. 95 and back on its ticks.
    frmGetInfoProgress* p = GetInfoProgress();
    p->ProgressBar1->SetValue(0);
    // The 19th tick reaches 95, the 20th starts again at 5, and the 25th therefore stands at 30.
    for (int i = 0; i < 25; ++i) p->timerPBar_Timer();
    EXPECT_EQ(30, p->ProgressBar1->GetValue());
}

TEST_F(Transfers, ProbeSendsTheCallersCredentialsAndIgnoresOtherStatuses) {
    Local().SetScript([](int fd, const std::string&) { WriteAll(fd, Ok("12345")); });
    frmGetInfoProgress* p = GetInfoProgress();
    p->Cust_ImageURLtoCheck = "http://127.0.0.1/private/a.jpg";
    p->Cust_Authorization = "Basic YW5uOnB3";
    p->Cust_StatusGetInfo = 7;  // the caller's own: waiting for a login
    p->MainTimerEnabled(true);
    // With the timer running, 600 ms pass without a connection or a change of status, so a foreign
    // status such as 7 does not start the probe. Setting the start status below is then enough;
    // the timer is not touched again.
    testsupport::RunEventsFor(600);
    EXPECT_EQ(7, p->Cust_StatusGetInfo);
    EXPECT_TRUE(Local().Requests().empty());
    p->Cust_StatusGetInfo = probe::kStart;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return p->Cust_StatusGetInfo == probe::kDone; }, 5000));
    ASSERT_EQ(1u, Local().Requests().size());
    EXPECT_EQ("Authorization: Basic YW5uOnB3", AuthLine(Local().Requests()[0]));
    // No parent page was set on this window, and so no Referer line is sent at all.
    EXPECT_EQ(std::string::npos, Local().Requests()[0].find("Referer"));
    EXPECT_EQ("5", p->Cust_ImageSize);
}

TEST_F(Transfers, AnHttpsPageIsNeverTheRefererOfAPlainRequest) {
    Local().SetScript([](int fd, const std::string&) { WriteAll(fd, Ok("12345")); });
    frmGetInfoProgress* p = GetInfoProgress();
    p->Cust_ImageURLtoCheck = "http://127.0.0.1/a.jpg";
    // The scheme is in capitals, so the rule must hold whatever the case. The query would show up
    // in the request if the page's address got through.
    p->Cust_ParentURL = "HTTPS://bank.example/account?id=7";
    p->Cust_Authorization = "";
    p->Cust_StatusGetInfo = probe::kStart;
    p->MainTimerEnabled(true);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return p->Cust_StatusGetInfo == probe::kDone; }, 5000));
    ASSERT_EQ(1u, Local().Requests().size());
    EXPECT_EQ(std::string::npos, Local().Requests()[0].find("Referer")) << Local().Requests()[0];
    EXPECT_EQ(std::string::npos, Local().Requests()[0].find("bank.example"));
    StopGetInfoProgressTimers();

    // The batch: a record marked on an https page, one on an http page.
    Local().Clear();
    ImageDownloadArray.Append("http://127.0.0.1/b.jpg", "b.jpg", "https://bank.example/account?id=7");
    ImageDownloadArray.Complete(5, "");
    ImageDownloadArray.Append("http://127.0.0.1/c.jpg", "c.jpg", "http://127.0.0.1/page.html");
    ImageDownloadArray.Complete(5, "");
    frmImageDownload* w = LoadImageDownload();
    w->cbStart_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 15000));
    ASSERT_EQ(2u, Local().Requests().size());
    for (const std::string& r : Local().Requests()) {
        // Told apart by path and not by position, so the check does not depend on the order of the
        // requests.
        if (Path(r) == "/b.jpg") {
            EXPECT_EQ(std::string::npos, r.find("Referer")) << r;
        } else {
            EXPECT_NE(std::string::npos, r.find("\r\nReferer: http://127.0.0.1/page.html\r\n")) << r;
        }
    }
}

// ---- The batch download ---------------------------------------------------

void Mark(const std::string& url, const std::string& name, std::int32_t size = 0, const std::string& auth = "") {
    // Complete writes to the last record, so it has to follow its own Append directly. A size of 0
    // stands for unknown.
    ImageDownloadArray.Append(url, name, "http://127.0.0.1/page.html");
    ImageDownloadArray.Complete(size, auth);
}

// The path is part of the content, so a file that was saved under another record's name is
// noticed.
std::string Body(const std::string& path) { return "bytes of " + path + std::string(300, '#'); }

// Marks eight records: three share a name, one has no name, one is missing on the server, two
// carry folders in their names and one arrives slowly without a length. The nameless and the
// missing one are skipped, so six files must come out, and the window must close by itself
// afterwards.
TEST_F(Transfers, BatchSavesEachFileUnderAFreeSafeName) {
    std::atomic<bool> release{false};
    std::string lengthless = std::string(70000, 'L');
    Local().SetScript([&](int fd, const std::string& request) {
        const std::string path = Path(request);
        if (path == "/missing.jpg") return WriteAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!");
        if (path == "/slow/nolength.png") {
            // Stops after 1500 of the 70000 bytes, so that the test can look at the window in the
            // middle of a body. The server thread waits here until the test sets release.
            WriteAll(fd, "HTTP/1.1 200 OK\r\n\r\n" + lengthless.substr(0, 1500));
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return WriteAll(fd, lengthless.substr(1500));
        }
        WriteAll(fd, Ok(Body(path)));
    });
    Mark("http://127.0.0.1/a/photo.jpg", "photo.jpg", 100);
    Mark("http://127.0.0.1/b/photo.jpg", "photo.jpg", 100);
    Mark("http://127.0.0.1/c/photo.jpg", "photo.jpg", 100);
    Mark("http://127.0.0.1/noname", "", 0);
    Mark("http://127.0.0.1/missing.jpg", "missing.jpg", 0);
    Mark("http://127.0.0.1/up.jpg", "../x.jpg", 0);
    Mark("http://127.0.0.1/deep.jpg", "a/b.jpg", 0);
    Mark("http://127.0.0.1/slow/nolength.png", "nolength.png", 5000);
    // A link planted where a file would go is passed over, never written through.
    testsupport::TempDir outside;
    ASSERT_TRUE(testsupport::WriteFile(outside / "target", "keep"));
    fs::create_symlink(outside / "target", dir / "photo-1.jpg");

    frmImageDownload* w = LoadImageDownload();
    // Three times 100 plus 5000; records of unknown size count as files but add no bytes.
    EXPECT_EQ("Downloading 5,300 bytes in a total of 8 Files.", w->lbTotalInfo->GetLabel());
    // Loading the window adds the closing slash that the setting lacked.
    EXPECT_EQ(dir.path().string() + "/", Settings.ImageSavePath);
    EXPECT_EQ(8, w->pBarTotal->GetRange());
    EXPECT_TRUE(prompter.shown.empty());
    w->cbStart_Click();
    EXPECT_TRUE(Flags.ImageDownloadRunning);
    ASSERT_EQ(std::vector<bool>{false}, host.enabled);

    // While the last body streams in: its size became unknown, the close is refused.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w->StatusBar1->GetStatusText(2) == "1,500 b of 0 b"; }, 15000))
        << w->StatusBar1->GetStatusText(2);
    // The reply had no Content-Length, so the 5000 noted at marking gave way to 0, and without a
    // size the percentage stays 0.
    EXPECT_EQ(0, w->pBarFile->GetValue());
    EXPECT_EQ(0, ImageDownloadArray[7].Size);
    w->Close();
    testsupport::RunEventsFor(100);
    ASSERT_TRUE(IsImageDownloadLoaded());
    release = true;
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 15000));

    // The first record takes photo.jpg itself. The planted link occupies photo-1.jpg, so the
    // second and third records end up with the numbers 2 and 3.
    EXPECT_EQ(Body("/a/photo.jpg"), testsupport::ReadFile(dir / "photo.jpg"));
    EXPECT_EQ(Body("/b/photo.jpg"), testsupport::ReadFile(dir / "photo-2.jpg"));
    EXPECT_EQ(Body("/c/photo.jpg"), testsupport::ReadFile(dir / "photo-3.jpg"));
    EXPECT_EQ("keep", testsupport::ReadFile(outside / "target"));
    EXPECT_EQ(Body("/up.jpg"), testsupport::ReadFile(dir / "x.jpg"));
    EXPECT_EQ(Body("/deep.jpg"), testsupport::ReadFile(dir / "b.jpg"));
    EXPECT_EQ(lengthless, testsupport::ReadFile(dir / "nolength.png"));
    EXPECT_FALSE(fs::exists(dir / "missing.jpg"));
    // Only the last segment of "../x.jpg" is used, so the file lies in the save folder and not
    // beside it.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.jpg"));
    std::size_t files = 0;
    // is_regular_file follows links, so the planted one has to be left out by its own test. What
    // remains is three photos, x.jpg, b.jpg and nolength.png.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() && !e.is_symlink();
    EXPECT_EQ(6u, files);
    // The nameless record was never asked for.
    for (const auto& r : Local().Requests()) EXPECT_NE("/noname", Path(r));
    // Eight records less the nameless one; the count also shows that the 404 was not asked for a
    // second time.
    EXPECT_EQ(7u, Local().Requests().size());
    EXPECT_NE(std::string::npos, LastErrorMessage.find("404")) << LastErrorMessage;

    // The batch's three tones come last (the error reports beep before them).
    using Tones = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const Tones tones{{1000, 100}, {2000, 50}, {1000, 100}};
    ASSERT_GE(beeper.tones.size(), 3u);
    EXPECT_EQ(tones, Tones(beeper.tones.end() - 3, beeper.tones.end()));
    EXPECT_EQ((std::vector<bool>{false, true}), host.enabled);
    EXPECT_EQ(std::vector<std::string>{"&Mark Images for Download"}, host.captions);
    EXPECT_EQ(1, host.renewed);
    EXPECT_FALSE(Flags.ImageDownloadRunning);
    EXPECT_FALSE(Flags.MarkImagesMode);
    // A finished batch empties the list, which then still holds its one free record.
    EXPECT_EQ(1u, ImageDownloadArray.Count());
    EXPECT_TRUE(ImageDownloadArray[0].URL.empty());
}

// Cancels while 1000 of 4000 bytes are in. Nothing may reach the folder, no finishing tones may
// sound, and the list and the running flag must be reset as after a full batch.
TEST_F(Transfers, OneFileSaysFileAndCancelMidBodySavesNothing) {
    std::atomic<bool> sent{false};
    Local().SetScript([&](int fd, const std::string&) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + std::string(1000, 'z'));
        sent = true;
        ClientCloses(fd, 5000);
    });
    Mark("http://127.0.0.1/big.jpg", "big.jpg", 4000);
    frmImageDownload* w = LoadImageDownload();
    EXPECT_EQ("Downloading 4,000 bytes in a total of 1 File.", w->lbTotalInfo->GetLabel());
    w->StartDownload();
    // 1000 / (4000 / 100) is 25, so the bar shows that exactly the first part has arrived.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w->pBarFile->GetValue() == 25; }, 10000));
    EXPECT_EQ("1,000 b of 4,000 b", w->StatusBar1->GetStatusText(2));
    EXPECT_EQ("1 of 1", w->lbCurrentInfo->GetLabel());
    w->CancelButton_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 3000));
    // Gives a late save or tone time to happen before the checks that there was none.
    testsupport::RunEventsFor(200);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(beeper.tones.empty());
    EXPECT_EQ(1, host.cleared);
    // One call is required and more are accepted, so the check does not depend on how often
    // cancelling reaches the main window.
    EXPECT_EQ(1, host.inetCancels >= 1 ? 1 : 0);
    EXPECT_FALSE(Flags.ImageDownloadRunning);
    EXPECT_EQ(1u, ImageDownloadArray.Count());
}

// Resident memory of this process.
std::size_t ResidentBytes() {
    // The second figure in statm is the resident size in pages. The result is 0 when the file
    // cannot be opened or read as two numbers.
    std::size_t pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Downloads two bodies of 24 MiB, one with and one without a length, and looks at the process's
// memory while each stands halfway. The received half has to be outside memory and outside the
// save folder at that moment.
TEST_F(Transfers, BigBodiesGoToTheirFilesAsTheyArrive) {
    std::string big(24u * 1024 * 1024, '\0');
    // The multiple of 13 alone repeats every 256 bytes. The second term shifts it by one every
    // 4093 bytes, so a lost or doubled block of 4096 bytes shows in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 13 + i / 4093) & 0xFF);
    const std::size_t half = big.size() / 2;
    const std::string withLength = Ok(big), without = Ok(big, false);
    // Each body stops halfway until the test has looked.
    std::atomic<int> released{0};
    Local().SetScript([&](int fd, const std::string& request) {
        const bool sized = Path(request) == "/sized.jpg";
        const std::string& reply = sized ? withLength : without;
        // The reply less the body is the length of the header, so the cut falls exactly half a
        // body behind it.
        const std::size_t cut = reply.size() - big.size() + half;
        // Written in place: a copy here would count as the window's memory.
        const auto send = [fd](const char* p, std::size_t n) {
            for (ssize_t w; n > 0 && (w = ::write(fd, p, n)) > 0; p += w, n -= static_cast<std::size_t>(w)) {
            }
        };
        send(reply.data(), cut);
        while (released < (sized ? 1 : 2)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        send(reply.data() + cut, reply.size() - cut);
    });
    Mark("http://127.0.0.1/sized.jpg", "sized.jpg", 0);
    Mark("http://127.0.0.1/unsized.jpg", "unsized.jpg", 0);
    frmImageDownload* w = LoadImageDownload();
    // Measured when the test's own three strings of 24 MiB already exist, as server and window
    // share this process and they would otherwise count as growth.
    const std::size_t before = ResidentBytes();
    w->cbStart_Click();
    const auto received = static_cast<std::int64_t>(half);
    // The two texts differ only in the size: 12,582,912 b of 25,165,824 b for the first body, and
    // of 0 b for the one without a length.
    for (const std::string& halfway : std::vector<std::string>{
             FileBytesText(received, static_cast<std::int32_t>(big.size())), FileBytesText(received, 0)}) {
        ASSERT_TRUE(testsupport::PumpUntil([&] { return w->StatusBar1->GetStatusText(2) == halfway; }, 30000))
            << w->StatusBar1->GetStatusText(2) << " / " << halfway;
        // Nothing half-received shows in the folder, and the half was not kept in memory.
        if (released == 0) {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
        const std::size_t now = ResidentBytes();
        // Half a body is 12 MiB and only 6 MiB of growth are allowed, so keeping the received part
        // in memory would fail here.
        EXPECT_LT(now, before + half / 2) << now - before;
        ++released;
    }
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 30000));
    // Compared with == so that a mismatch does not print two strings of 24 MiB.
    EXPECT_TRUE(big == testsupport::ReadFile(dir / "sized.jpg"));
    EXPECT_TRUE(big == testsupport::ReadFile(dir / "unsized.jpg"));
}

// Takes five records through the login cycle: a.jpg is asked for and answered, b.jpg lies on
// another host, c.jpg reuses the stored login, d.jpg is refused whatever is sent, and e.jpg needs
// none. The prompt is held by another caller at first, so the batch also has to wait its turn.
TEST_F(Transfers, LoginRoundTripsWithCredentialsKeptToTheirHost) {
    // With "ann:" in front this makes 64 bytes, which encode to 88 characters and so contain a
    // line break.
    const std::string password(60, 'p');
    // The library breaks its text after 76 characters; the header carries it on one line.
    std::string encoded = base64::Encode("ann:" + password);
    ASSERT_NE(std::string::npos, encoded.find("\r\n"));
    encoded.erase(encoded.find("\r\n"), 2);
    // The batch sends no space after the colon, unlike the probe, and the comparison below is
    // exact.
    const std::string good = "Authorization:Basic " + encoded;
    Local().SetScript([&](int fd, const std::string& request) {
        const std::string path = Path(request);
        // Refuses whatever login is sent, while /private/ accepts only the right one and the
        // remaining paths ask for none.
        if (path.rfind("/locked/", 0) == 0) return WriteAll(fd, kChallenge);
        if (path.rfind("/private/", 0) == 0 && AuthLine(request) != good) return WriteAll(fd, kChallenge);
        WriteAll(fd, Ok(Body(path)));
    });
    Other().SetScript([&](int fd, const std::string& request) {
        // Turns a login that reaches the wrong host into a failed download, so b.jpg would be
        // missing as well.
        if (!AuthLine(request).empty()) return WriteAll(fd, "HTTP/1.1 400 Leaked\r\nContent-Length: 0\r\n\r\n");
        WriteAll(fd, Ok(Body(Path(request))));
    });
    Mark("http://127.0.0.1/private/a.jpg", "a.jpg", 0);
    Mark("http://127.0.0.2/open/b.jpg", "b.jpg", 0);
    Mark("http://127.0.0.1/private/c.jpg", "c.jpg", 0);
    Mark("http://127.0.0.1/locked/d.jpg", "d.jpg", 0);
    Mark("http://127.0.0.1/open/e.jpg", "e.jpg", 0);
    // Another caller holds the prompt at first: the batch waits for it.
    const std::uint64_t otherCaller = LoginPrompt()->Claim();
    ASSERT_NE(0u, otherCaller);
    frmLogin* login = LoginPrompt();
    frmImageDownload* w = LoadImageDownload();
    w->cbStart_Click();
    // The wait is meant to run out: for 2000 ms no prompt may appear while the other caller has
    // its claim.
    EXPECT_FALSE(testsupport::PumpUntil([&] { return login->IsShown(); }, 2000));
    login->Release(otherCaller);

    // First 401: an empty prompt with the realm and the host.
    ASSERT_TRUE(testsupport::PumpUntil([] { return IsLoginLoaded() && LoginPrompt()->IsShown(); }, 10000));
    EXPECT_EQ("", login->Cust_UserName());
    EXPECT_EQ("", login->Cust_Password());
    EXPECT_EQ("Members Area (127.0.0.1)", login->RealmShown());
    login->Cust_UserName("ann");
    login->Cust_Password(password);
    login->cmdOK_Click();

    // c.jpg is answered with the stored value, no prompt; d.jpg prompts empty again.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return login->IsShown() && w->CurrentIndex() == 3; }, 15000));
    EXPECT_EQ("", login->Cust_UserName());
    login->Cust_UserName("bob");
    login->Cust_Password("nope");
    login->cmdOK_Click();
    // Refused again: the prompt comes back as the user left it, the password selected.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return login->IsShown(); }, 10000));
    EXPECT_EQ("bob", login->Cust_UserName());
    EXPECT_EQ("nope", login->Cust_Password());
    // From 0 to 4 covers the whole of "nope", so typing replaces it.
    long from = -1, to = -1;
    login->txtPassword->GetSelection(&from, &to);
    EXPECT_EQ(0, from);
    EXPECT_EQ(4, to);
    // Cancelling the prompt gives up d.jpg only; the batch goes on to e.jpg.
    login->cmdCancel_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 15000));
    // Every answer read: the batch holds no claim on the prompt.
    EXPECT_FALSE(IsLoginLoaded() && LoginPrompt()->Claimed());

    EXPECT_EQ(Body("/private/a.jpg"), testsupport::ReadFile(dir / "a.jpg"));
    EXPECT_EQ(Body("/open/b.jpg"), testsupport::ReadFile(dir / "b.jpg"));
    EXPECT_EQ(Body("/private/c.jpg"), testsupport::ReadFile(dir / "c.jpg"));
    EXPECT_FALSE(fs::exists(dir / "d.jpg"));
    EXPECT_EQ(Body("/open/e.jpg"), testsupport::ReadFile(dir / "e.jpg"));
    // The other host never saw the credentials.
    for (const auto& r : Other().Requests()) EXPECT_EQ("", AuthLine(r)) << r;
    // A record is first requested without a login, even when one is stored for its host. That is
    // why e.jpg, which is never refused, adds nothing to the count.
    int sentGood = 0;
    for (const auto& r : Local().Requests()) sentGood += AuthLine(r) == good;
    EXPECT_EQ(3, sentGood);  // a.jpg after the login, c.jpg's retry, d.jpg's first retry
}

// Calls the same unload twice in the middle of a body: the first is refused because the program is
// not closing, the second ends the batch without saving anything.
TEST_F(Transfers, ClosingTheProgramEndsARunningBatchAsCancelDoes) {
    Local().SetScript([](int fd, const std::string&) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + std::string(10, 'z'));
        ClientCloses(fd, 5000);
    });
    Mark("http://127.0.0.1/big.jpg", "big.jpg", 4000);
    frmImageDownload* w = LoadImageDownload();
    w->cbStart_Click();
    // Waits for the body to begin, so that the unload meets a transfer that is really under way.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w->DownloadState() == dl::kReceiving; }, 10000));
    UnloadImageDownload();
    testsupport::RunEventsFor(100);
    EXPECT_TRUE(IsImageDownloadLoaded());
    Flags.AppClosing = true;
    UnloadImageDownload();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 3000));
    Flags.AppClosing = false;
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(Flags.ImageDownloadRunning);
}

// A third address for the connections that break. The fixture does not look after it, so the test
// that uses it clears the requests and removes the script itself.
Server& Resetting() {
    static Server s("127.0.0.3");
    return s;
}

TEST_F(Transfers, SocketErrorsAreRetriedThreeTimesThenSkipped) {
    // Every connection is reset once the request is in: a socket error each time.
    ASSERT_TRUE(Resetting().ok());
    Resetting().Clear();
    Resetting().SetScript([](int fd, const std::string&) {
        // Lingering switched on with a time of 0 makes the close in Run send a reset in place of a
        // normal end.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    });
    Local().SetScript([](int fd, const std::string& request) { WriteAll(fd, Ok(Body(Path(request)))); });
    Mark("http://127.0.0.3/reset/home.jpg", "home.jpg", 0);
    // A good record behind the failing one shows that the batch moves on after giving up.
    Mark("http://127.0.0.1/after.jpg", "after.jpg", 0);
    LoadImageDownload()->cbStart_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 20000));
    EXPECT_EQ(4u, Resetting().Requests().size());  // the first try and three retries
    EXPECT_NE(std::string::npos, LastErrorMessage.find("home.jpg was skipped after 3 retries.")) << LastErrorMessage;
    EXPECT_FALSE(fs::exists(dir / "home.jpg"));
    EXPECT_EQ(Body("/after.jpg"), testsupport::ReadFile(dir / "after.jpg"));
    Resetting().SetScript(nullptr);
}

// Follows one record through three folder problems: an unusable setting when the window loads, a
// cancelled chooser at Start, and a folder that disappears after it was set. The batch must not
// run until a folder is chosen.
TEST_F(Transfers, SaveFolderProblems) {
    Local().SetScript([](int fd, const std::string& request) { WriteAll(fd, Ok(Body(Path(request)))); });
    testsupport::TempDir other;
    std::vector<std::string> proposed;
    // Read by the chooser at each call: empty means the user cancels, otherwise it is the path
    // picked.
    std::string answer;
    prompter.saveFile = [&](winui::SaveFileRequest& request) {
        EXPECT_EQ("File Download Location", request.title);
        EXPECT_EQ(Settings.ImageSavePath, request.folder);
        EXPECT_FALSE(request.overwritePrompt) << "only the folder is taken";
        proposed.push_back(request.fileName);
        if (answer.empty()) return false;
        request.fileName = answer;
        return true;
    };
    Mark("http://127.0.0.1/one.jpg", "one.jpg", 0);
    // A relative folder is no folder: asked for a new one; cancelled, Start asks again.
    Settings.ImageSavePath = "relative/place";
    frmImageDownload* w = LoadImageDownload();
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("File Save Location Error", prompter.shown[0].title);
    EXPECT_EQ(0u, prompter.shown[0].prompt.rfind("The Currently defined Save Path could not be found.  Please", 0));
    EXPECT_EQ("", Settings.ImageSavePath);
    w->cbStart_Click();
    // Asked once on loading and once by Start, each time with the first record's name as the
    // proposal.
    EXPECT_EQ((std::vector<std::string>{"one.jpg", "one.jpg"}), proposed);
    EXPECT_FALSE(Flags.ImageDownloadRunning);
    // The folder goes away before the file is saved: the body lands in the new choice.
    answer = (other / "chosen.jpg").string();
    w->cbPath_Click();
    // Only the folder of the picked path is taken over; the file is later saved as one.jpg and not
    // as chosen.jpg.
    EXPECT_EQ(other.path().string() + "/", Settings.ImageSavePath);
    testsupport::TempDir doomed;
    // Set behind the window's back, after its own check on loading. The answer still names the
    // other folder, so the chooser is answered with it once the missing folder is noticed.
    Settings.ImageSavePath = doomed.path().string() + "/";
    fs::remove(doomed.path());
    w->cbStart_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 10000));
    EXPECT_EQ(Body("/one.jpg"), testsupport::ReadFile(other / "one.jpg"));
}

}  // namespace
