// Image sinks on real pages: a browser host control on a real frame, pages
// and images served on 127.0.0.1:80 and 127.0.0.2:80 in a private network
// namespace, real clicks, the real header probe and login prompt; message
// boxes scripted, the rest of the main window recorded.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/dialogs/login/frmLogin.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/frmImageDownload.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cimgHTML.h"
#include "libs/base64/base64codec.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
using namespace transfers;
namespace id = browserhost::id;
namespace lb = latebound;

// Runs once before the first test: wx is started, then the program named by REGSVR is run on each
// of the two module paths taken from the environment. A nonzero exit status is a fatal failure
// here.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        for (const char* module : {"WBC_MODULE", "BASE64_MODULE"}) {
            const std::string cmd =
                std::string(std::getenv("REGSVR")) + " " + std::getenv(module) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str()));
        }
    }
};
// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// owns the object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// write may take just part of the data, so the loop goes on from the count already sent. An error
// ends it quietly, since the client may have hung up.
void WriteAll(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// Takes what stands between the first two spaces of the request line: in "GET /img/a.jpg HTTP/1.1"
// they are at 3 and 14, giving "/img/a.jpg". Without two spaces the result is empty.
std::string PathOf(const std::string& request) {
    const auto a = request.find(' ');
    const auto b = request.find(' ', a + 1);
    return a == std::string::npos || b == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
}

// The leading line break in the search ties the name to the start of a line. The whole line comes
// back, name included, so expectations compare "Referer: ..." and spacing counts. The match is
// case-sensitive; a missing header gives "".
std::string HeaderLine(const std::string& request, const std::string& name) {
    const auto p = request.find("\r\n" + name + ":");
    if (p == std::string::npos) return "";
    return request.substr(p + 2, request.find("\r\n", p + 2) - p - 2);
}

// Content-Length is the body's size, which is also the size the probe tests expect in the record.
// "Connection: close" fits Serve, which closes after one request.
std::string Reply(const std::string& type, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kChallenge =
    "HTTP/1.1 401 Authorization Required\r\nWWW-Authenticate: Basic realm=\"Members Area\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

// address:80; each connection is answered by the handler of its path.
class Server {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;

    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns. A failed bind or listen is just noted in ok_, which the fixture's SetUp
    // asserts.
    explicit Server(const char* address) : address_(address) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 32) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    // The accept thread may be blocked, so shutdown is there to wake it; the failed accept then
    // ends Run and join can return. Joining first would wait for ever.
    ~Server() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    bool ok() const { return ok_; }
    std::string Url(const std::string& path) const { return "http://" + address_ + path; }
    // A later handler for the same path replaces the earlier one. The lock is needed because
    // connection threads look handlers up while a test is adding them.
    void On(const std::string& path, Handler h) {
        std::lock_guard<std::mutex> l(m_);
        handlers_[path] = std::move(h);
    }
    void Page(const std::string& path, const std::string& html) {
        // The page text is captured by value, because the handler runs later on a connection
        // thread, when the caller's string may be gone.
        On(path, [html](int fd, const std::string&) { WriteAll(fd, Reply("text/html", html)); });
    }
    void Image(const std::string& path, std::size_t bytes) {
        On(path, [bytes](int fd, const std::string&) { WriteAll(fd, Reply("image/jpeg", std::string(bytes, 'x'))); });
    }
    // Requests for this path, in order.
    std::vector<std::string> Requests(const std::string& path) {
        std::lock_guard<std::mutex> l(m_);
        std::vector<std::string> r;
        for (const auto& q : requests_)
            if (PathOf(q) == path) r.push_back(q);
        return r;
    }
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    // Forgets both the log and the handlers, so afterwards each path answers 404 until it is set
    // up again.
    void Reset() {
        std::lock_guard<std::mutex> l(m_);
        requests_.clear();
        handlers_.clear();
    }

private:
    // Each connection gets its own thread, so a handler that waits, as the one for /slow/one.jpg
    // does, cannot hold up other requests. A failed accept ends the loop.
    void Run() {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            std::thread([this, fd] { Serve(fd); }).detach();
        }
    }
    void Serve(int fd) {
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A client that connects and then sends nothing for ten seconds ends the read loop below
        // instead of holding the thread.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string got;
        // Reads one byte at a time up to the blank line that ends the headers, so nothing beyond
        // them is consumed.
        char c;
        while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
        Handler h;
        // A connection closed without a request is neither logged nor answered. The handler is
        // copied out under the lock and called after it is released; otherwise a waiting handler
        // would block Requests and the other connections.
        if (!got.empty()) {
            std::lock_guard<std::mutex> l(m_);
            // Logged before it is answered, so a test can wait for the request count and know that
            // the client is still waiting for its reply.
            requests_.push_back(got);
            auto it = handlers_.find(PathOf(got));
            if (it != handlers_.end()) h = it->second;
        }
        if (h)
            h(fd, got);
        else if (!got.empty())
            WriteAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(fd);
    }
    std::string address_;
    int listen_ = -1;
    bool ok_ = false;
    // Written by the destroying thread and read by the accept thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Built on the first call and kept until the process ends, so the port is bound once and tests
// share the server. That is why SetUp resets it.
Server& Local() {
    static Server s("127.0.0.1");
    return s;
}
Server& Other() {
    static Server s("127.0.0.2");
    return s;
}

// Keeps just the captions, in call order; the other calls of the interface do nothing.
class RecordingTransferHost : public ITransferHost {
public:
    std::vector<std::string> captions;
    void EnableMarkImages(bool) override {}
    void SetMarkImagesCaption(const std::string& c) override { captions.push_back(c); }
    void CancelInet() override {}
    void ClearActivePanelImageSinks() override {}
    void RenewAllPanelImageSinks() override {}
};

// An image at a fixed place, so a real click can find it.
std::string Img(const std::string& id, const std::string& src, int left, const std::string& extra = "") {
    // The image covers left to left + 100 across and 10 to 90 down, and ClickImage aims at its
    // middle: for left = 150 that is the point (200, 50). Changing the size or top here means
    // changing ClickImage too.
    return "<img id='" + id + "' src='" + src + "' width='100' height='80' " + extra +
           " style='position:absolute;left:" + std::to_string(left) + "px;top:10px'>";
}

class ImageSinks : public ::testing::Test {
protected:
    // The program's state is global, so flags, settings, panels, records and stored authorizations
    // are put back to a known start before any window exists. The host then gets its browser, and
    // the test doubles are installed before InitPanelRegistry runs.
    void SetUp() override {
        ASSERT_TRUE(Local().ok());
        ASSERT_TRUE(Other().ok());
        Local().Reset();
        Other().Reset();
        Flags = ProgramFlags{};
        Flags.MarkImagesMode = true;
        Settings = SettingsValues{};
        // Extensions are listed in lower case and without a dot, the form PathExtension returns:
        // "jpg" for "/a/b.JPG".
        Settings.ImageClick_ImageMM = {"jpg", "jpeg", "bmp", "gif", "giff", "mpg", "mpeg", "tif", "tiff", "avi", "rm",
                                       "mov"};
        Settings.StopPopUps = true;
        Settings.StopNewWindow = true;
        Panels = PanelRegistry{};
        ImageDownloadArray.Empty();
        DownloadLinkedImage = false;
        ForgetAuthorizations();
        frmGetInfoProgress::ExchangeOptions().idleMs = 3000;
        frame = new wxFrame(nullptr, wxID_ANY, "imgsinks", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        // Errors and other messages go to separate lists, so a test can demand that reports is
        // empty without regard to notices. The lambda holds this fixture, so TearDown has to
        // remove it.
        SetPanelReport([this](const std::string& t, bool isError, bool) { (isError ? reports : notices).push_back(t); });
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        SetTransferHost(&transferHost);
        InitPanelRegistry();
    }
    // Takes things down from the users to what they use: the batch window, the sinks, the probe,
    // the login prompt, the panels, then the installed doubles, the host and the frame. The
    // probe's timers are stopped before its window is unloaded.
    void TearDown() override {
        if (IsImageDownloadLoaded()) ImageDownloadWindow()->CancelButton_Click();
        sinks.clear();
        StopGetInfoProgressTimers();
        UnloadGetInfoProgress();
        // AppClosing is raised just while the login prompt is unloaded and pending events run, and
        // is lowered again before the panels are closed.
        Flags.AppClosing = true;
        UnloadLogin();
        testsupport::RunEventsFor(50);
        Flags.AppClosing = false;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        // These installed pointers lead to members of the fixture, so they are cleared while those
        // members still exist.
        SetTransferHost(nullptr);
        sound::SetBeeper(nullptr);
        SetPrompter(nullptr);
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        // Destroy on a top-level window only schedules the deletion. Pumping events until wx no
        // longer lists the frame keeps it from living on into the next test.
        wxFrame* f = frame;
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }

    // Reads a browser property by its dispatch id. The result code is not checked, so a failed
    // call shows only as whatever value is left in r.
    Variant Get(DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    std::string Location() { return Get(id::LocationURL).asString(); }
    // Unlike the properties read through Get, the document is asked for as a method call. It is
    // fetched anew on each call, because a navigation can replace it.
    ComPtr<IDispatch> Document() {
        std::vector<Variant> none;
        Variant d;
        com::InvokeId(PanelBrowser(0).get(), id::Document, DISPATCH_METHOD, none, &d);
        return d.asDispatch();
    }
    // Loads a page in mark-images mode. When the document sink's element
    // enumeration gives the images their sinks (a sink holds its image's
    // clicks), those are used; otherwise the test gives each image one.
    void Load(const std::string& url) {
        // Cleared before navigating; a true left from the previous page would let the wait below
        // succeed too early.
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(url), false, false, Variant(""));
        // Three signs must agree: the address has changed, the browser is idle and the wrapper has
        // seen the document finish. The address alone could match before the page is ready.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            return Location() == url && !Get(id::Busy).asBool() && Panel(0).BrowserWrapper->DocFinished;
        }, 20000)) << url;
        // The browser being done does not show that the document it hands out is the new one, so
        // the document's own URL and readyState are checked as well.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            try {
                ComPtr<IDispatch> d = Document();
                return d && lb::GetNamed(d.get(), "URL").asString() == url &&
                       lb::GetNamed(d.get(), "readyState").asString() == "complete";
            } catch (...) {
                return false;  // a document being replaced
            }
        }, 10000)) << url;
        Panel(0).PageFinished = true;
        sinks.clear();
        std::vector<ComPtr<IDispatch>> elements;
        // Refills elements from the current document. The first item of each returned row is the
        // element itself.
        auto collect = [&] {
            elements.clear();
            Variant rows = lb::CallNamed(Document().get(), webbrowser::kCollectName,
                                         {Variant(std::string("images")), Variant(std::string("*"))});
            for (const Variant& row : rows.items()) elements.push_back(row.items().at(0).asDispatch());
        };
        // The page may still re-bind while the sinks are made: read it afresh on each try.
        auto held = [&] {
            // True once every image on the page holds its clicks. A page without images gives
            // false, so Load then waits out the full time and counts zero.
            try {
                collect();
                for (const auto& e : elements)
                    if (!lb::GetNamed(e.get(), webbrowser::kHoldClicksName).asBool()) return false;
                return !elements.empty();
            } catch (...) {
                return false;
            }
        };
        // The document sink gets a second and a half to attach its own sinks. The outcome is
        // recorded as a test property, so a result shows which way was taken.
        enumerated = testsupport::PumpUntil(held, 1500);
        RecordProperty("image_sinks", enumerated ? "document sink" : "test");
        // Read once more, because the last try may have thrown halfway and left the list
        // incomplete.
        if (!enumerated) collect();
        images = elements.size();
        if (enumerated) return;
        // The fields are filled before SetImage hands the element over. The sinks vector owns
        // these objects until the next Load or TearDown.
        for (const auto& e : elements) {
            auto s = cimgHTML::Create();
            s->ElemNum = 0;
            s->WebNum = 0;
            // Expected back later as the record's Referer.
            s->ParentURL = url;
            s->SetImage(e);
            sinks.push_back(s);
        }
    }
    ComPtr<IDispatch> Element(const std::string& elementId) {
        return lb::CallNamed(Document().get(), "getElementById", {Variant(elementId)}).asDispatch();
    }
    // Returned as text, so the tests compare with "2" or "6" and not with numbers.
    std::string Border(const std::string& elementId) {
        return lb::GetNamed(Element(elementId).get(), "border").asString();
    }
    // Finds the native widget for real clicks: the map gives the host's window for panel 0, and
    // that window's first child is taken as the browser view.
    GtkWidget* View() {
        wxWindow* w = host->Window(Panels.MapArray.at(0));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    void ClickAt(double x, double y) {
        GtkWidget* view = View();
        testsupport::ClickWidget(view, x, y);
    }
    // Clicks the image placed at `left` and waits until a sink started a probe.
    void ClickImage(int left) { ClickAt(left + 50, 50); }
    // Asks whether the window is loaded before reaching for it, so that the query itself never
    // calls GetInfoProgress without a loaded window.
    bool ProbeShown() { return IsGetInfoProgressLoaded() && GetInfoProgress()->IsShown(); }
    // Waits until a probe has come and gone.
    bool ProbeEnds(int ms = 15000) {
        // Also true at once when no probe was ever started. A test that expects one must therefore
        // first wait for ProbeShown or for the request to arrive.
        return testsupport::PumpUntil([&] { return !IsGetInfoProgressLoaded(); }, ms);
    }
    // Count alone cannot tell an emptied array from one with a single record, since element 0 can
    // be read even then. An empty URL there means no records.
    std::size_t Records() {
        return ImageDownloadArray[0].URL.empty() ? 0 : ImageDownloadArray.Count();
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<std::string> reports, notices;
    // Plays the user at message boxes: answers holds the replies to give, and shown collects the
    // boxes that came up.
    tabrelle::testing::ScriptedPrompter prompter;
    tabrelle::testing::RecordingBeeper beeper;
    RecordingTransferHost transferHost;
    std::vector<std::shared_ptr<cimgHTML>> sinks;
    std::size_t images = 0;
    // True when the document sink attached the image sinks, false when Load had to make them
    // itself.
    bool enumerated = false;
};

// The plain path from click to finished mark: one record, one probe, one beep, a border, a status
// line and a caption.
TEST_F(ImageSinks, APlainImageIsRecordedProbedAndMarked) {
    Local().Page("/plain.html", "<html><body>" + Img("a", "/img/a.jpg", 0) + "</body></html>");
    Local().Image("/img/a.jpg", 1500);
    Load(Local().Url("/plain.html"));
    ASSERT_EQ(1u, images);
    // Showing the page fetches the same file the probe will ask for, so the requests made so far
    // are counted and exactly one more is expected after the click.
    const std::size_t loads = Local().Requests("/img/a.jpg").size();

    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ProbeShown(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    EXPECT_TRUE(prompter.shown.empty()) << "an image file by itself needs no question";
    ASSERT_EQ(1u, Records());
    EXPECT_EQ(Local().Url("/img/a.jpg"), ImageDownloadArray[0].URL);
    EXPECT_EQ("a.jpg", ImageDownloadArray[0].FileName);
    EXPECT_EQ(Local().Url("/plain.html"), ImageDownloadArray[0].Referer);
    EXPECT_EQ(1500, ImageDownloadArray[0].Size);
    EXPECT_EQ("", ImageDownloadArray[0].Authorization);
    auto probes = Local().Requests("/img/a.jpg");
    ASSERT_EQ(loads + 1, probes.size());
    EXPECT_EQ("Referer: " + Local().Url("/plain.html"), HeaderLine(probes.back(), "Referer"));
    EXPECT_EQ("", HeaderLine(probes.back(), "Authorization"));
    ASSERT_EQ(1u, beeper.tones.size());
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>(1000, 100)), beeper.tones[0]);
    EXPECT_EQ("2", Border("a")) << "no border becomes 2";
    EXPECT_EQ("Marked Images = 1, Total Size = 1,500", host->modeDetail);
    EXPECT_FALSE(host->modeDetailItalic);
    EXPECT_EQ(std::vector<std::string>{"Download Marked Images"}, transferHost.captions);
    EXPECT_EQ(Local().Url("/plain.html"), Location());
    EXPECT_FALSE(Flags.ImageClickPending) << "the completed probe releases the click";
    EXPECT_TRUE(reports.empty());

    // The same image again: no record, no beep, no probe; the status line is refreshed
    // and a border already set is doubled only by a completed probe.
    host->modeDetail.clear();
    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !host->modeDetail.empty(); }, 5000));
    // Returns immediately when no probe is running; the unchanged request count below is what
    // shows that none was made.
    ASSERT_TRUE(ProbeEnds());
    EXPECT_EQ(1u, Records());
    EXPECT_EQ(1u, beeper.tones.size());
    EXPECT_EQ(loads + 1, Local().Requests("/img/a.jpg").size());
    EXPECT_EQ("Marked Images = 1, Total Size = 1,500", host->modeDetail);
    EXPECT_EQ("2", Border("a"));
}

// One Yes to the thumbnail question has to serve both images, and the two starting borders show
// both rules: 3 is doubled to 6, while an image without a border gets 2.
TEST_F(ImageSinks, AThumbnailAnswerAppliesToThePageAndBordersDouble) {
    Local().Page("/thumbs.html", "<html><body>"
                                 "<a href='/big/one.jpg'>" + Img("t1", "/img/t1.jpg", 0, "border='3'") + "</a>"
                                 "<a href='/big/two.jpg'>" + Img("t2", "/img/t2.jpg", 150) + "</a>"
                                 "</body></html>");
    Local().Image("/img/t1.jpg", 10);
    Local().Image("/img/t2.jpg", 10);
    Local().Image("/big/one.jpg", 1500);
    Local().Image("/big/two.jpg", 2500);
    Load(Local().Url("/thumbs.html"));
    ASSERT_EQ(2u, images);

    // Just one answer is scripted for two clicks, so the second click must rely on
    // DownloadLinkedImage, which the first one set.
    prompter.answers = {vbYes};
    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ProbeShown(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("Thumbnail? - Download Linked Image?", prompter.shown[0].title);
    EXPECT_EQ("This appears to be a Thumbnail image.  If you answer \"Yes\", your answer will be applied to all "
              "images on this page that you select.\r\n\r\nAnswer \"Yes\" to download the linked image or "
              "multi-media file, \"No\" to download the Thumbnail.",
              prompter.shown[0].prompt);
    EXPECT_EQ(vbYesNo, prompter.shown[0].style);
    EXPECT_TRUE(DownloadLinkedImage);

    ClickImage(150);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ProbeShown(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    EXPECT_EQ(1u, prompter.shown.size()) << "the page-wide answer is not asked again";

    // The records hold the linked files and not the thumbnails: 1500 + 2500 bytes make the total
    // of 4,000, where the thumbnails would have given 20.
    ASSERT_EQ(2u, Records());
    EXPECT_EQ(Local().Url("/big/one.jpg"), ImageDownloadArray[0].URL);
    EXPECT_EQ("one.jpg", ImageDownloadArray[0].FileName);
    EXPECT_EQ(Local().Url("/big/two.jpg"), ImageDownloadArray[1].URL);
    EXPECT_EQ("Marked Images = 2, Total Size = 4,000", host->modeDetail);
    EXPECT_EQ("6", Border("t1")) << "a border is doubled";
    EXPECT_EQ("2", Border("t2"));
    EXPECT_EQ(2u, beeper.tones.size());
    EXPECT_EQ(Local().Url("/thumbs.html"), Location()) << "the links were not followed";
    EXPECT_TRUE(reports.empty());
}

// Covers both answers to the page-link question. The map image is tried first, with No; then the
// linked image is tried with Yes and with No.
TEST_F(ImageSinks, AnImageLinkingToAPageAsksWhetherToFollowIt) {
    Local().Page("/linked.html", "<html><body>"
                                 "<a href='/next.html'>" + Img("p", "/img/p.gif", 0) + "</a>"
                                 "<div>" + Img("m", "/img/m.jpg", 150, "usemap='#pages'") +
                                 "<map name='pages'><area shape='rect' coords='0,0,10,10' href='/next.html'></map>"
                                 "</div></body></html>");
    Local().Image("/img/m.jpg", 100);
    Local().Page("/next.html", "<html><body>next</body></html>");
    Local().Image("/img/p.gif", 700);
    Load(Local().Url("/linked.html"));
    ASSERT_EQ(2u, images);

    // An image file with a page map beside it counts as a link to pages: asked.
    prompter.answers = {vbNo};
    ClickImage(150);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !prompter.shown.empty(); }, 5000));
    // Time for a late record or a second box to turn up before the counts are checked.
    testsupport::RunEventsFor(300);
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("Download Image?", prompter.shown[0].title);
    EXPECT_EQ(0u, Records());
    EXPECT_FALSE(Flags.ImageClickPending);
    // Emptied so that the next count covers just the next click.
    prompter.shown.clear();

    // An earlier thumbnail answer does not turn "download the image" into the link.
    DownloadLinkedImage = true;

    prompter.answers = {vbYes};
    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ProbeShown(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("Download Image?", prompter.shown[0].title);
    EXPECT_EQ("You have clicked an image that appears to be a hyperlink to another web page.\r\nDo you want to "
              "download the image or follow the hyperlink?\r\n\r\nClick \"Yes\" to download the image, \"No\" to "
              "follow the link.",
              prompter.shown[0].prompt);
    ASSERT_EQ(1u, Records());
    EXPECT_EQ(Local().Url("/img/p.gif"), ImageDownloadArray[0].URL);
    EXPECT_EQ(700, ImageDownloadArray[0].Size);
    EXPECT_EQ(Local().Url("/linked.html"), Location());

    // No: the link is followed.
    Panel(0).ClickOverRide = false;
    // The same image as before, now with the other answer: no new record may appear and the
    // browser must move to the next page.
    prompter.answers = {vbNo};
    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Location() == Local().Url("/next.html"); }, 10000))
        << prompter.shown.size() << " boxes";
    // The list was not cleared after the Yes, so that box and this one make two.
    EXPECT_EQ(2u, prompter.shown.size());
    EXPECT_EQ(1u, Records());
    EXPECT_FALSE(Flags.ImageClickPending);
    EXPECT_FALSE(Panel(0).ClickOverRide);
    // A followed link must leave no probe running, so its progress timer has to be off if the
    // window is loaded at all.
    EXPECT_FALSE(IsGetInfoProgressLoaded() && GetInfoProgress()->timerPBar.Enabled());
    EXPECT_TRUE(reports.empty());
}

// Calls imageHyperLink directly, without a page or a click. The second argument is the answer to
// the caller: true means the link must not be followed, false lets it go on.
TEST_F(ImageSinks, ALinkToAnImageFileIsRecordedWithoutReferringPage) {
    // The link sink hands such a link to an image sink of its own.
    Local().Image("/files/photo.JPG", 2500);
    auto sink = cimgHTML::Create();
    sink->ParentURL = Local().Url("/gallery.html");

    // Starts as the opposite of the expected result, so the check proves that the call wrote it.
    // The Yes call further down starts from false in the same way.
    bool notFollowed = true;
    prompter.answers = {vbNo};
    sink->imageHyperLink(Local().Url("/files/photo.JPG"), notFollowed);
    EXPECT_FALSE(notFollowed) << "No follows the link";
    EXPECT_FALSE(IsGetInfoProgressLoaded() && GetInfoProgress()->IsShown());
    EXPECT_EQ(0u, Records());

    prompter.answers = {vbYes};
    sink->imageHyperLink(Local().Url("/files/photo.JPG"), notFollowed);
    EXPECT_TRUE(notFollowed);
    ASSERT_EQ(2u, prompter.shown.size());
    EXPECT_EQ("You have clicked a hyperlink that appears to be a hyperlink to an Image or Multi-Media file.\r\nDo "
              "you want to download the image or follow the hyperlink?\r\n\r\nClick \"Yes\" to download the image, "
              "\"No\" to follow the link.",
              prompter.shown[1].prompt);
    EXPECT_TRUE(ProbeShown());
    sink.reset();  // the link sink lets go of it: the probe runs on
    ASSERT_TRUE(ProbeEnds());
    ASSERT_EQ(1u, Records());
    EXPECT_EQ(Local().Url("/files/photo.JPG"), ImageDownloadArray[0].URL);
    EXPECT_EQ("photo.JPG", ImageDownloadArray[0].FileName);
    EXPECT_EQ(Local().Url("/gallery.html"), ImageDownloadArray[0].Referer);
    EXPECT_EQ(2500, ImageDownloadArray[0].Size);
    // The request carries no Referer, although the record above keeps ParentURL as its Referer:
    // the two are set independently.
    auto probes = Local().Requests("/files/photo.JPG");
    ASSERT_EQ(1u, probes.size());
    EXPECT_EQ("", HeaderLine(probes[0], "Referer"));
    EXPECT_EQ(1u, beeper.tones.size());

    // Not an image: nothing asked, the link is followed.
    auto other = cimgHTML::Create();
    // The flag is still true from the Yes above, so false here shows that the call cleared it for
    // a link that is no image.
    other->imageHyperLink(Local().Url("/files/page.html"), notFollowed);
    EXPECT_FALSE(notFollowed);
    other->imageHyperLink("not a url", notFollowed);
    EXPECT_FALSE(notFollowed);
    // Still the two boxes from the photo link; neither of these addresses raised a question.
    EXPECT_EQ(2u, prompter.shown.size());
    // During a batch download every link is followed.
    Flags.ImageDownloadRunning = true;
    other->imageHyperLink(Local().Url("/files/other.jpg"), notFollowed);
    EXPECT_FALSE(notFollowed);
    EXPECT_EQ(2u, prompter.shown.size());
    EXPECT_TRUE(reports.empty());
}

// Holds the first probe open at the server and then tries a second click and a handed-over link.
// Both must be swallowed: no question, no navigation, no record.
TEST_F(ImageSinks, AClickDuringAProbeIsCancelled) {
    // Set by the test and read on a server thread, hence atomic.
    std::atomic<bool> release{false};
    Local().Page("/two.html", "<html><body>"
                              "<a href='/slow/one.jpg'>" + Img("s1", "/img/s1.jpg", 0) + "</a>"
                              "<a href='/more.html'>" + Img("s2", "/img/s2.jpg", 150) + "</a>"
                              "</body></html>");
    Local().Image("/img/s1.jpg", 10);
    Local().Image("/img/s2.jpg", 10);
    Local().On("/slow/one.jpg", [&](int fd, const std::string&) {
        // Waits for release in steps of 50 ms, 100 at most, so a test that fails early holds the
        // connection for about five seconds and no longer.
        for (int i = 0; i < 100 && !release; ++i) ::usleep(50000);
        WriteAll(fd, Reply("image/jpeg", std::string(300, 'x')));
    });
    Local().Page("/more.html", "<html><body>more</body></html>");
    Load(Local().Url("/two.html"));
    ASSERT_EQ(2u, images);
    // Set beforehand so that the first click goes straight to the linked file without a question.
    DownloadLinkedImage = true;

    ClickImage(0);
    // Once the server has logged the request the probe is certainly under way, and it stays so
    // until release is set.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Local().Requests("/slow/one.jpg").size() == 1; }, 10000));
    ClickImage(150);
    testsupport::RunEventsFor(800);
    EXPECT_TRUE(prompter.shown.empty()) << "the second image is not asked about";
    EXPECT_EQ(Local().Url("/two.html"), Location()) << "and its link is not followed";
    // A link handed over meanwhile does not take the probe over either.
    bool notFollowed = false;
    // A fresh sink gets the link while the other one's probe runs. True means the link is held
    // back, though nobody was asked.
    cimgHTML::Create()->imageHyperLink(Local().Url("/slow/other.jpg"), notFollowed);
    EXPECT_TRUE(notFollowed);
    EXPECT_TRUE(prompter.shown.empty());
    release = true;
    ASSERT_TRUE(ProbeEnds());
    ASSERT_EQ(1u, Records());
    // 300 is the size of the slow reply, so the single record belongs to the first click.
    EXPECT_EQ(300, ImageDownloadArray[0].Size);
    EXPECT_EQ(1u, beeper.tones.size());
    EXPECT_EQ(Local().Url("/two.html"), Location());
    EXPECT_TRUE(reports.empty());
}

// Base64 on one line, as a header carries it.
std::string B64(const std::string& text) {
    // The encoder may break long output into lines, and a line break inside a header value would
    // end the header, so both break characters are dropped.
    std::string s = base64::Encode(text);
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// The login prompt, answered as a user would.
frmLogin* ShownLogin() {
    // Gives nullptr after ten seconds, so callers must assert the result before using it. The
    // loaded check comes first, so LoginPrompt is not reached for just by polling.
    if (!testsupport::PumpUntil([] { return IsLoginLoaded() && LoginPrompt()->IsShown(); }, 10000)) return nullptr;
    return LoginPrompt();
}

// Follows one login through its whole life: waiting for the prompt, a wrong and a right password,
// reuse on the same host, refusal to reuse on another host, and the batch download that sends what
// was recorded.
TEST_F(ImageSinks, LoginRoadSendsCredentialsOnlyToTheirHost) {
    const std::string user = "ann";
    // With "ann:" in front this makes 64 bytes, which encode to 88 characters, longer than the
    // usual 76 of a Base64 line. The value must still arrive as one header line.
    const std::string password(60, 'p');
    const std::string good = "Basic " + B64(user + ":" + password);
    // The probe writes "Authorization: ", the batch "Authorization:"; a server takes either.
    auto guarded = [good](int fd, const std::string& request) {
        std::string value = HeaderLine(request, "Authorization");
        // Removes the name up to the colon; the next line then drops one space, so both spellings
        // compare equal. For a missing header find gives npos, npos + 1 wraps to 0 and nothing is
        // erased.
        value.erase(0, std::min(value.size(), value.find(':') + 1));
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (value == good)
            WriteAll(fd, Reply("image/jpeg", std::string(1234, 'x')));
        else
            WriteAll(fd, kChallenge);
    };
    Local().On("/private/a.jpg", guarded);
    Local().On("/private/b.jpg", guarded);
    Other().On("/private/c.jpg", guarded);
    Local().Page("/members.html", "<html><body>"
                                  "<a href='/private/a.jpg'>" + Img("m1", "/img/m1.jpg", 0) + "</a>"
                                  "<a href='/private/b.jpg'>" + Img("m2", "/img/m2.jpg", 150) + "</a>"
                                  "<a href='" + Other().Url("/private/c.jpg") + "'>" +
                                  Img("m3", "/img/m3.jpg", 300) + "</a>"
                                  "</body></html>");
    // The thumbnails themselves are open to all; just the linked files ask for a login.
    for (const char* p : {"/img/m1.jpg", "/img/m2.jpg", "/img/m3.jpg"}) Local().Image(p, 10);
    Load(Local().Url("/members.html"));
    ASSERT_EQ(3u, images);
    DownloadLinkedImage = true;

    // First 401: the prompt with empty fields and the realm; a wrong password
    // brings it back with what was typed.
    // Another caller holds the prompt: the sink waits for it, then claims it.
    Flags.ImageDownloadUserName = "old";
    // Claim gives a nonzero token when the prompt is free and 0 when it is held. This token stands
    // for the other caller and is needed again for Release.
    const std::uint64_t otherCaller = LoginPrompt()->Claim();
    ASSERT_NE(0u, otherCaller);
    ClickImage(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Local().Requests("/private/a.jpg").size() == 1; }, 10000));
    // Long enough for the sink to have taken the prompt if it ignored the claim. It must stay in
    // the authorize state with the prompt hidden and still owned by the other caller.
    testsupport::RunEventsFor(1500);
    EXPECT_EQ(transfers::probe::kAuthorize, GetInfoProgress()->Cust_StatusGetInfo);
    EXPECT_FALSE(LoginPrompt()->IsShown());
    EXPECT_TRUE(LoginPrompt()->OwnedBy(otherCaller));
    LoginPrompt()->Release(otherCaller);
    frmLogin* login = ShownLogin();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->Claimed());
    EXPECT_EQ(0u, login->Claim()) << "held while shown";
    // The name "old" set above is not offered: the first prompt for a host starts with both fields
    // blank.
    EXPECT_EQ("", login->Cust_UserName());
    EXPECT_EQ("", login->Cust_Password());
    EXPECT_EQ("Members Area (127.0.0.1)", login->RealmShown());
    EXPECT_EQ(7, GetInfoProgress()->Cust_StatusGetInfo);
    login->Cust_UserName(user);
    login->Cust_Password("wrong");
    login->cmdOK_Click();
    // The second request carries the wrong password and draws another 401, which has to bring the
    // prompt back.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Local().Requests("/private/a.jpg").size() == 2; }, 10000));
    login = ShownLogin();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->Claimed());
    EXPECT_EQ(user, login->Cust_UserName());
    EXPECT_EQ("wrong", login->Cust_Password());
    // The user name is still in its field, so just the password is typed again.
    login->Cust_Password(password);
    login->cmdOK_Click();
    ASSERT_TRUE(ProbeEnds());
    EXPECT_FALSE(IsLoginLoaded());
    auto sent = Local().Requests("/private/a.jpg");
    // One request without a value, one with the wrong password and one with the right one.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("", HeaderLine(sent[0], "Authorization"));
    EXPECT_EQ("Authorization: Basic " + B64(user + ":wrong"), HeaderLine(sent[1], "Authorization"));
    EXPECT_EQ("Authorization: " + good, HeaderLine(sent[2], "Authorization")) << "one line, nothing added";
    ASSERT_EQ(1u, Records());
    EXPECT_EQ(1234, ImageDownloadArray[0].Size);
    EXPECT_EQ(good, ImageDownloadArray[0].Authorization);
    EXPECT_EQ(user, Flags.ImageDownloadUserName);
    EXPECT_EQ(good, Flags.LastAuthorization);

    // The same host again: the stored value is tried first, without a prompt.
    ClickImage(150);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ProbeShown(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    sent = Local().Requests("/private/b.jpg");
    // The guarded handler sends a challenge unless the right value is present, so one challenge
    // and one retry make two. Nobody answers a prompt at this point, so the probe could not have
    // ended through one.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Authorization: " + good, HeaderLine(sent[1], "Authorization"));
    ASSERT_EQ(2u, Records());
    EXPECT_EQ(1234, ImageDownloadArray[1].Size);
    EXPECT_EQ(good, ImageDownloadArray[1].Authorization);

    // Another host asks: it gets the prompt, never the first host's value; Cancel skips.
    ClickImage(300);
    login = ShownLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ("", login->Cust_UserName());
    EXPECT_EQ("Members Area (127.0.0.2)", login->RealmShown());
    login->cmdCancel_Click();
    // The answer read, the claim is given back.
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsLoginLoaded() || !LoginPrompt()->Claimed(); }, 5000));
    ASSERT_TRUE(ProbeEnds());
    EXPECT_FALSE(IsLoginLoaded());
    // Covers each request the second host has received, not just those for c.jpg, so a value sent
    // there at any moment would be caught.
    for (const auto& r : Other().All()) EXPECT_EQ("", HeaderLine(r, "Authorization")) << r;
    // Cancelling the login does not take the mark back: the record stays, with size 0 and no
    // authorization.
    ASSERT_EQ(3u, Records());
    EXPECT_EQ(Other().Url("/private/c.jpg"), ImageDownloadArray[2].URL);
    EXPECT_EQ(0, ImageDownloadArray[2].Size);
    EXPECT_EQ("", ImageDownloadArray[2].Authorization);

    // The batch sends each record's own value ("Authorization:Basic "), and
    // the other host's 401 prompts again instead of getting it.
    testsupport::TempDir dir;
    Settings.ImageSavePath = dir.path().string();
    // Empties the logs so that the counts below belong to the batch alone. The handlers go with
    // them and have to be registered again.
    Local().Reset();
    Local().On("/private/a.jpg", guarded);
    Local().On("/private/b.jpg", guarded);
    Other().Reset();
    Other().On("/private/c.jpg", guarded);
    LoadImageDownload()->cbStart_Click();
    // The prompt can only be for c.jpg, as the other two records carry a value their host accepts.
    login = ShownLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ("", login->Cust_UserName());
    login->cmdCancel_Click();
    // The batch window unloads itself when it has worked through the records, so its going marks
    // the end, and the files can be read after that.
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsImageDownloadLoaded(); }, 20000));
    EXPECT_EQ(std::string(1234, 'x'), testsupport::ReadFile(dir.path() / "a.jpg"));
    EXPECT_EQ(std::string(1234, 'x'), testsupport::ReadFile(dir.path() / "b.jpg"));
    for (const char* path : {"/private/a.jpg", "/private/b.jpg"}) {
        sent = Local().Requests(path);
        // One request each: the recorded value goes along at once, so there is no challenge to
        // answer first.
        ASSERT_EQ(1u, sent.size()) << path;
        // The batch writes no space after the colon, unlike the probe, whose lines above are
        // compared with one.
        EXPECT_EQ("Authorization:" + good, HeaderLine(sent[0], "Authorization")) << path;
    }
    for (const auto& r : Other().All()) EXPECT_EQ("", HeaderLine(r, "Authorization")) << r;
    EXPECT_TRUE(reports.empty());
}

// One server reply and the exact reports it must cause, in order. The name appears in the failure
// trace.
struct FailCase {
    const char* name;
    std::string reply;
    std::vector<std::string> reports;
};

TEST_F(ImageSinks, FailedProbesAreReportedOnceAndLeaveTheRecordWithoutSize) {
    // The 404 is reported with its status line. An unsupported scheme gives two reports, the
    // second ending in the realm. A length of 3000000000 lies above 2147483647, the largest signed
    // 32-bit number, and must end as an overflow error.
    const FailCase cases[] = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         {"Error Getting Info for Image for Download #: HTTP/1.1 404 Not Found"}},
        {"another scheme",
         "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"Vault\", nonce=\"1\"\r\nContent-Length: 0\r\n\r\n",
         {"Authorization Type for this web-site is not supported for Automated Image Download in this version of TBL.",
          "Error Getting Info for Image for Download #: Vault"}},
        {"size beyond the record", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\n",
         {"Error: cimgHTML Class m_timerGetIngInfo_Timer\r\nError #: 6\r\nOverflow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log, records, captions and reports are cleared for each case, because they would
        // otherwise carry over and spoil the exact comparisons.
        Local().Reset();
        ImageDownloadArray.Empty();
        transferHost.captions.clear();
        reports.clear();
        // A copy for the handler, which runs on a server thread and stays registered beyond this
        // pass of the loop.
        const std::string reply = c.reply;
        Local().On("/bad/x.jpg", [reply](int fd, const std::string&) { WriteAll(fd, reply); });
        auto sink = cimgHTML::Create();
        bool notFollowed = false;
        prompter.answers = {vbYes};
        sink->imageHyperLink(Local().Url("/bad/x.jpg"), notFollowed);
        ASSERT_TRUE(notFollowed);
        ASSERT_TRUE(ProbeEnds());
        testsupport::RunEventsFor(700);  // no further tick reports again
        EXPECT_EQ(c.reports, reports);
        // The record is made before the probe's outcome is known, so a failure leaves it in place
        // with size 0, and the status line still counts it.
        ASSERT_EQ(1u, Records());
        EXPECT_EQ(0, ImageDownloadArray[0].Size);
        EXPECT_FALSE(IsLoginLoaded());
        EXPECT_EQ("Marked Images = 1, Total Size = 0", host->modeDetail);
    }
    reports.clear();
}

// Needs neither window nor server: it checks the two text helpers against the global record array
// alone.
TEST(ImageSinkText, ExtensionsAndStatusLine) {
    EXPECT_EQ("jpg", PathExtension("/a/b.JPG"));
    EXPECT_EQ("", PathExtension("/a/b"));
    // The text after the dot is taken even when a slash follows it, so a dot in a folder name
    // gives an odd extension, which matches no entry of the image list.
    EXPECT_EQ("d/page", PathExtension("/dir.d/page"));
    EXPECT_EQ("", PathExtension("/a/b."));
    ImageDownloadArray.Empty();
    // An emptied array still reads as one image, which is why the fixture's Records looks at the
    // first URL as well.
    EXPECT_EQ("Marked Images = 1, Total Size = 0", MarkedImagesText());
    ImageDownloadArray.Append("http://h/a.jpg", "a.jpg", "");
    // Complete takes no index, so it is called directly after the Append whose size it supplies.
    ImageDownloadArray.Complete(1500, "");
    ImageDownloadArray.Append("http://h/b.jpg", "b.jpg", "");
    ImageDownloadArray.Complete(1234567, "");
    // 1500 + 1234567 = 1236067, with a comma between each group of three digits.
    EXPECT_EQ("Marked Images = 2, Total Size = 1,236,067", MarkedImagesText());
    // The array is global, so it is left empty for whatever runs next.
    ImageDownloadArray.Empty();
}

}  // namespace
}  // namespace tabrelle
