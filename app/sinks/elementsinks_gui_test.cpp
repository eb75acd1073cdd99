// Element sinks on real pages: link and image sinks per frame with their
// numbers, a page without links, and link clicks through the link sinks
// (browser host controls on a real frame, pages served on 127.0.0.1).
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/cLinksHTML.h"
#include "app/sinks/cimgHTML.h"
#include "platform/testsupport/heldserver.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;
namespace lb = latebound;

// Starts the wx application and runs the REGSVR command on the WBC_MODULE module once, ahead of
// the tests. Both variables must be set, because a null from getenv cannot be made into a string.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        // A fatal failure at this point keeps gtest from running the tests without the module.
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// Registered during static initialization, before main runs. gtest owns and deletes the
// environment.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

using testsupport::HeldServer;

// Blocks of 60 pixels stack without gaps on a page with no margin, so the three links of
// clicks.html cover 0 to 60, 60 to 120 and 120 to 180. Clicks at heights 30, 90 and 150 hit the
// middle of each.
constexpr const char* kBlock = "style='display:block;width:300px;height:60px'";

// Serves the pages with links and images. The plain link of clicks.html leads to the separate held
// server, which lets a test keep the clicked page in place until it answers.
class Pages : public webbrowser::PageServer {
public:
    HeldServer held;
    Pages() {
        Add("p1.html", "<html><head><title>Page 1</title></head><body>one</body></html>");
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
            "<frame name='left' src='/left.html'><frame name='right' src='/right.html'></frameset></html>");
        // Three anchors with an address, one with just a name, and two images, the first of them
        // inside a link. That gives link sinks 0 to 2 and image sinks 0 and 1.
        Add("left.html",
            "<html><head><title>Left</title></head><body>"
            "<a href='/p1.html?a'>a</a><a href='/p1.html?b'>b</a><a name='anchor-only'>no link</a>"
            "<a href='/p1.html?c'><img src='/pic.gif' width='10' height='10'></a>"
            "<img src='/pic.gif?2' width='10' height='10'></body></html>");
        // The area stands before the anchor in the document, and the links collection keeps
        // document order, so the area gets slot 0.
        Add("right.html",
            "<html><head><title>Right</title></head><body>"
            "<map name='m'><area shape='rect' coords='0,0,10,10' href='/p1.html?area'></map>"
            "<img src='/pic.gif?3' usemap='#m' width='10' height='10'>"
            "<a href='/p1.html?d'>d</a></body></html>");
        // The length is passed because the bytes contain zeros, and a string built from the bare
        // literal would end at the first one.
        Add("pic.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
                                   "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                   43));
        Add("nolinks.html", "<html><head><title>No links</title></head><body>plain text</body></html>");
        // One link per case: an ordinary address, a javascript address, and a handler whose text
        // contains window.open without running it, since the condition is 0. That handler returns
        // false, so the page itself cancels the third link.
        Add("clicks.html",
            std::string("<html><head><title>Clicks</title><script>function go(u){}</script></head>"
                        "<body style='margin:0'>") +
                "<a id='plain' href='" + held.Url("/p1.html?plain") + "' " + kBlock + ">plain</a>"
                "<a id='script' href=\"javascript:go('a.htm')\" " + kBlock + ">script</a>"
                "<a id='opener' href='/p1.html?opener' onclick=\"if (0) window.open('/x'); return false\" " +
                kBlock + ">opener</a></body></html>");
    }
};

// Sets up one real browser panel at index 0 for each test and fails the test if the panels
// reported an error. Notices are dropped here, as no test looks at them.
class ElementSinks : public ::testing::Test {
protected:
    // The globals are replaced first, since they survive from test to test, and the host is
    // installed before the registry is initialized with it.
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "elementsinks", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        SetPanelReport([this](const std::string& t, bool isError, bool) {
            if (isError) reports.push_back(t);
        });
        InitPanelRegistry();
    }
    // Panels and sinks go while the host and frame are still there, and the global callback and
    // host pointer are cleared before what they refer to is destroyed.
    void TearDown() override {
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        // The frame is deleted later, from the event loop, so events are pumped until it is really
        // gone.
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    Variant Get(DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    // Clears DocFinished, navigates, and waits up to 20 seconds. Besides the browser's address and
    // busy state it asks the document itself, because the link sinks are filled from that
    // document.
    bool Load(const std::string& path) {
        const std::string url = server.Url(path);
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(url), false, false, Variant(""));
        return testsupport::PumpUntil([&] {
            return Get(id::LocationURL).asString() == url && !Get(id::Busy).asBool() &&
                   Panel(0).BrowserWrapper->DocFinished && DocumentIs(url);
        }, 20000);
    }
    // The address shows the new one as soon as a navigation starts, and the
    // page before may still complete: only the document itself tells.
    bool DocumentIs(const std::string& url) {
        try {
            std::vector<Variant> none;
            Variant d;
            com::InvokeId(PanelBrowser(0).get(), id::Document, DISPATCH_METHOD, none, &d);
            ComPtr<IDispatch> doc = d.asDispatch();
            // The null test comes first, so the property reads are skipped when there is no
            // document yet. Address and completeness must both hold, and an exception from either
            // read counts as not ready, so the caller's wait simply polls again.
            return doc && lb::GetNamed(doc.get(), "URL").asString() == url &&
                   lb::GetNamed(doc.get(), "readyState").asString() == "complete";
        } catch (...) {
            return false;  // a document being replaced
        }
    }
    // Runs events for the full time, as the condition is never met.
    void Pump(int ms) { testsupport::PumpUntil([] { return false; }, ms); }
    void ClickAt(double x, double y) {
        wxWindow* w = host->Window(Panels.MapArray.at(0));
        GtkWidget* view = GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
        testsupport::ClickWidget(view, x, y);
    }
    // Counts occurrences in the request log by substring, so the query part of an address is
    // enough to tell one link's requests from another's.
    int Requests(const std::string& what) {
        std::string log = server.RequestLog();
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
    // Finds a frame's sink by its document's title, null when none matches. The sink belongs to
    // the panel, so the pointer must be fetched again after the panel has replaced its sinks.
    cClassOIESink* SinkTitled(const std::string& title) {
        cSinkArrayClass& s = Panel(0);
        for (std::int16_t i = 0; i <= s.UboundSink_Array(); ++i)
            if (s.Sink(i).DocTitle() == title) return &s.Sink(i);
        return nullptr;
    }
    // What the page-finished and thumbnail steps leave before the panel
    // rebuilds its sinks (and with them the link sinks).
    void Settle() {
        testsupport::PumpUntil([] { return Panel(0).Sink(0).Loaded && Panel(0).Sink(0).m_docHTML(); }, 5000);
        cSinkArrayClass& p = Panel(0);
        // These must be false before the rebuild. EnumLinks empties the link array first and then
        // stops at the first row if UserClicked or Dying is set, so a leftover flag would leave a
        // page full of links with one empty slot.
        p.Dying = p.DyingResetToggle = p.UserClicked = p.OnStopFired = false;
        p.UpdateSinkArrayDirect();
    }
    // The href property gives the resolved address, so "/p1.html?a" reads back with the server's
    // address in front.
    std::string Href(cLinksHTML& l) { return lb::GetNamed(l.GetLink().get(), "href").asString(); }

    Pages server;
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<std::string> reports;
};

// Checks the slot arrays per frame, then the copying of numbers, the image sinks of marking mode,
// and what remains after KillMe.
TEST_F(ElementSinks, EveryFramesLinksAndImagesGetSinksWithTheirNumbers) {
    ASSERT_TRUE(Load("/frames.html"));
    // The frame set and its two frames make three documents, so the highest index is 2.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).UboundSink_Array() == 2; }, 10000));
    Settle();
    cClassOIESink* top = SinkTitled("Frames");
    cClassOIESink* left = SinkTitled("Left");
    cClassOIESink* right = SinkTitled("Right");
    ASSERT_TRUE(top && left && right);
    // The argument asks for the links to be enumerated too. The later calls with false leave the
    // link sinks as they are.
    for (cClassOIESink* s : {left, right}) s->updateDocObjects(true);

    EXPECT_EQ(top->UboundLinkSinks(), 0) << "a frame set has no links: one empty slot";
    // Asking for an empty slot creates a sink in it, but one without a link. A bound of 0 can
    // therefore mean no links, while -1 means there is no array at all.
    EXPECT_FALSE(top->LinkSink(0).GetLink());

    // In collection order, anchors without href left out, every slot used.
    ASSERT_EQ(left->UboundLinkSinks(), 2);
    const char* leftLinks[] = {"/p1.html?a", "/p1.html?b", "/p1.html?c"};
    for (int i = 0; i < 3; ++i) {
        cLinksHTML& l = left->LinkSink(i);
        EXPECT_EQ(Href(l), server.Url(leftLinks[i]));
        EXPECT_FALSE(l.IsArea());
        EXPECT_EQ(l.WebNum, left->WebNum);
        EXPECT_EQ(l.ElemNum, 0);
    }
    ASSERT_EQ(right->UboundLinkSinks(), 1);
    EXPECT_TRUE(right->LinkSink(0).IsArea()) << "the image map's area comes first";
    EXPECT_EQ(Href(right->LinkSink(0)), server.Url("/p1.html?area"));
    EXPECT_FALSE(right->LinkSink(1).IsArea());

    // Renumbered: the element sinks follow their document sink.
    left->WebNum = 9;
    left->ElemNum = 4;
    left->UpdateWebNum();
    for (int i = 0; i <= left->UboundLinkSinks(); ++i) {
        EXPECT_EQ(left->LinkSink(i).WebNum, 9);
        EXPECT_EQ(left->LinkSink(i).ElemNum, 4);
    }
    // Put back before the images are enumerated, because EnumImages looks up Panel(ElemNum) and
    // panel 0 is the one this fixture loads.
    left->WebNum = 1;
    left->ElemNum = 0;
    left->UpdateWebNum();

    // Image sinks only in marking mode, each with its page's address.
    EXPECT_EQ(left->UboundImageSinks(), -1);
    Flags.MarkImagesMode = true;
    left->updateDocObjects(false);
    ASSERT_EQ(left->UboundImageSinks(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(left->ImageSink(i).GetImage());
        EXPECT_EQ(left->ImageSink(i).ParentURL, server.Url("/left.html"));
        EXPECT_EQ(left->ImageSink(i).WebNum, left->WebNum);
    }
    EXPECT_EQ(left->UboundLinkSinks(), 2) << "links are enumerated only when asked for";
    Flags.MarkImagesMode = false;
    left->updateDocObjects(false);
    EXPECT_EQ(left->UboundImageSinks(), -1) << "outside marking mode the image sinks go";

    // KillMe drops the array itself, so the bound falls to -1. Renumbering afterwards must not go
    // through LinkSink in a way that fills it again.
    left->KillMe();
    EXPECT_EQ(left->UboundLinkSinks(), -1);
    left->UpdateWebNum();
    EXPECT_EQ(left->UboundLinkSinks(), -1) << "renumbering makes no sinks";
}

// The first page leaves three link sinks. EnumLinks resets the array even when the new page
// returns no rows, so one empty slot must remain instead of the old three.
TEST_F(ElementSinks, APageWithoutLinksKeepsNoLinkSinkOfThePageBefore) {
    ASSERT_TRUE(Load("/clicks.html"));
    Settle();
    EXPECT_EQ(Panel(0).Sink(0).UboundLinkSinks(), 2);
    ASSERT_TRUE(Load("/nolinks.html"));
    // The sink binds the new document separately from the load, so the title is waited for before
    // the sinks are rebuilt.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).Sink(0).DocTitle() == "No links"; }, 5000));
    Settle();
    EXPECT_EQ(Panel(0).Sink(0).UboundLinkSinks(), 0);
    EXPECT_FALSE(Panel(0).Sink(0).LinkSink(0).GetLink());
}

// Clicks the three links of one page in turn and reads the flags each click leaves. The link's own
// sink acts first and the document's handler after it, so some checks wait for what the second
// step does.
TEST_F(ElementSinks, LinkClicksReachTheirSinksBeforeTheDocument) {
    ASSERT_TRUE(Load("/clicks.html"));
    Settle();
    cClassOIESink& s = Panel(0).Sink(0);
    // Both are needed before clicking: without link sinks, LinkClickFirst lets the click pass and
    // no sink hears of it.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return s.UboundLinkSinks() == 2 && s.m_docHTML(); }, 5000));
    Pump(200);

    // A plain link: the user-click window opens and the link is followed.
    // Its request is held, so the clicked document is still there to read.
    host->status[6].clear();
    ClickAt(20, 30);
    std::string request;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !(request = server.held.Take()).empty(); }, 10000));
    EXPECT_EQ(request, "GET /p1.html?plain HTTP/1.1");
    EXPECT_TRUE(Panel(0).UserClicked);
    EXPECT_TRUE(Panel(0).PopUpWindow);
    EXPECT_EQ(Panel(0).FrameUserClicked, 0);
    EXPECT_EQ(host->status[6], "Stop PopUps: ON");
    ASSERT_TRUE(Panels.ContextElement);
    EXPECT_EQ(lb::GetNamed(Panels.ContextElement.get(), "id").asString(), "plain");
    // The followed page completes before the next load, so none of its
    // events reach the page loaded after it.
    server.held.Answer("<html><head><title>Followed</title></head><body>followed</body></html>");
    // The click started this navigation, not Load, so the same conditions are waited for here,
    // with the held server's address as the expected one.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return DocumentIs(server.held.Url("/p1.html?plain")) && Panel(0).BrowserWrapper->DocFinished &&
               !Get(id::Busy).asBool();
    }, 10000));

    // One click let go by: held in the page and dropped.
    ASSERT_TRUE(Load("/clicks.html"));
    Settle();
    // Fetched again after the load, since the panel may have put new sinks in its array.
    cClassOIESink& t = Panel(0).Sink(0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return t.UboundLinkSinks() == 2 && t.m_docHTML(); }, 5000));
    // The page has to be told through UpdateClickHold, or it would not hold the coming click. The
    // click uses the flag up, which is what the wait below looks for.
    Panel(0).ClickOverRide = true;
    t.UpdateClickHold();
    Pump(200);
    ClickAt(20, 30);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !Panel(0).ClickOverRide; }, 5000));
    // Time for the link to be followed after all, before the checks say that it was not.
    Pump(600);
    EXPECT_EQ(server.held.Take(), "") << "the cancelled click followed its link";
    EXPECT_EQ(Get(id::LocationURL).asString(), server.Url("/clicks.html"));

    // A script link with a target: marked as a script click; the document
    // then cancels it.
    Panel(0).JavaScriptClick = false;
    Panels.JavaScriptClicked = false;
    ClickAt(20, 90);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).JavaScriptClick; }, 5000));
    EXPECT_TRUE(Panels.JavaScriptClicked);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !Panel(0).JavaScriptBailOut; }, 5000))
        << "the document's handler takes the bail-out";

    // A link whose markup opens a window: no user click is left for the window.
    Panel(0).UserClicked = true;
    Panel(0).OpenedNewWindow = true;
    ClickAt(20, 150);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return Panels.ContextElement && lb::GetNamed(Panels.ContextElement.get(), "id").asString() == "opener";
    }, 5000));
    Pump(200);
    EXPECT_FALSE(Panel(0).UserClicked);
    EXPECT_EQ(Requests("p1.html?opener"), 0) << "the page cancelled its own link";
}

}  // namespace
}  // namespace tabrelle
