// Link records, the links menu, a listed link's referring page, the page
// context menu and page statistics on real pages with frames (browser host
// controls on a real frame, pages served on 127.0.0.1 by a server that
// records each request's referring page).
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dialogs/pagestats/frmPageStats.h"
#include "app/dialogs/pagestats/pagestats_net.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/contextmenu.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/pagestats.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/object.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/pump.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;
namespace lb = latebound;

// Prepares the toolkit and registers the browser control's module once for the whole run. REGSVR
// and WBC_MODULE must be set in the environment, as the command is built from their values without
// a null test.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// Registered during static initialisation, before the tests start. The test framework takes
// ownership of the object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Python's http.server over a folder of pages, logging each request's path
// and Referer; it can be paused so that it answers nothing.
class Server {
public:
    // Starts the server as a child process whose standard output is a pipe. The server binds port
    // 0, so the system picks a free port, and prints the number; the parent blocks on the pipe
    // until it arrives, which also means that the server is already listening.
    Server() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            // send_head serves both GET and HEAD, so both are logged, one line each in the form
            // "GET /p.html|referer". The log is line buffered, so a test can read finished lines
            // while the server runs.
            const char* code =
                "import http.server,functools,sys\n"
                "log=open(sys.argv[2],'a',buffering=1)\n"
                "class H(http.server.SimpleHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "    def send_head(self):\n"
                "        log.write('%s %s|%s\\n'%(self.command,self.path,self.headers.get('Referer','')))\n"
                "        return super().send_head()\n"
                "h=functools.partial(H,directory=sys.argv[1])\n"
                "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),h)\n"
                "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
                "s.serve_forever()\n";
            std::string log = (dir_ / ".log").string();
            execlp("python3", "python3", "-c", code, dir_.path().c_str(), log.c_str(), nullptr);
            // Reached only if python3 could not be started. _exit leaves without running the exit
            // handlers and destructors that the child inherited from the test program.
            _exit(127);
        }
        // Without closing the parent's copy of the write end, the read below would never see the
        // end of the pipe when the child dies before printing.
        close(fds[1]);
        char buf[32] = {};
        ssize_t n;
        do n = read(fds[0], buf, sizeof buf - 1);
        while (n < 0 && errno == EINTR);
        close(fds[0]);
        // Port 0 stands for a server that did not start; Up() reports it and SetUp fails on it.
        port_ = n > 0 ? std::atoi(buf) : 0;
    }
    ~Server() {
        // A stopped process does not act on SIGTERM until it is continued, so a server left paused
        // by a test would make the wait below hang.
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        // Waits until the child is gone, so that it no longer uses the folder when dir_ is
        // destroyed after this body.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Writes a page into the served folder after replacing each "PORT" with the server's port.
    // Binary mode keeps the bytes as given, which the GIF needs.
    void Add(const std::string& name, const std::string& text) {
        std::string t = text;
        for (size_t at = t.find("PORT"); at != std::string::npos; at = t.find("PORT", at))
            t.replace(at, 4, std::to_string(port_));
        std::ofstream(dir_ / name, std::ios::binary) << t;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Reads the file afresh on each call, so a test can poll it until a request turns up.
    std::string Log() const {
        std::ifstream in(dir_ / ".log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // While the process is stopped, the system still accepts connections on its listening socket.
    // A client therefore connects and waits for an answer instead of being refused at once.
    void Pause(bool paused) { kill(pid_, paused ? SIGSTOP : SIGCONT); }
    bool Up() const { return port_ != 0; }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Makes three documents in the panel: the frame set itself and its two frames.
constexpr const char* kFramesPage =
    "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
    "<frame name='left' src='/left.html'><frame name='right' src='/right.html'></frameset></html>";

// The links list of the View menu, recorded.
struct Menu final : ILinksMenuHost {
    // Starts with the one item that exists from the beginning, so the upper index is 0.
    std::vector<std::string> captions{""};
    int LinksMenuUBound() override { return static_cast<int>(captions.size()) - 1; }
    // The assertions here and in UnloadLinksMenuItem hold the code under test to the interface's
    // rules: load on the next index, unload from the top, keep item 0. A failed one leaves the
    // recorded list unchanged.
    void LoadLinksMenuItem(int index) override {
        ASSERT_EQ(index, LinksMenuUBound() + 1) << "items load on the next index";
        captions.emplace_back();
    }
    void UnloadLinksMenuItem(int index) override {
        ASSERT_GT(index, 0) << "item 0 is never unloaded";
        ASSERT_EQ(index, LinksMenuUBound());
        captions.pop_back();
    }
    void SetLinksMenuCaption(int index, const std::string& caption) override {
        // An index outside the list throws out_of_range. The enumeration takes that for a list
        // that changed and ends without a report, so the tests also compare the number of captions
        // with the records.
        captions.at(index) = caption;
        // Blocks the thread, as a slow window would; no timer can run during the sleep.
        if (slowMs) g_usleep(static_cast<gulong>(slowMs) * 1000);
    }
    int slowMs = 0;  // what each caption costs the window
};

// The right-click menus, recorded.
struct ContextMenus final : IContextMenuHost {
    // Holds the last state given to each item. An item that was never set reads as false, because
    // operator[] inserts it.
    std::map<std::string, bool> enabled;
    std::map<std::string, std::string> captions;
    std::vector<std::string> shown;
    bool shownWhileEngineWaited = false;
    std::string clipboard;
    void SetContextItemEnabled(const std::string& item, bool on) override { enabled[item] = on; }
    void SetContextItemCaption(const std::string& item, const std::string& c) override { captions[item] = c; }
    void ShowContextPopup(const std::string& menu) override {
        shown.push_back(menu);
        // Remembers whether a popup was ever opened while the control was still waiting for its
        // event to return. The test wants the popup to be put off until that call is over.
        if (InEngineNotification()) shownWhileEngineWaited = true;
    }
    std::string ClipboardText() override { return clipboard; }
};

// The control's ShowContextMenu, answered as the main window does.
class ControlEvents final : public com::DispatchObject {
public:
    ControlEvents() : DispatchObject(browserhost::DIID__DTBL_WB_Control_Events) {}
    HRESULT Invoke(DISPID d, std::uint16_t, std::vector<Variant>& a, Variant*, EXCEPINFO*) override {
        // Other events and calls with fewer than five arguments are accepted and ignored, so the
        // indexes used below exist.
        if (d != browserhost::ev::ShowContextMenu || a.size() < 5) return S_OK;
        ++menus;
        kind = a[0].deref().asI4();
        // As the main window answers: nothing may let events run in here.
        EngineNotificationScope scope;
        // Argument 0 is the kind of menu, 2 the object passed with it and 3 a further object that
        // may be missing, in which case null is handed on.
        bool handled = contextmenu::ShowContextMenu(Panel(0), kind, a[2].deref().asDispatch().get(),
                                                    a[3].deref().isObject() ? a[3].deref().asDispatch().get() : nullptr);
        // The last argument is the reply to the control and carries the opposite of the result: a
        // handled menu writes false.
        a[4].set(Variant(!handled));
        return S_OK;
    }
    int menus = 0;
    std::int32_t kind = -1;
};

class PanelPages : public ::testing::Test {
protected:
    // Writes the pages, resets the program's global state and builds a real frame with one browser
    // panel. The host, the menus and the report hook are in place before InitPanelRegistry runs,
    // so what it does already reaches them.
    void SetUp() override {
        ASSERT_TRUE(server.Up());
        server.Add("frames.html", kFramesPage);
        // The fixed positions give Press its targets: the linked picture covers 0 to 60 in both
        // directions, the plain one starts at y = 100 and the text field at y = 200. Neither link
        // has text, so their captions are the address alone.
        server.Add("left.html",
                   "<html><head><title>Left</title></head><body style='margin:0'>"
                   "<a href='/pics/a.JPG'><img id='linked' src='/pic.gif' width='60' height='60'></a>"
                   "<img id='plain' src='/pic.gif?2' style='position:absolute;left:0;top:100px' width='60' "
                   "height='60'>"
                   "<form><input id='q' type='text' value='abc' style='position:absolute;left:0;top:200px'>"
                   "</form><a href='/right.html'></a></body></html>");
        // The first address ends in "jpg" but has a query, so it must not count as an image. The
        // second link's text is long enough for its caption to be cut.
        server.Add("right.html",
                   "<html><head><title>Right</title><script>var x=1;</script></head><body>"
                   "<a href='/p.html?x=a.jpg'>A query</a> <a href='/p.html'>Page with a long caption text "
                   "that goes on and on</a></body></html>");
        server.Add("p.html", "<html><head><title>P</title></head><body>p</body></html>");
        // The length is given because the picture's data contains zero bytes, at which a plain
        // string literal would end.
        server.Add("pic.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                                          "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                          43));
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Settings.ImageSlideShowMM = {"jpg", "jpeg", "gif", "giff", "bmp"};
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        SetLinksMenuHost(&menu);
        SetContextMenuHost(&menus);
        // Only errors are kept; other reports are dropped. TearDown turns each kept one into a
        // test failure, so a test also fails on errors that the panel code traps and reports.
        SetPanelReport([this](const std::string& t, bool isError, bool) {
            if (isError) reports.push_back(t);
        });
        InitPanelRegistry();
    }
    // Closes the statistics window and the panels while the host and the hooks still exist, then
    // takes the hooks away, and only then destroys the host and its frame.
    void TearDown() override {
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        frmPageStats::Unload();
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetContextMenuHost(nullptr);
        SetLinksMenuHost(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        f->Destroy();
        // Destroy only schedules the deletion, so events run until the frame is gone and the next
        // test starts without it. The pointer is compared, not followed.
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // Ignores the result of the call, so a property that cannot be read yet gives an empty value.
    // latebound::Get would raise an error instead, which does not suit a condition polled during a
    // load.
    Variant Get(DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    // Loads a page and does what its page-finished and thumbnail steps do
    // before the links are enumerated: the documents' sinks are rebuilt.
    bool Load(const std::string& path, std::int16_t documents) {
        const std::string url = server.Url(path);
        // Cleared before navigating, so that the finish of the page before cannot pass for this
        // one's.
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(url), false, false, Variant(""));
        // Waits until the address, the idle browser, the finished flag and the number of sinks
        // agree: three documents mean an upper index of 2. Document 0 must also be loaded and have
        // its HTML document. Gives up after 20 seconds.
        if (!testsupport::PumpUntil([&] {
                return Get(id::LocationURL).asString() == url && !Get(id::Busy).asBool() &&
                       Panel(0).BrowserWrapper->DocFinished && Panel(0).UboundSink_Array() == documents - 1 &&
                       Panel(0).Sink(0).Loaded && Panel(0).Sink(0).m_docHTML();
            }, 20000))
            return false;
        cSinkArrayClass& p = Panel(0);
        // Flags left over from the load would make EnumLinks return at once, since it stops on
        // Dying and OnStopFired.
        p.Dying = p.DyingResetToggle = p.UserClicked = p.OnStopFired = false;
        p.UpdateSinkArrayDirect();
        return true;
    }
    GtkWidget* View() {
        // MapArray translates panel 0 to its host window; the browser's own widget is that
        // window's first child, and it has to receive the clicks.
        wxWindow* w = host->Window(Panels.MapArray.at(0));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    // A left click; the right button's press alone, which opens the page's menu.
    void Press(double x, double y, guint button) {
        if (button == 3)
            testsupport::PressWidget(View(), x, y, button);
        else
            testsupport::ClickWidget(View(), x, y, button);
    }
    // The frames may come in either order, so tests look up a document's index by its title; -1
    // means that none has it.
    std::int16_t DocumentTitled(const std::string& title) {
        for (std::int16_t i = 0; i <= Panel(0).UboundSink_Array(); ++i)
            if (Panel(0).Sink(i).DocTitle() == title) return i;
        return -1;
    }
    std::string Tag(IDispatch* e) { return e ? lb::GetNamed(e, "tagName").asString() : ""; }

    Server server;
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    Menu menu;
    ContextMenus menus;
    std::vector<std::string> reports;
};

// Runs the timer step on the frame page and compares records, menu and slide-show items, then
// rebuilds the menu from the records and ends with a page that has no links.
TEST_F(PanelPages, LinkRecordsFollowTheDocumentsAndFillTheLinksMenu) {
    ASSERT_TRUE(Load("/frames.html", 3));
    const std::int16_t left = DocumentTitled("Left"), right = DocumentTitled("Right");
    // Index 0 belongs to the frame set, so a frame must lie above it; this also rules out -1 for a
    // title that was not found.
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    links::Timer_EnumLinks(Panel(0));
    cSinkArrayClass& p = Panel(0);
    EXPECT_FALSE(p.InEnumLinks);
    // The frame set has no links: record 0 stays empty; then each frame's
    // links in document order.
    ASSERT_EQ(p.UboundLinksArray(), 4);
    // One empty record for the frame set and two links from each frame make five records, hence
    // the upper index of 4 above.
    EXPECT_EQ(p.Links_hRef(0), "");
    EXPECT_EQ(p.Links_Caption(0), "");
    std::vector<std::pair<std::string, std::string>> want;  // href, parent
    // Each expected link is paired with the address of its own frame, not with that of the frame
    // set.
    auto add = [&](std::int16_t doc, std::vector<std::string> hrefs) {
        for (auto& h : hrefs) want.emplace_back(server.Url(h), p.Sink(doc).DocURL());
    };
    // The records follow the order of the sinks, so the expectation is built in whichever order
    // the frames arrived.
    if (left < right) {
        add(left, {"/pics/a.JPG", "/right.html"});
        add(right, {"/p.html?x=a.jpg", "/p.html"});
    } else {
        add(right, {"/p.html?x=a.jpg", "/p.html"});
        add(left, {"/pics/a.JPG", "/right.html"});
    }
    // The frames' own links come after the empty record; the rest follow.
    std::vector<std::pair<std::string, std::string>> have;
    for (std::int16_t k = 1; k <= p.UboundLinksArray(); ++k)
        if (!p.Links_hRef(k).empty()) have.emplace_back(p.Links_hRef(k), p.Links_ParentURL(k));
    EXPECT_EQ(have, want);

    // Captions: text and address, or the address alone, cut to 65.
    for (std::int16_t k = 1; k <= p.UboundLinksArray(); ++k) {
        const std::string c = p.Links_Caption(k);
        // size() counts bytes, which equals characters here because the captions are ASCII. The
        // long link text has 49 characters and the separator 3, which leaves 13 for the address
        // before the cut at 65.
        EXPECT_LE(c.size(), 65u);
        if (p.Links_Text(k).empty()) EXPECT_EQ(c, p.Links_hRef(k));
        else EXPECT_EQ(c, links::LinkCaption(p.Links_Text(k), p.Links_hRef(k)));
        EXPECT_EQ(menu.captions.at(static_cast<size_t>(k)), c) << "menu item k shows record k";
    }
    EXPECT_EQ(menu.captions.size(), 5u);
    EXPECT_EQ(menu.captions[0], "");

    // One slide-show image (the picture's link); the query one is none.
    EXPECT_EQ(p.SlideShowImageTotal, 1);
    // The panel's own total and the global count for the active panel agree, since panel 0 is
    // active.
    EXPECT_EQ(SlideShowImageCount, 1);
    EXPECT_TRUE(host->enabled["Toolbar2:SlideShow"]);
    EXPECT_TRUE(host->enabled["vmuLinkedImageSlideShowAutoMode"]);
    EXPECT_TRUE(host->enabled["vmuLinkedImageSlideShowManualMode"]);

    // Rebuilt from the records when the panel becomes active again.
    menu.captions = {"stale", "x"};
    links::enumLinksMenu(p);
    ASSERT_EQ(menu.captions.size(), 5u);
    EXPECT_EQ(menu.captions[0], "");
    EXPECT_EQ(menu.captions[4], p.Links_Caption(4));

    // A page without links empties the menu and the slide show.
    ASSERT_TRUE(Load("/p.html", 1));
    links::Timer_EnumLinks(Panel(0));
    // The list always keeps its first record, so a page without links gives an upper index of 0,
    // not -1, and one blank menu item.
    EXPECT_EQ(Panel(0).UboundLinksArray(), 0);
    EXPECT_EQ(menu.captions, (std::vector<std::string>{""}));
    EXPECT_FALSE(host->enabled["Toolbar2:SlideShow"]);
}

TEST_F(PanelPages, ALongLinkEnumerationKeepsTheWindowLive) {
    std::string page = "<html><head><title>Many</title></head><body>";
    // The addresses all end in ".jpg", so each of the 1500 links also counts as a slide-show image
    // in the full run.
    for (int i = 0; i < 1500; ++i) page += "<a href='/p" + std::to_string(i) + ".jpg'>" + std::to_string(i) + "</a> ";
    server.Add("many.html", page + "</body></html>");
    ASSERT_TRUE(Load("/many.html", 1));
    cSinkArrayClass& p = Panel(0);
    ASSERT_EQ(Panels.ActivePanel, 0);

    // Slow menu items: the whole list would take 4.5 s. Timers keep
    // ticking while it is built, and a stop (a timer standing in for the
    // user's click) ends it early.
    menu.slowMs = 3;
    int ticks = 0;
    // Fires only when the enumeration lets events run, so the count shows whether it does.
    const guint tick = g_timeout_add(
        20,
        [](gpointer d) -> gboolean {
            ++*static_cast<int*>(d);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    // Fires once, after 250 ms. At 3 ms or more per caption, fewer than a hundred links are done
    // by then; the limit of 1200 below leaves wide room for a slow machine.
    g_timeout_add(
        250,
        [](gpointer d) -> gboolean {
            static_cast<cSinkArrayClass*>(d)->SetStopLinks = true;
            return G_SOURCE_REMOVE;
        },
        &p);
    links::EnumLinks(p);
    // The timer holds the address of the local counter and must be gone before the test returns.
    g_source_remove(tick);
    menu.slowMs = 0;
    EXPECT_GT(ticks, 3) << "events ran during the enumeration";
    EXPECT_GT(p.UboundLinksArray(), 0);
    EXPECT_LT(p.UboundLinksArray(), 1200) << "the stop was heard before the end";
    EXPECT_EQ(menu.captions.size(), static_cast<std::size_t>(p.UboundLinksArray()) + 1) << "menu and records agree";

    // Undisturbed, every link is recorded and counted.
    links::EnumLinks(p);
    // Running to the end shows that EnumLinks cleared the earlier stop and that the items of the
    // shortened run were unloaded first.
    EXPECT_EQ(p.UboundLinksArray(), 1499);
    EXPECT_EQ(p.SlideShowImageTotal, 1500);
    EXPECT_EQ(menu.captions.size(), 1500u);
}

// Opens a record from the frame page and checks in the server's log that the request names the
// frame's address as its referring page, not the frame set's.
TEST_F(PanelPages, AListedLinkIsOpenedWithItsFramesAddressAsReferer) {
    ASSERT_TRUE(Load("/frames.html", 3));
    links::Timer_EnumLinks(Panel(0));
    std::int16_t k = -1;
    // Compares whole addresses, so the link to the same page with a query is not picked.
    for (std::int16_t i = 0; i <= Panel(0).UboundLinksArray(); ++i)
        if (Panel(0).Links_hRef(i) == server.Url("/p.html")) k = i;
    ASSERT_GE(k, 0);
    links::LoadLinkArrayURL(Panel(0), Variant(k));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Get(id::LocationURL).asString() == server.Url("/p.html"); },
                                       20000));
    // The address can change before the log line can be read, so the log is polled as well.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return server.Log().find("GET /p.html|") != std::string::npos; }));
    // The newline at the end makes the match cover the whole referring page and not just its
    // beginning.
    EXPECT_NE(server.Log().find("GET /p.html|" + server.Url("/right.html") + "\n"), std::string::npos)
        << server.Log();
}

// Right-clicks a plain picture, a linked picture, a text field and a page without frames in turn,
// and checks which menu opens and which element it acts on.
TEST_F(PanelPages, TheContextMenuActsOnTheElementUnderThePointer) {
    ASSERT_TRUE(Load("/frames.html", 3));
    const std::int16_t left = DocumentTitled("Left");
    ASSERT_GT(left, 0);
    auto events = com::MakeObject<ControlEvents>();
    DWORD cookie = 0;
    ASSERT_TRUE(SUCCEEDED(com::Advise(PanelBrowser(0).get(), browserhost::DIID__DTBL_WB_Control_Events,
                                      static_cast<IDispatch*>(events.get()), &cookie)));
    // The condition is never true, so this simply lets events run for 300 ms and gives the pages
    // time to settle before the first click.
    testsupport::PumpUntil([] { return false; }, 300);

    // Focus in the text field first; then a right-click on a picture that is
    // no link: the picture is the element, not the focused field.
    Press(20, 210, 1);
    testsupport::PumpUntil([] { return false; }, 300);
    // Set to the frame set's index first, so that finding the left frame's index afterwards proves
    // that the right-click set it.
    Panel(0).FrameUserClicked = 0;
    // The point lies inside the plain picture, 30 below its top edge at y = 100.
    Press(30, 130, 3);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !menus.shown.empty(); }, 5000)) << "menus " << events->menus;
    // The control reports kind 1 for a picture and, further down, kind 2 for the text field.
    EXPECT_EQ(events->kind, 1);
    EXPECT_EQ(menus.shown.back(), "mnuRPRC_Img");
    EXPECT_FALSE(menus.shownWhileEngineWaited) << "the menu ran inside the engine's notification";
    EXPECT_EQ(Tag(Panels.ContextElement.get()), "IMG");
    EXPECT_EQ(Tag(ContextDocument.get()), "IMG");
    ASSERT_TRUE(ContextCommandTarget);
    EXPECT_FALSE(menus.enabled["mnuRPRC_Img_OpenLink"]);
    EXPECT_EQ(Panel(0).FrameUserClicked, left) << "the picture's own document";
    EXPECT_TRUE(menus.enabled["mnuRPRC_Img_Frame_Prop"]) << "the click was in a frame";

    // A picture inside a link: the picture's menu, whose link items act on
    // the link, the element (not the picture under the pointer).
    Press(30, 30, 3);
    // Waits for the second popup by count, because the first one is still in the list; the later
    // clicks do the same with 3 and 4.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return menus.shown.size() == 2; }, 5000));
    EXPECT_EQ(events->kind, 1);
    EXPECT_EQ(menus.shown.back(), "mnuRPRC_Img");
    EXPECT_EQ(Tag(Panels.ContextElement.get()), "A");
    EXPECT_EQ(lb::GetNamed(Panels.ContextElement.get(), "href").asString(), server.Url("/pics/a.JPG"));
    EXPECT_TRUE(menus.enabled["mnuRPRC_Img_OpenLink"]);
    EXPECT_EQ(menus.captions["mnuRPRC_Img_SaveLinkedImage"], "Save Linked Image File...");

    // The text field: its menu, Select All for its value, Paste for the clipboard.
    menus.clipboard = "from the clipboard";
    // Paste is expected because the clipboard has text, Select All because the field has a value,
    // and Copy stays off because nothing is selected.
    Press(20, 210, 3);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return menus.shown.size() == 3; }, 5000));
    EXPECT_EQ(events->kind, 2);
    EXPECT_EQ(menus.shown.back(), "mnuRPRC_Ctrl");
    EXPECT_EQ(Tag(Panels.ContextElement.get()), "INPUT");
    EXPECT_TRUE(menus.enabled["mnuRPRC_Ctrl_SelectAll"]);
    EXPECT_TRUE(menus.enabled["mnuRPRC_Ctrl_Paste"]);
    EXPECT_FALSE(menus.enabled["mnuRPRC_Ctrl_Copy"]) << "nothing selected";

    // A page without frames: the page menu with the page's captions.
    ASSERT_TRUE(Load("/p.html", 1));
    testsupport::PumpUntil([] { return false; }, 300);
    Press(300, 300, 3);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return menus.shown.size() == 4; }, 5000));
    EXPECT_EQ(menus.shown.back(), "mnuRPRC_Doc");
    EXPECT_FALSE(menus.enabled["mnuRPRC_DocFramePrint"]);
    EXPECT_EQ(menus.captions["mnuRPRC_DocEMailPage"], "E-Mail This Web Page as Web Page");
    // Ends the connection while both the control and the local event object still exist. The
    // cookie is still good after the second Load, which navigates the same control.
    com::Unadvise(PanelBrowser(0).get(), browserhost::DIID__DTBL_WB_Control_Events, cookie);
}

// Compares the report on the frame page with what its pages contain and with the headers that the
// real server sends.
TEST_F(PanelPages, PageStatisticsOfAFramePageWithTheServersHeaders) {
    ASSERT_TRUE(Load("/frames.html", 3));
    pagestats::PageStats(Panel(0));
    frmPageStats* f = frmPageStats::Current();
    ASSERT_TRUE(f);
    const std::string t = f->tbText->GetValue().utf8_string();
    // rfind with position 0 finds a match only at the very start, so this checks how the report
    // begins.
    EXPECT_EQ(t.rfind("Total of 2 Frames or Embedded Objects and 1 FRAMESET\r\n\r\n"
                      "Object 1 :FRAMESET  frames.html\r\n-----------------------\r\n"
                      "IP Address = 127.0.0.1\r\nHost = ",
                      0),
              0u)
        << t;
    // Searched for one by one because the frames may be listed in either order. The right frame
    // supplies the script and its title, the left one the form and the two images.
    for (const char* piece : {"Object 2 :", "Object 3 :", "Domain:\t127.0.0.1\r\n", "Title:\tRight\r\n",
                              "Scripts:\t1\r\n", "Links:\t2\r\n", "Forms:\t1\r\n", "Images:\t2\r\n",
                              "Header Information:\r\nHTTP/1.0 200 OK\r\nServer: SimpleHTTP",
                              "Content-type: text/html\r\nContent-Length: "})
        EXPECT_NE(t.find(piece), std::string::npos) << piece << "\n" << t;
    EXPECT_NE(t.find("URL:\t" + server.Url("/left.html") + "\r\n"), std::string::npos);
    EXPECT_EQ(t.find("Unable to Retrieve Header."), std::string::npos);
    // The log records the method, so this shows that the headers were asked for with a request of
    // their own and not taken from the page load.
    EXPECT_NE(server.Log().find("HEAD /right.html|"), std::string::npos) << "a real HEAD request";

    // Again while open: emptied and written anew.
    pagestats::PageStats(Panel(0));
    const std::string again = frmPageStats::Current()->tbText->GetValue().utf8_string();
    EXPECT_EQ(again.rfind("Total of 2", 0), 0u);
    // Searching from position 1 skips the heading at the start; a second hit would mean that the
    // new report was appended to the old one.
    EXPECT_EQ(again.find("Total of 2", 1), std::string::npos);
}

TEST_F(PanelPages, AServerThatDoesNotAnswerEndsAtTheTimeLimit) {
    ASSERT_TRUE(Load("/p.html", 1));
    // A short limit keeps the test quick, and the report has to show it as "1.5 seconds".
    pagestats::NetTimeLimitMs = 1500;
    server.Pause(true);
    const auto start = std::chrono::steady_clock::now();
    pagestats::PageStats(Panel(0));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The server is resumed and the global limit restored before the checks, so a failed assertion
    // that ends the test leaves neither changed for later tests.
    server.Pause(false);
    pagestats::NetTimeLimitMs = 10000;
    // Well above the limit of 1.5 seconds to allow for a slow machine, yet low enough to show that
    // the wait does end.
    EXPECT_LT(s, 5.0);
    ASSERT_TRUE(frmPageStats::Current());
    const std::string t = frmPageStats::Current()->tbText->GetValue().utf8_string();
    // The address lines are still expected, as they need no answer from the server; only the
    // header part gives way to the message.
    EXPECT_EQ(t.rfind("p.html\r\n-----------------------\r\nIP Address = 127.0.0.1", 0), 0u) << t;
    EXPECT_NE(t.find("Header Information:\r\nUnable to Retrieve Header.\r\nThe server did not answer within 1.5 "
                     "seconds.\r\n"),
              std::string::npos)
        << t;

    // Closed while it waits: the report stops, quietly.
    server.Pause(true);
    pagestats::NetTimeLimitMs = 3000;
    // Queued to run at the next chance for events. The window is thus closed in the middle of the
    // report, provided that PageStats lets events run while it waits for the server.
    wxTheApp->CallAfter([] { frmPageStats::Unload(); });
    pagestats::PageStats(Panel(0));
    server.Pause(false);
    pagestats::NetTimeLimitMs = 10000;
    // The window must stay closed: the rest of the report may not open it again. TearDown checks
    // that no error was reported.
    EXPECT_FALSE(frmPageStats::Current());
}

}  // namespace
}  // namespace tabrelle
