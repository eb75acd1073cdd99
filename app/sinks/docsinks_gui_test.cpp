// Document sinks on real pages: browser host controls on a real frame,
// pages served on 127.0.0.1 (and as localhost for a frame of another
// origin), the rest of the main window recorded.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "app/dialogs/elementprops/frmProp.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/testsupport/heldserver.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;
namespace lb = latebound;

// Brings up the wx application once before the first test, then runs the command named by REGSVR
// on the module named by WBC_MODULE. The fixtures below count on both steps having been done.
class WxEnv : public ::testing::Environment {
public:
    // Both environment variables must be set: getenv gives null for a missing one, and no string
    // can be built from null. The command's output is discarded, so the exit status is what tells
    // success from failure.
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        // A fatal failure here makes gtest skip the tests, so a module that did not register shows
        // up as one error instead of a failure in each test.
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// The initializer runs before main, which is how the environment gets registered without a main of
// its own. gtest takes ownership of the object, so it is not deleted here.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Kept as a constant because the first test compares the served bytes with what the sink returns.
// The single-quoted attributes matter: a serializer writes double quotes, so a page written out
// again from the parsed tree would not compare equal. The two script elements give the expected
// script count of 2, and the iframe adds the nested document.
constexpr const char* kLeftPage =
    "<html><head><title>Left</title><script>function go(u){ frames['inner'].location = u; }</script>"
    "<script>var two = 2;</script></head>"
    "<body>left<iframe name='inner' src='/p1.html'></iframe></body></html>";

// Serves the pages of these tests. The member held is a second server with its own address, whose
// requests wait until a test answers them. Being a member, it is constructed before the
// constructor body runs, so click.html can build its link from held.Url.
class Pages : public webbrowser::PageServer {
public:
    // Where the click page's link goes: the test answers it.
    testsupport::HeldServer held;
    Pages() {
        // The title carries the page's number, so p2.html is "Page 2" and a sink can be found by
        // the page it shows.
        for (int i = 1; i <= 5; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) + "</body></html>");
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
            "<frame name='left' src='/left.html'><frame name='right' src='http://localhost:PORT/p2.html'>"
            "</frameset></html>");
        Add("left.html", kLeftPage);
        // One function name is the beginning of the other: onunload calls doPop, while nothing
        // calls doPopLater. A search for the called function that stopped at the prefix would hit
        // both scripts. The different queries keep the two windows apart in the request log.
        Add("unload.html",
            "<html><head><title>Unload</title>"
            "<script>function doPop(){ window.open('/p5.html?unload'); }</script>"
            "<script>function doPopLater(){ window.open('/p5.html?later'); }</script>"
            "</head><body onunload=\"doPop()\">bye</body></html>");
        // The undefined function is called from a timer 400 ms after the script runs, so the error
        // comes from a later callback and not from parsing the page.
        Add("error.html",
            "<html><head><title>Error</title></head><body>x"
            "<script>setTimeout(function(){ noSuchFunction(); }, 400);</script></body></html>");
        // With no margin and absolute positions, view coordinates map straight to elements: (50,
        // 50) lies in the link, which covers 0 to 300 by 0 to 100, and (20, 160) lies in the text
        // field, which starts at 150. The properties test reads back the name "there" and the
        // default value "dv".
        Add("click.html",
            "<html><head><title>Click</title></head><body style='margin:0'>"
            "<a id='lnk' name='there' target='_self' href='" + held.Url("/p2.html?clicked") + "' "
            "style='position:absolute;left:0;top:0;width:300px;height:100px;display:block'>go</a>"
            "<form><input id='q' name='q' type='text' value='dv' "
            "style='position:absolute;left:0;top:150px;width:200px'></form></body></html>");
    }
};

// Gives each test fresh settings and one real browser panel at index 0. Errors and notices that
// the panels report are collected in two lists, and an error still listed at the end fails the
// test.
class DocSinks : public ::testing::Test {
protected:
    // Flags, Settings and Panels are globals that outlive a test, so they are replaced before
    // anything reads them. The host must be in place before InitPanelRegistry runs.
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Settings.StopNewWindow = true;
        Settings.ShowThumbs = true;
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "docsinks", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        // The callback captures this fixture, so TearDown has to take it away again before the
        // fixture is destroyed.
        SetPanelReport([this](const std::string& t, bool isError, bool) {
            (isError ? reports : notices).push_back(t);
        });
        InitPanelRegistry();
    }
    // The order matters: panels are closed and sinks released while the host and the frame still
    // exist, then the global host pointer is cleared before the host itself goes. A test that
    // expects an error must empty reports first, or the loop here turns it into a failure.
    void TearDown() override {
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        // Destroy on a top-level window only schedules the deletion, which happens once events
        // run. Pumping until the application no longer lists the frame keeps it from reaching into
        // the next test. The pointer is just compared there, not followed.
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // Asks panel 0's browser itself, by dispatch id and without arguments, so the tests see the
    // control's state and not the panel's record of it.
    Variant Get(DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    // Navigates panel 0 and waits up to 20 seconds for three things together: the address is
    // exactly the requested one, the browser is not busy, and the wrapper has seen the document
    // finish. DocFinished is cleared before navigating, since the page before would otherwise have
    // left it true.
    bool Load(const std::string& path) {
        const std::string url = server.Url(path);
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(url), false, false, Variant(""));
        return testsupport::PumpUntil([&] {
            return Get(id::LocationURL).asString() == url && !Get(id::Busy).asBool() &&
                   Panel(0).BrowserWrapper->DocFinished;
        }, 20000);
    }
    // The condition is false throughout, so events run for the whole time. Used to give something
    // unwanted the chance to happen before a test asserts that it did not.
    void Pump(int ms) { testsupport::PumpUntil([] { return false; }, ms); }
    // Goes from the panel's mapped window to the native widget of its first child, which receives
    // the simulated input. The browser must be loaded, since a window without children has no
    // first child to ask.
    GtkWidget* View() {
        wxWindow* w = host->Window(Panels.MapArray.at(0));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    void ClickAt(double x, double y) {
        GtkWidget* view = View();
        testsupport::ClickWidget(view, x, y);
    }
    // Sends a press and a release straight to the view after giving it the focus. gtk_widget_event
    // does not take the event over, so each one is freed here.
    void Key(guint keyval) {
        GtkWidget* view = View();
        gtk_widget_grab_focus(view);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* e = testsupport::NewKeyEvent(type, gtk_widget_get_window(view), keyval);
            gtk_widget_event(view, e);
            gdk_event_free(e);
        }
    }
    // Counts the places in the request log where the text occurs, 0 when there are none. It
    // matches substrings, so "p5.html?unload" does not count a request for "p5.html?later".
    int Requests(const std::string& what) {
        std::string log = server.RequestLog();
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
    // The sink of the frame whose document has this title; null when none.
    cClassOIESink* SinkTitled(const std::string& title) {
        cSinkArrayClass& s = Panel(0);
        // The bound is the highest index, not a count, hence the <=. The first match wins, and the
        // pointer returned refers to a sink that belongs to the panel, so it must not be used once
        // the panel has dropped it.
        for (std::int16_t i = 0; i <= s.UboundSink_Array(); ++i)
            if (s.Sink(i).DocTitle() == title) return &s.Sink(i);
        return nullptr;
    }

    Pages server;
    // A plain pointer, since wx deletes the frame after Destroy. The host is owned here and is
    // reset in TearDown before the frame goes.
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<std::string> reports, notices;
};

// Loads four nested documents, checks that each has one sink with the right number and name, then
// navigates the innermost frame and checks that the same sink object follows it.
TEST_F(DocSinks, EveryFrameGetsANumberedSinkThatFollowsItsOwnNavigation) {
    ASSERT_TRUE(Load("/frames.html")) << Panel(0).NavComURL << " " << Get(id::LocationURL).asString() << " busy "
                                      << Get(id::Busy).asBool() << " finished "
                                      << Panel(0).BrowserWrapper->DocFinished;
    // Frames load on their own, so the sinks are waited for separately. A bound of 3 means indexes
    // 0 to 3, four sinks in all.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).UboundSink_Array() == 3; }, 10000))
        << "top, two frames and the nested frame; have " << Panel(0).UboundSink_Array() + 1;
    Panel(0).UpdateSinkArrayDirect();
    cSinkArrayClass& s = Panel(0);
    // Sets, because the order among the frames is not part of the check. A duplicate still shows:
    // with four sinks and four expected names, a frame counted twice leaves another name missing.
    std::set<std::string> names, titles;
    for (std::int16_t i = 0; i <= s.UboundSink_Array(); ++i) {
        cClassOIESink& k = s.Sink(i);
        EXPECT_EQ(k.WebNum, i);
        EXPECT_EQ(k.ElemNum, 0);
        EXPECT_TRUE(k.Loaded);
        names.insert(k.FrameName);
        titles.insert(k.DocTitle());
    }
    // The top page has no frame name, and its sink carries "FRAMESET", the tag name of its body,
    // in that place.
    EXPECT_EQ(names, (std::set<std::string>{"FRAMESET", "left", "inner", "right"}));
    EXPECT_EQ(titles, (std::set<std::string>{"Frames", "Left", "Page 1", "Page 2"}));
    cClassOIESink* right = SinkTitled("Page 2");
    ASSERT_TRUE(right);
    // rfind from position 0 can match only at the start, so this is a prefix test. A page's script
    // could not read a document of another origin, yet the sink has its address.
    EXPECT_EQ(right->DocURL().rfind("http://localhost:", 0), 0u) << "the frame of another origin has its sink";
    EXPECT_EQ(right->DocNameProp(), "p2.html");
    cClassOIESink* left = SinkTitled("Left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->ScriptCount(), 2);
    EXPECT_NE(left->ScriptOuterHTML(0).find("function go"), std::string::npos);
    EXPECT_EQ(left->DocBodyTagName(), "BODY");
    EXPECT_EQ(SinkTitled("Frames")->DocBodyTagName(), "FRAMESET");
    // The received bytes, not the parsed page written out again.
    EXPECT_EQ(left->DocElemOuterRAWHTML(), kLeftPage);

    // The nested frame moves on: its own sink binds the new document.
    cClassOIESink* inner = SinkTitled("Page 1");
    ASSERT_TRUE(inner);
    // Kept for comparing identity after the navigation; it is not called through later.
    IDispatch* before = inner->m_docHTML();
    ASSERT_TRUE(before);
    // The frame moves on by itself (as a click in it would).
    EXCEPINFO e;
    // Sets location on the frame's own window object, so the navigation does not pass through
    // NavigatePanel as the loads above do.
    HRESULT hr = com::PutProperty(inner->m_winHTML(), "location", Variant(server.Url("/p3.html")), {}, &e);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr << " " << e.description;
    // The inner pointer stays in use across the navigation, which holds because the panel rebinds
    // this sink to the new document and does not put another sink in its place.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return inner->DocNameProp() == "p3.html"; }, 10000))
        << inner->DocURL() << " " << inner->DocTitle() << " " << Requests("p3.html") << " " << inner->DocNameProp();
    EXPECT_EQ(inner->DocTitle(), "Page 3");
    EXPECT_NE(inner->m_docHTML(), before);
    EXPECT_EQ(inner->FrameName, "inner");
    EXPECT_EQ(Panel(0).UboundSink_Array(), 3) << "the frame keeps its one sink";
    EXPECT_EQ(inner->DocElemOuterHTML().find("<html>"), 0u);
}

// IsSinkNothing accepts values that were read beforehand, along with the document they came from.
// FrameName serves as the witness here: it shows whether the sink took the given values or read
// the page again.
TEST_F(DocSinks, ASinksCheckTakesAnswersReadForItsOwnDocumentOnly) {
    ASSERT_TRUE(Load("/frames.html"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).UboundSink_Array() == 3; }, 10000));
    Panel(0).UpdateSinkArrayDirect();
    cClassOIESink* left = SinkTitled("Left");
    cClassOIESink* top = SinkTitled("Frames");
    ASSERT_TRUE(left && top);
    ASSERT_EQ(left->FrameName, "left");
    const ComPtr<IDispatch> doc = left->DocGetObject(), other = top->DocGetObject();
    ASSERT_TRUE(doc && other);
    // One call reads all the names in kValidityNames at once. The answers come in a fixed order,
    // with the body's tag name at 0 and the frame's name at 2.
    std::vector<Variant> answers =
        latebound::CallNamed(doc.get(), webbrowser::kValuesName, {Variant(std::string(cClassOIESink::kValidityNames))})
            .items();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].asString(), "BODY");
    EXPECT_EQ(answers[2].asString(), "left");
    // Answers said to be of its document are taken as they are...
    answers[2] = Variant(std::string("as read"));
    EXPECT_FALSE(left->IsSinkNothing(doc.get(), answers));
    EXPECT_EQ(left->FrameName, "as read");
    // ...those of another document are not: the sink reads its own.
    EXPECT_FALSE(left->IsSinkNothing(other.get(), answers));
    EXPECT_EQ(left->FrameName, "left");
    // Where the body must answer, answers that say it does not make the
    // sink nothing.
    Settings.IEMajorVersion = 6;
    answers[0] = Variant::Null();
    EXPECT_TRUE(left->IsSinkNothing(doc.get(), answers));
    Settings.IEMajorVersion = 0;
    EXPECT_FALSE(left->IsSinkNothing(doc.get(), answers));
}

// Runs the same page twice, first with the handler removed and then with its address on the bypass
// list. The text in status[6] tells when the page has been dealt with: "ON***" after stripping,
// "ON+" for a bypassed page.
TEST_F(DocSinks, AnUnloadHandlerIsStrippedAndOpensNothingUnlessThePageIsBypassed) {
    Settings.StopOpenOnClose = true;
    ASSERT_TRUE(Load("/unload.html"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host->status[6] == "Stop PopUps: ON***"; }, 10000));
    ComPtr<IDispatch> doc = Panel(0).Sink(0).DocGetObject();
    // The result has one row per script, and each row has one cell per requested name. So
    // items()[1].items()[0] is the text of the second script.
    Variant rows = lb::CallNamed(doc.get(), webbrowser::kCollectName,
                                 {Variant(std::string("scripts")), Variant(std::string("text"))});
    ASSERT_EQ(rows.items().size(), 2u);
    EXPECT_EQ(rows.items()[0].items()[0].asString(), "") << "the called function's script is blanked";
    EXPECT_NE(rows.items()[1].items()[0].asString().find("doPopLater"), std::string::npos)
        << "a script with a longer name survives";
    // A removed handler may read back as null, as empty or as an empty string, and all three count
    // as removed.
    Variant handler = lb::GetNamed(lb::GetNamed(doc.get(), "body").asDispatch().get(), "onunload");
    EXPECT_TRUE(handler.isNull() || handler.isEmpty() || handler.asString().empty());
    // Leaving the page is what fires its unload event. The half second after it gives a window
    // time to open, and the checks then look for both a second panel and a request at the server.
    ASSERT_TRUE(Load("/p1.html"));
    Pump(500);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_EQ(Requests("p5.html?unload"), 0);

    // A bypassed page keeps its handler.
    Settings.PopUpBypassURLs = {"127.0.0.1"};
    // Cleared so that the wait below can be met only by text written for this load.
    host->status[6] = "";
    ASSERT_TRUE(Load("/unload.html"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host->status[6] == "Stop PopUps: ON+"; }, 10000));
    doc = Panel(0).Sink(0).DocGetObject();
    handler = lb::GetNamed(lb::GetNamed(doc.get(), "body").asDispatch().get(), "onunload");
    EXPECT_NE(handler.asString().find("doPop()"), std::string::npos);
}

// Follows one page through three cases: a click while auto-loading, a click that is let through,
// and a key press.
TEST_F(DocSinks, ClicksAndKeysOpenTheUserClickWindowAndAreCancelledWhileBrowsingIsOff) {
    ASSERT_TRUE(Load("/click.html"));
    // A finished load does not by itself mean that the sink has bound the document, so that is
    // waited for as well.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).Sink(0).m_docHTML() != nullptr; }, 5000))
        << "sinks " << Panel(0).UboundSink_Array() + 1 << " bound " << !Panel(0).Sink(0).Is_pDispNothing();
    cClassOIESink& s = Panel(0).Sink(0);

    // Auto-loading: the click is announced and goes nowhere.
    Panel(0).AutoLoading = true;
    // The page holds clicks according to what it was last told, so this must follow a change of
    // AutoLoading. The short pump after it lets the new state arrive before the click does.
    s.UpdateClickHold();
    Pump(200);
    ClickAt(50, 50);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !notices.empty(); }, 5000));
    EXPECT_EQ(notices[0],
              "This Web Panel is AutoLoading and browsing is disabled.  Please stop AutoLoading this Web Panel before "
              "trying to browse.");
    // Leaves time for a link that was followed by mistake to reach the held server. An empty Take
    // means no request came.
    Pump(700);
    EXPECT_EQ(server.held.Take(), "");
    EXPECT_EQ(Get(id::LocationURL).asString(), server.Url("/click.html"));

    // Let through: the link opens the user-click window and runs once.
    Panel(0).AutoLoading = false;
    // Cleared first, so that a true value later must come from this click.
    Panel(0).UserClicked = false;
    s.UpdateClickHold();
    Pump(200);
    notices.clear();
    ClickAt(50, 50);
    // The followed page is held, so its arrival cannot close the window
    // before it is read.
    std::string request;
    // Take hands a request over once, so it is stored while it is being tested. Anything a later
    // Take returns would be a second request, which is how a link that ran twice would be noticed.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !(request = server.held.Take()).empty(); }, 10000));
    EXPECT_NE(request.find("/p2.html?clicked"), std::string::npos) << request;
    EXPECT_TRUE(Panel(0).UserClicked);
    EXPECT_TRUE(Panel(0).Navigating) << "a link's mouse-up keeps the window open while it navigates";
    Pump(500);
    EXPECT_EQ(server.held.Take(), "") << "the link ran twice";
    EXPECT_TRUE(notices.empty());
    server.held.Answer("<html><head><title>Followed</title></head><body>followed</body></html>");

    // A key in the page names its document and opens the window.
    ASSERT_TRUE(Load("/click.html"));
    ClickAt(20, 160);  // into the text field, so the keys go to the page
    Pump(400);
    // Reset after the click into the field, so that the key alone can set it.
    Panel(0).UserClicked = false;
    // The page has a single sink, number 0, so 7 is no real number here. Finding 0 afterwards
    // shows that the key's handling wrote it.
    Panel(0).FrameUserClicked = 7;
    Key(GDK_KEY_a);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).UserClicked; }, 5000));
    EXPECT_EQ(Panel(0).FrameUserClicked, 0);
}

// Lets the same script error happen under both settings: first it is stored and the toolbar button
// enabled without a dialog, then it goes to the panel report.
TEST_F(DocSinks, AScriptErrorIsKeptForTheErrorButtonOrReported) {
    Settings.DisableScriptDebugErrorMsg = true;
    // A global that SetUp does not reset, so text from an earlier test could end the wait below at
    // once.
    LastErrorMessage.clear();
    ASSERT_TRUE(Load("/error.html"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !LastErrorMessage.empty(); }, 5000));
    EXPECT_EQ(LastErrorMessage.rfind("HTML (Script) Error\r\n\r\n", 0), 0u) << LastErrorMessage;
    EXPECT_NE(LastErrorMessage.find("noSuchFunction"), std::string::npos);
    // Checks the layout up to the line number but leaves the number itself open.
    EXPECT_NE(LastErrorMessage.find("\r\n\r\nURL:" + server.Url("/error.html") + "\r\nLine: "), std::string::npos)
        << LastErrorMessage;
    EXPECT_TRUE(host->enabled["Toolbar2:ERROR"]);
    EXPECT_EQ(host->status[1], "Script Error, click the Information Icon in the ToolBar for More Info.");
    EXPECT_TRUE(reports.empty()) << "no dialog";

    Settings.DisableScriptDebugErrorMsg = false;
    // The query makes the address differ from the page already shown, so Load cannot take the old
    // page for the new one.
    ASSERT_TRUE(Load("/error.html?again"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !reports.empty(); }, 5000));
    EXPECT_EQ(reports[0].rfind("HTML (Script) Error\r\n\r\n", 0), 0u);
    // This error was expected. Left in the list, it would fail the test in TearDown.
    reports.clear();
}

// Opens three property sheets modally. Each opening call returns once its window is closed, so a
// timer running inside the modal loop reads the window and presses OK.
TEST_F(DocSinks, ThePropertiesWindowShowsARealLinkAndFormField) {
    ASSERT_TRUE(Load("/click.html"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).Sink(0).m_docHTML() != nullptr; }, 5000))
        << "sinks " << Panel(0).UboundSink_Array() + 1 << " bound " << !Panel(0).Sink(0).Is_pDispNothing();
    cClassOIESink& s = Panel(0).Sink(0);
    ComPtr<IDispatch> doc = s.DocGetObject();
    // Holds copies of the texts, because the window is gone by the time the opening call returns.
    // It is reset before each further window, so nothing read from the one before can satisfy a
    // check, and page stays -1 if no window was read.
    struct Seen {
        std::string title, name, kind, protocol, host, address, html, firstCaption, addressCaption;
        int page = -1;
        bool nameCaption = false;
    } seen;
    // Looks at the window once it is shown modally, then closes it.
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            frmProp* f = frmProp::Current();
            // The timer can fire before the window exists or before it is modal. It then just
            // returns and tries again 50 ms later.
            if (!f || !f->IsModal()) return;
            // Stopped before the window is closed, so each window is read once and the timer is
            // idle until look starts it again.
            poll.Stop();
            seen.title = f->lblTitle->GetLabel().utf8_string();
            seen.name = f->tbName->GetValue().utf8_string();
            seen.kind = f->values[0]->GetLabel().utf8_string();
            // The fields are named after the link's sheet. Other sheets put other values in the
            // same rows: for the form field this row holds the default value and the next one the
            // type.
            seen.protocol = f->values[1]->GetLabel().utf8_string();
            seen.host = f->values[2]->GetLabel().utf8_string();
            seen.address = f->tbValue->GetValue().utf8_string();
            seen.html = f->tbHTML->GetValue().utf8_string();
            seen.firstCaption = f->captions[0]->GetLabel().utf8_string();
            seen.addressCaption = f->tbLabel3->GetValue().utf8_string();
            seen.page = f->SelectedPage();
            seen.nameCaption = f->NameCaptionShown();
            f->TabStrip1->SetSelection(2);  // shown last; the next window opens on General again
            f->ClickOK();
    });
    auto look = [&] { poll.Start(50); };
    // Names the element the sheet is to describe, set by hand here in place of a click on it.
    Panels.ContextElement = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string("lnk"))}).asDispatch();
    ASSERT_TRUE(Panels.ContextElement);
    // Must come before the opening call, which does not return until the timer has closed the
    // window.
    look();
    s.LinkPropertiesURL();
    EXPECT_EQ(seen.title, "HyperLink Properties");
    EXPECT_EQ(seen.name, "there");
    EXPECT_EQ(seen.kind, "HTMLAnchorElement");
    EXPECT_EQ(seen.protocol, "HyperText Transfer Protocol");
    EXPECT_EQ(seen.host, "127.0.0.1");
    EXPECT_EQ(seen.address, server.held.Url("/p2.html?clicked"));
    // The page was served with single quotes, so the double quotes show that this text is written
    // out from the parsed element.
    EXPECT_EQ(seen.html.find("<a id=\"lnk\""), 0u);
    EXPECT_EQ(seen.addressCaption, "Address:\n(URL)");
    EXPECT_EQ(seen.page, 0);
    EXPECT_TRUE(seen.nameCaption);
    EXPECT_FALSE(frmProp::Current()) << "OK unloads the window";

    Panels.ContextElement = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string("q"))}).asDispatch();
    seen = Seen{};
    look();
    s.CtrlProperties();
    EXPECT_EQ(seen.title, "Control Properties");
    EXPECT_EQ(seen.name, "q");
    EXPECT_EQ(seen.kind, "HTMLInputElement");
    EXPECT_EQ(seen.protocol, "dv") << "default value";
    EXPECT_EQ(seen.host, "text") << "type";
    EXPECT_EQ(seen.address, "");
    EXPECT_EQ(seen.addressCaption, "");
    EXPECT_EQ(seen.page, 0);

    // The page's own sheet: no name caption, the title in its place.
    seen = Seen{};
    look();
    // ContextElement still points to the text field here, yet the sheet shows the page's title and
    // address: it describes the document, not the element.
    s.FrameProperties();
    EXPECT_EQ(seen.title, "Properties");
    EXPECT_EQ(seen.name, "Click");
    EXPECT_FALSE(seen.nameCaption);
    EXPECT_EQ(seen.kind, "HyperText Transfer Protocol");
    EXPECT_NE(seen.protocol, "");
    EXPECT_EQ(seen.address, server.Url("/click.html"));
}

}  // namespace
}  // namespace tabrelle
