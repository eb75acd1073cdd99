// Real panels: browser host controls on a real frame, pages served on
// 127.0.0.1, the rest of the main window recorded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cerrno>
#include <functional>
#include <set>

#include "app/foundation/programstate.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/pagevalue_testing.h"
#include "platform/winui/keystate.h"
#include "platform/winui/pump.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;

// Prepares the whole run: starts wxWidgets, then runs the command named by REGSVR on the module
// named by WBC_MODULE, because LoadBrowser creates its controls from a registered module. Both
// variables must be set. A non-zero exit status is a fatal failure here, so Google Test runs none
// of the tests.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// Initialised before main, so the environment is known by the time the tests start. Google Test
// owns the object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// A fixed position and size make the click coordinates independent of fonts and layout: the link
// covers x 0 to 300 and y 0 to 120, so a click at (20, 20) hits it.
const char* kBigLink = "style='position:absolute;left:0;top:0;width:300px;height:120px;display:block'";

class Pages : public webbrowser::PageServer {
public:
    Pages() {
        for (int i = 1; i <= 5; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) + "</body></html>");
        // Two named frames give three documents in one panel. The frame names and the titles of p1
        // and p2 are what the framed-page test reads back through the sinks.
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
            "<frame name='left' src='/p1.html'><frame name='right' src='/p2.html'></frameset></html>");
        // The upper link opens its window from script, the lower one through its target. The lower
        // link covers y 200 to 320, so a click at (20, 250) reaches it and not the upper one.
        Add("popup.html", std::string("<html><head><title>Popup opener</title></head><body>"
                                      "<a id='pop' href='#' ") +
                              kBigLink + " onclick=\"window.open('/p5.html?popup');return false\">open</a>"
                                         "<a id='blank' target='_blank' href='/p5.html?blank' "
                                         "style='position:absolute;left:0;top:200px;width:300px;height:120px;"
                                         "display:block'>blank</a></body></html>");
        // The window is opened 200 ms after arm() is called, outside any click. The title changes
        // straight after the attempt, so a test can tell "tried and blocked" from "not tried yet".
        Add("timer.html",
            "<html><head><title>Timer opener</title></head><body>"
            "<script>window.arm = function () {"
            " setTimeout(function(){ window.open('/p5.html?timer'); document.title = 'tried'; }, 200); };"
            "</script></body></html>");
    }
};

// An https server on 127.0.0.1 with a certificate made for the test and
// signed by nobody the engine trusts.
class SelfSignedPages {
public:
    // Makes the certificate, then starts a Python server in a child process. An early return
    // leaves port_ at 0, which the test checks before it uses the server.
    SelfSignedPages() {
        const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                 key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        testsupport::WriteFile(dir_ / "page.html", "<html><head><title>Self-signed</title></head><body>x</body></html>");
        // The child binds port 0, so the system picks a free port. The pipe carries the chosen
        // number back as the first line of the child's output.
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const char* code =
                "import functools,http.server,ssl,sys\n"
                "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "srv=http.server.ThreadingHTTPServer(('127.0.0.1',0),functools.partial(Quiet,directory=sys.argv[1]))\n"
                "ctx=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER);ctx.load_cert_chain(sys.argv[2],sys.argv[3])\n"
                "srv.socket=ctx.wrap_socket(srv.socket,server_side=True)\n"
                "print(srv.server_address[1],flush=True)\n"
                "srv.serve_forever()\n";
            execlp("python3", "python3", "-c", code, dir_.path().c_str(), cert.c_str(), key.c_str(), nullptr);
            // Reached when python3 could not be started. _exit skips the exit handlers and stream
            // flushing that the child inherited from the test process.
            _exit(127);
        }
        // The parent must give up its own write end, or the read below would block for ever
        // instead of seeing end of file when the child dies without printing a port.
        close(out[1]);
        char line[32] = {};
        ssize_t n;
        // A signal may interrupt the read before any data arrives, so it is repeated. Reading one
        // byte less than the zeroed buffer keeps the text terminated for atoi.
        do n = read(out[0], line, sizeof line - 1);
        while (n < 0 && errno == EINTR);
        close(out[0]);
        port_ = n > 0 ? std::atoi(line) : 0;
    }
    ~SelfSignedPages() {
        // Covers both a constructor that stopped before fork and a fork that failed. In either
        // case pid_ is -1, and kill with -1 would signal every process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Reaps the child so that no zombie stays behind. The server has ended before the member
        // dir_ is destroyed and its files go.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Fixture that gives each test fresh program state, a real frame and panel 0 showing about:blank.
// The helpers take panel numbers, which shift when a panel is deleted, and look up the control
// through the registry at each call.
class RealPanels : public ::testing::Test {
protected:
    // The order matters: WebBrowser1(0) must be loaded and the host registered before
    // InitPanelRegistry binds panel 0 to that control. The grid and menu start with one entry
    // because panel 0 already has its row.
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Settings.ShowThumbs = true;
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "panels", wxPoint(0, 0), wxSize(640, 480));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        InitPanelRegistry();
    }
    // Any report still recorded fails the test, so a test that expects reports must clear them
    // itself. The panels are closed while the host is still registered, and the host goes before
    // the frame it was built on.
    void TearDown() override {
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        f->Destroy();
        // Destroy only schedules a top-level window for deletion. Pumping until it is gone keeps
        // the old frame out of the next test, where it could still receive clicks.
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    ComPtr<IDispatch> Control(std::int16_t panel) { return PanelBrowser(panel); }
    // Reads a property by its dispatch id. The result of the call is not checked, so a failed read
    // shows up as an unexpected value in the caller's comparison.
    Variant Get(std::int16_t panel, DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(Control(panel).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    std::string Location(std::int16_t panel) { return Get(panel, id::LocationURL).asString(); }
    // Asks the document itself for its title, and gives an empty string while the control has no
    // document object.
    std::string Title(std::int16_t panel) {
        std::vector<Variant> none;
        Variant doc, title;
        com::InvokeId(Control(panel).get(), id::Document, DISPATCH_METHOD, none, &doc);
        if (!doc.isObject()) return "";
        com::GetProperty(doc.asDispatch().get(), "title", &title);
        return title.asString();
    }
    // Waits up to 20 seconds until the panel's state object, the control and the wrapper agree
    // that this URL has arrived. The upper bound is tested first because Panel raises a subscript
    // error for a number outside the registry. The match is exact, so the query string counts.
    bool Loaded(std::int16_t panel, const std::string& url) {
        return testsupport::PumpUntil([&] {
            return PanelUBound() >= panel && Panel(panel).NavComURL == url && Location(panel) == url &&
                   !Get(panel, id::Busy).asBool() && Panel(panel).BrowserWrapper->DocFinished;
        }, 20000);
    }
    // Goes from panel number to control index through MapArray, then takes the native widget of
    // the first child of that control's window. After a deletion the two numbers differ, so the
    // panel number cannot index the window directly.
    GtkWidget* View(std::int16_t panel) {
        wxWindow* w = host->Window(Panels.MapArray.at(static_cast<size_t>(panel)));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    void ClickAt(std::int16_t panel, double x, double y, guint state) {
        GtkWidget* view = View(panel);
        testsupport::ClickWidget(view, x, y, 1, state);
    }

    Pages server;
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<std::string> reports;
};

TEST_F(RealPanels, EachPanelKeepsItsOwnPageThroughDeletionAndSelection) {
    for (int i = 1; i <= 3; ++i) {
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/p" + std::to_string(i) + ".html")), Variant(""), false));
        EXPECT_EQ(n, i);
    }
    NavigatePanel(0, Variant(server.Url("/p4.html")), false, false, Variant(""));
    for (std::int16_t p = 1; p <= 3; ++p) ASSERT_TRUE(Loaded(p, server.Url("/p" + std::to_string(p) + ".html")));
    ASSERT_TRUE(Loaded(0, server.Url("/p4.html")));

    // Panel 3 starts another page; panel 1 goes while it loads.
    NavigatePanel(3, Variant(server.Url("/p5.html")), false, false, Variant(""));
    // Panels 2 and 3 move down to 1 and 2 but keep their controls, so MapArray goes from {0, 1, 2,
    // 3} to {0, 2, 3}. The load of p5 begun in old panel 3 must therefore finish in panel 2.
    DeleteBrowser(1, true, true, true, true);
    EXPECT_EQ(PanelUBound(), 2);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 2, 3}));
    ASSERT_TRUE(Loaded(2, server.Url("/p5.html"))) << Location(2);
    EXPECT_EQ(Location(1), server.Url("/p2.html"));
    EXPECT_EQ(Location(0), server.Url("/p4.html"));
    EXPECT_EQ(Title(1), "Page 2");
    EXPECT_EQ(Title(2), "Page 5");
    // The state object and its wrapper each hold a copy of the panel number, and both must follow
    // the shift.
    EXPECT_EQ(Panel(2).ElemNum, 2);
    EXPECT_EQ(Panel(2).BrowserWrapper->ElemNum, 2);

    // The stack records control indexes, not panel numbers: selecting panel 2 must bring control 3
    // to the front.
    for (std::int16_t p : {0, 2, 1}) {
        SelectPanel(p);
        EXPECT_EQ(host->urlBox, Location(p));
        EXPECT_EQ(host->stack.back(), Panels.MapArray[static_cast<size_t>(p)]);
    }
    // A later panel's events still reach its own state object after the shift.
    NavigatePanel(2, Variant(server.Url("/p3.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(2, server.Url("/p3.html")));
    EXPECT_EQ(Panel(2).NavComURL, server.Url("/p3.html"));
    EXPECT_EQ(Panel(1).NavComURL, server.Url("/p2.html"));
}

TEST_F(RealPanels, AFramedPageStopsAndRestartsItsTimeOutAndArmsPageFinishedAtTheTop) {
    // The start-up page armed it; its tick would have switched it off.
    host->SetTimerEnabled(0, PanelTimer::PageFinished, false);
    // Set by hand so that the completed page is entered in the typed-URL list. The checks below
    // expect the entry and the flag cleared again.
    Panel(0).CheckTypedURL = true;
    host->log.clear();
    NavigatePanel(0, Variant(server.Url("/frames.html")), false, false, Variant(""));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host->On(0, PanelTimer::PageFinished); }, 20000));
    EXPECT_EQ(host->urlList, (std::vector<std::string>{server.Url("/frames.html")}));
    EXPECT_EQ(Panel(0).UboundSink_Array(), 2) << "the top document and both frames have sinks";
    std::vector<std::string> timeouts;
    // Keeps just the time-out and page-finished entries of control 0, in the order they were
    // logged, so that neighbours in the list can be compared.
    for (auto& l : host->log)
        if (l.find("(0)") != std::string::npos &&
            (l.find("TimerPageTimeout") == 0 || l.find("TimerPageFinished") == 0))
            timeouts.push_back(l);
    // The frames' completions restart the time-out; the top's stops it and
    // arms page finished, once.
    auto finished = std::find(timeouts.begin(), timeouts.end(), "TimerPageFinished(0) on");
    ASSERT_NE(finished, timeouts.end());
    EXPECT_EQ(std::count(timeouts.begin(), timeouts.end(), "TimerPageFinished(0) on"), 1);
    // The next check looks at the entry before this one, so there has to be one.
    ASSERT_NE(finished, timeouts.begin());
    EXPECT_EQ(*(finished - 1), "TimerPageTimeout(0) off");
    // Counts "off" directly followed by "on", with both before page finished. For on, off, on,
    // off, on, off, finished the pairs at 1 and 3 count, giving 2. The last "off" has no "on"
    // after it and is the top document's stop.
    int restarts = 0;
    for (size_t i = 0; i + 1 < static_cast<size_t>(finished - timeouts.begin()); ++i)
        if (timeouts[i] == "TimerPageTimeout(0) off" && timeouts[i + 1] == "TimerPageTimeout(0) on") ++restarts;
    EXPECT_GE(restarts, 2) << "each frame's DocumentComplete restarts the count-down";
    EXPECT_TRUE(Panel(0).ReloadTrigger);
    EXPECT_FALSE(Panel(0).CheckTypedURL);

    // The panel reads each of its documents through its sinks.
    cSinkArrayClass& s = Panel(0);
    EXPECT_EQ(s.oIESinkTitle(0), "Frames");
    EXPECT_EQ(s.oIESinkDocBodyTag(0), "FRAMESET");
    // The frames load independently, so either may take sink 1. Comparing sets accepts both
    // orders.
    std::set<std::string> frames{s.oIESinkTitle(1), s.oIESinkTitle(2)};
    EXPECT_EQ(frames, (std::set<std::string>{"Page 1", "Page 2"}));
    std::set<std::string> names{s.oIESinkNameProp(1), s.oIESinkNameProp(2)};
    EXPECT_EQ(names, (std::set<std::string>{"p1.html", "p2.html"}));
    EXPECT_NE(s.oIESinkDocOuterText(1).find("page "), std::string::npos);
    EXPECT_EQ(s.ArrayCount(), 3);
    s.UpdateSinkArrayDirect();
    EXPECT_EQ(s.oIESinkFrameName(0), "FRAMESET");
    std::set<std::string> frameNames{s.oIESinkFrameName(1), s.oIESinkFrameName(2)};
    EXPECT_EQ(frameNames, (std::set<std::string>{"left", "right"}));
    EXPECT_TRUE(reports.empty());
    // The find command opens the engine's find window over the page.
    s.BrowserWrapper->FindText();
    EXPECT_TRUE(reports.empty());
    wxWindow* find = nullptr;
    // Walks the program's top-level windows, since the find window is not a child of the panel's
    // frame in this list. It is matched by its label and must be shown, not merely created.
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetLabel() == "Find" && w->IsShown()) find = w;
        return find != nullptr;
    }));
    // Gone before the next test clicks where it stood.
    if (find) find->Close();
    EXPECT_TRUE(testsupport::PumpUntil([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetLabel() == "Find") return false;
        return true;
    }));
    // The reports were checked above. Clearing them keeps anything recorded while the find window
    // closed from failing TearDown.
    reports.clear();
}

TEST_F(RealPanels, PopUpsBecomePanelsOnlyWhenTheDecisionSaysSo) {
    Settings.StopNewWindow = true;
    NavigatePanel(0, Variant(server.Url("/popup.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(0, server.Url("/popup.html")));
    // Loaded does not look at the title, so this also makes sure that the page's document can be
    // read before it is clicked.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Title(0) == "Popup opener"; }));

    // Nobody clicked in the page's eyes: blocked, nothing made.
    ClickAt(0, 20, 20, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host->status[6] == "Stop PopUps: ON*"; }, 5000));
    EXPECT_EQ(PanelUBound(), 0);

    // The link's click opens the user-click window: the pop-up is a panel with its page.
    Panel(0).sub_bUserClicked();
    ClickAt(0, 20, 20, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return PanelUBound() == 1; }, 10000)) << "no panel for the pop-up";
    EXPECT_TRUE(Loaded(1, server.Url("/p5.html?popup"))) << Location(1);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_FALSE(Panel(0).UserClicked) << "one click lets one window through";

    // A plain click on a link to a new window, outside the click window: blocked.
    SelectPanel(0);
    // The text of the first block would satisfy the wait below at once, so it is cleared before
    // the click.
    host->status[6].clear();
    ClickAt(0, 20, 250, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host->status[6] == "Stop PopUps: ON*"; }, 5000));
    EXPECT_EQ(PanelUBound(), 1);
}

// A panel made by a handler that DoEvents runs (a hand-off tick, say)
// waits for its blank page with the page loading meanwhile: DoEvents does
// not nest, so a wait built on it would spin until the time-out.
TEST_F(RealPanels, AWaitForThePageInsideDoEventsLetsThePageLoad) {
    const std::int32_t timeout = Panels.ReadyStateTimeOut;
    // Shorter than the 30-second pump below, so a wait that cannot make progress ends by itself
    // and is seen as a wrong ready state, not as a test that never finished.
    Panels.ReadyStateTimeOut = 5;
    struct Run {
        std::string url;
        std::function<std::int32_t()> state;
        bool done = false;
        std::int32_t stateAfter = -1;
    } run{server.Url("/p1.html"), [this] { return latebound::Call(Control(0).get(), id::ReadyState).asI4(); }};
    // GLib calls this from inside the loop that PumpUntil runs, which creates the nested situation
    // under test. A lambda without captures is needed for the C callback, so the state travels
    // through the pointer to run.
    g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto* r = static_cast<Run*>(data);
            const std::int16_t control = Panels.MapArray.at(0);
            NavigateWebBrowser(control, Variant(r->url), Variant(""), Variant(""), Variant(""), Variant(""));
            // The load has begun (the page before it was complete).
            winui::WaitUntil([&] { return r->state() < 4; }, 5000);
            WaitForBrowserReady(control);
            r->stateAfter = r->state();
            r->done = true;
            return G_SOURCE_REMOVE;
        },
        &run);
    const bool done = testsupport::PumpUntil([&] { return run.done; }, 30000);
    // Put back before the assertion, which would leave the test at once on failure.
    Panels.ReadyStateTimeOut = timeout;
    ASSERT_TRUE(done);
    EXPECT_EQ(run.stateAfter, 4) << "the wait ended without the page having loaded";
}

TEST_F(RealPanels, ATimersWindowIsBlockedUnlessCtrlIsHeldOrItsHostIsBypassed) {
    Settings.StopNewWindow = true;
    // The page's timer starts once the panel has heard the page arrive: a
    // timer running before that is a race with the navigation's own events.
    auto openByTimer = [&](const std::string& url) {
        // Each caller passes a different query string, so Loaded cannot be satisfied by the timer
        // page that is already showing.
        NavigatePanel(0, Variant(server.Url(url)), false, false, Variant(""));
        ASSERT_TRUE(Loaded(0, server.Url(url)));
        webbrowser::testing::PageValue(WEBKIT_WEB_VIEW(View(0)), "arm()");
    };
    openByTimer("/timer.html");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Title(0) == "tried"; }, 20000));
    // The condition is never true, so this simply runs events for 300 ms and gives a late panel
    // the chance to appear before the count is checked.
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_EQ(host->BrowserCount(), 1) << "a blocked window gets no view";
    EXPECT_EQ(host->status[6], "Stop PopUps: ON*");

    // Ctrl held while the page opens its window.
    winui::OverrideKeyState(winui::VK_CONTROL, true);
    openByTimer("/timer.html?ctrl");
    // Ctrl must stay held until the page's timer has fired, not just while arm() is called. The
    // result is kept in a variable so that the override is removed before an assertion can end the
    // test and leave the key down for later ones.
    bool made = testsupport::PumpUntil([&] { return PanelUBound() == 1; }, 20000);
    winui::ClearKeyStateOverride();
    ASSERT_TRUE(made) << "a window opened with Ctrl held was blocked";
    EXPECT_TRUE(Loaded(1, server.Url("/p5.html?timer")));

    SelectPanel(0);
    host->log.clear();
    Settings.PopUpBypassURLs = {"", "127.0.0.1"};
    openByTimer("/timer.html?again");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return PanelUBound() == 2; }, 20000)) << "bypassed host blocked";
    EXPECT_TRUE(Loaded(2, server.Url("/p5.html?timer")));
    EXPECT_NE(std::find(host->log.begin(), host->log.end(), "status6 Stop PopUps: ON+"), host->log.end());
}

TEST_F(RealPanels, ThePadlockShowsSecureOnlyWhenTheEngineAcceptedTheConnection) {
    NavigatePanel(0, Variant(server.Url("/p1.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(0, server.Url("/p1.html")));
    // The plain http page sets the baseline: no picture and the non-secure tooltip.
    Panel(0).CheckProtocolSecurity(0);
    EXPECT_EQ(host->padlock, 0);
    EXPECT_EQ(host->padlockTip, "Non-Secure Page");

    SelfSignedPages tls;
    ASSERT_NE(tls.port(), 0) << "the https server did not start";
    // -1 is no list height the panel code uses, so the final check can tell "never set" from 0,
    // which means no picture.
    host->padlock = -1;
    host->padlockTip.clear();
    NavigatePanel(0, Variant(tls.Url("/page.html")), false, false, Variant(""));
    // The engine refuses the certificate; whatever the panel shows then, it
    // is never a secure page.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !Get(0, id::Busy).asBool() && Location(0) != server.Url("/p1.html"); },
                                       20000));
    testsupport::RunEventsFor(300);
    EXPECT_NE(Title(0), "Self-signed");
    Panel(0).OnStopFired = false;
    Panel(0).CheckProtocolSecurity(0);
    EXPECT_NE(host->padlockTip, "Secure Page");
    // No picture, or a padlock left untouched, is accepted. A height of 16 or 21 would mean that a
    // lock was shown.
    EXPECT_TRUE(host->padlock == 0 || host->padlock == -1) << host->padlock;
    // A report about the refused page is no failure of this test, but TearDown would count it as
    // one.
    reports.clear();
}

}  // namespace
}  // namespace tabrelle
