// The browser object model against real pages served on 127.0.0.1.
#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>


#include "platform/testsupport/testsupport.h"
#include "platform/registry/winreg.h"
#include "platform/shell/specialfolders.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"
#include "platform/wininet/urlfuncs.h"
#include "platform/winui/keystate.h"
#include "platform/winui/pump.h"
#include "platform/winui/prompter.h"
#include "platform/webkit/engine.h"
#include "platform/webkit/pagevalue_testing.h"

#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

namespace {

using webbrowser::testing::PageValue;

using webbrowser::WebBrowser;

// The fixtures served on 127.0.0.1.
class PageServer : public webbrowser::PageServer {
public:
    // Reads every fixture page from the source tree and registers it under its bare file name, so
    // a.html is fetched as Url("/a.html"). Tests can register further pages on the same server
    // later with Add, as the title and self-printing tests do.
    PageServer() {
        auto src = testsupport::SourceDir() / "platform/webkit/testdata";
        // The test data folder is not scanned: a new fixture is served once its name has joined
        // this list.
        for (const char* f : {"a.html", "b.html", "pixel.gif", "frames.html", "click.html", "unload.html", "popup.html",
                              "leave.html", "twins.html", "frameset.html"})
            Add(f, testsupport::ReadFile(src / f));
    }
};

// Lets events run until done() or the time limit.
bool RunUntil(const std::function<bool()>& done, int ms = 20000) { return testsupport::PumpUntil(done, ms); }

// Records browser events; answers BeforeNavigate2 and NewWindow2 as told.
class Recorder : public com::DispatchObject {
public:
    // One recorded callback. An event kind fills the fields it has arguments for, and the rest
    // keep their defaults, so reason stays -1 for everything but PageProcessEnded and disp stays
    // null for events such as TitleChange.
    struct Event {
        DISPID id = 0;
        // A plain pointer that holds no reference. Tests compare it by address to tell the top
        // browser from a frame's, and some call through it, so the browser it came from must still
        // be open then.
        IDispatch* disp = nullptr;
        std::string text;
        bool shift = false, ctrl = false, left = false;  // key state the host read meanwhile
        bool gesture = false;                             // NewWindow2's user-gesture flag
        std::int32_t reason = -1;                         // PageProcessEnded's reason
        std::vector<std::uint8_t> post;                   // BeforeNavigate2's post data
    };
    // The log in order of recording. An event is appended after its case in Invoke has run, so
    // whatever is raised while duringNewWindow runs lands ahead of that NewWindow2. Tests clear
    // the log to look at a single step.
    std::vector<Event> events;
    // Is given the address from BeforeNavigate2; returning true cancels that navigation. The
    // default lets everything through.
    std::function<bool(const std::string&)> cancelNavigation = [](const std::string&) { return false; };
    // True refuses the window a NewWindow2 asks for; false makes a browser for it and hands that
    // back.
    bool cancelNewWindow = false;
    // Runs inside NewWindow2, which the engine raises from its own signal.
    std::function<void()> duringNewWindow;
    // Keeps the browser made for the latest NewWindow2 alive once the event is over. A later
    // window that is let through replaces it, and the test that opened one closes it itself.
    ComPtr<WebBrowser> opened;
    // The highest progress reported so far and the range that came with the latest report.
    // Clearing the event log does not reset them; -1 means no progress event has raised the value
    // yet.
    std::int32_t maxProgress = -1, progressMax = 0;

    Recorder() : com::DispatchObject(webbrowser::DIID_DWebBrowserEvents2) {}
    // Plays the host's part for each event: it samples the keys, picks arguments by position,
    // writes its answer into the by-reference ones, logs the event and then calls after. In
    // BeforeNavigate2, for example, argument 0 is the browser object, 1 the address, 4 the posted
    // data and 6 the cancel flag.
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        Event e;
        e.id = id;
        e.disp = nullptr;
        // Sampled before anything else runs, because the engine side reports a click's own keys
        // just for the time of an event. A key that is down sets the top bit of the result, which
        // makes it negative.
        e.shift = winui::GetAsyncKeyState(winui::VK_SHIFT) < 0;
        e.ctrl = winui::GetAsyncKeyState(winui::VK_CONTROL) < 0;
        e.left = winui::GetAsyncKeyState(winui::VK_LBUTTON) < 0;
        switch (id) {
            case webbrowser::evt::BeforeNavigate2:
                e.disp = args[0].asDispatch().get();
                e.text = args[1].asString();
                // The data comes by reference, hence deref. A navigation without a body has some
                // other type here and leaves post empty, which the test of posted fields relies
                // on.
                if (args[4].deref().vt() == (VT_ARRAY | VT_UI1)) e.post = args[4].bytes();
                // The flag is written only to cancel; otherwise the caller's own value stays as it
                // was.
                if (cancelNavigation(e.text)) args[6].set(Variant(true));
                break;
            case webbrowser::evt::PageProcessEnded:
                e.disp = args[0].asDispatch().get();
                e.reason = args[1].asI4();
                e.text = args[2].asString();
                break;
            case webbrowser::evt::NavigateComplete2:
            case webbrowser::evt::DocumentComplete:
                e.disp = args[0].asDispatch().get();
                e.text = args[1].asString();
                break;
            case webbrowser::evt::TitleChange: e.text = args[0].asString(); break;
            case webbrowser::evt::ProgressChange:
                // The peak is kept rather than the last value, so a later, smaller report does not
                // hide that the load reached its full range.
                if (args[0].asI4() > maxProgress) maxProgress = args[0].asI4();
                progressMax = args[1].asI4();
                break;
            case webbrowser::evt::NewWindow2:
                // The address and the gesture flag follow the two basic arguments. The size checks
                // let a shorter call through with an empty address and no gesture instead of
                // reading past the end.
                e.text = args.size() > 2 ? args[2].asString() : "";
                e.gesture = args.size() > 3 && args[3].asBool();
                // Runs before any answer is given, so the hook sees the engine in the middle of
                // its signal with the decision still open.
                if (duringNewWindow) duringNewWindow();
                if (cancelNewWindow) {
                    args[1].set(Variant(true));
                } else {
                    // The host makes its browser while the event runs.
                    opened = WebBrowser::Create();
                    // The browser handed back here is the one the popup's page loads into, which
                    // the window.open test sees from the address of opened.
                    args[0].set(Variant(static_cast<IDispatch*>(opened.get())));
                }
                break;
        }
        // Logged before after is called, so a hook that looks at events already finds the current
        // one there. The hook is given the local copy, which stays valid even if events grows or
        // is cleared meanwhile.
        events.push_back(e);
        if (after) after(e);
        return S_OK;
    }
    // Runs after each event is recorded, inside the event.
    std::function<void(const Event&)> after;
    // Returns copies in order of arrival, so the result stays usable when the log is cleared or
    // grows afterwards.
    std::vector<Event> Of(DISPID id) const {
        std::vector<Event> r;
        for (auto& e : events)
            if (e.id == id) r.push_back(e);
        return r;
    }
    // The event log, for failure messages.
    std::string Log(IDispatch* top) const {
        // Gives one line per event: its id, then "top" or "frame" when it named a browser object,
        // then its text. An event without an object, such as TitleChange, has just the id and the
        // text.
        std::string out;
        for (auto& e : events)
            out += std::to_string(e.id) + (e.disp == top ? " top " : e.disp ? " frame " : " ") + e.text + "\n";
        return out;
    }
    // Counts instead of answering yes or no, so that Load can tell the completion it caused from
    // those of earlier loads still in the log.
    std::size_t TopCompletes(IDispatch* top) const {
        std::size_t n = 0;
        for (auto& e : events)
            if (e.id == webbrowser::evt::DocumentComplete && e.disp == top) ++n;
        return n;
    }
    // True from the first top completion on, so it suits a fresh recorder or a log cleared just
    // before the navigation. With older entries in the log it would answer at once.
    bool HasTopComplete(IDispatch* top) const {
        for (auto& e : events)
            if (e.id == webbrowser::evt::DocumentComplete && e.disp == top) return true;
        return false;
    }
};

// Gives each test its own server, frame, browser and recorder. The recorder is connected before
// the first navigation, so the log starts with the very first event, and tests steer it through
// its public fields.
class BrowserTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: no window can be made before the wx application exists.
    static void SetUpTestSuite() {
        testsupport::EnsureWxApp();
        wxInitAllImageHandlers();
    }
    // The order matters: the frame is the browser's parent and must exist first, and the recorder
    // is advised last but before any page is loaded. The browser's 600 by 400 size is what the
    // extent test reads back, and the points clicked or sampled at up to (300, 300) lie inside it.
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 480));
        frame_->Show();
        browser_ = WebBrowser::Create();
        browser_->CreateWindow(frame_, 0, 0, 600, 400);
        recorder_ = com::MakeObject<Recorder>();
        ASSERT_EQ(com::Advise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, recorder_.get(), &cookie_), S_OK);
    }
    // The browser is closed and let go before the frame it sits in is destroyed. The frame is then
    // waited for, so that no window of this test is left when the next one starts.
    void TearDown() override {
        browser_->Close();
        browser_ = nullptr;
        // The lambda below captures this copy by value. It compares the pointer with the list of
        // windows due for destruction and never follows it, since the frame may be gone by then.
        wxFrame* frame = frame_;
        frame->Destroy();
        // A frame goes at the next idle turn.
        RunUntil([frame] { return !wxTheApp->IsScheduledForDestruction(frame); });
    }
    // Navigates and waits for this navigation's own top DocumentComplete.
    void Load(const std::string& url) {
        IDispatch* top = browser_.get();
        // Taken before navigating. With one completion already in the log, the wait ends when the
        // count reaches two; testing for any completion would succeed on the old one before the
        // new page had even started.
        std::size_t before = recorder_->TopCompletes(top);
        // A failing ASSERT leaves Load, not the test that called it: the failure is recorded and
        // the test goes on.
        ASSERT_EQ(browser_->Navigate2(Variant(url)), S_OK);
        ASSERT_TRUE(RunUntil([&] { return recorder_->TopCompletes(top) > before; })) << "page did not complete";
    }
    // The document as this side answers it while the page's process is
    // stopped: what it knows already, else none once waitMs have passed.
    ComPtr<IDispatch> DocumentWhileThePageIsStopped(int waitMs = 10000) {
        const std::int64_t pid = browser_->PageProcessId();
        // A pid of 0 or below must not reach kill, which would take it as a process group, or
        // every process it may signal, rather than one process.
        if (pid <= 0) {
            ADD_FAILURE() << "no page process";
            return nullptr;
        }
        // Shortened before the process is stopped. If Document does ask the page, no answer can
        // come and the call ends after waitMs; if the document is known on this side, the time
        // does not matter.
        WebBrowser::SetRequestTimeout(waitMs);
        kill(static_cast<pid_t>(pid), SIGSTOP);
        ComPtr<IDispatch> doc = browser_->Document();
        // Nothing returns between the stop and this line, so the page's process is set going again
        // whatever Document answered. The usual limit of 10000 ms is put back after it.
        kill(static_cast<pid_t>(pid), SIGCONT);
        WebBrowser::SetRequestTimeout(10000);
        return doc;
    }
    // Reads one property by name. A failure is recorded with EXPECT and an empty Variant is
    // returned, so the caller goes on; tests that expect a read to fail call com::GetProperty
    // themselves.
    static Variant Get(IDispatch* obj, const std::string& name) {
        Variant v;
        EXPECT_EQ(com::GetProperty(obj, name, &v), S_OK) << name;
        return v;
    }

    // Declared first and so destroyed last, after the browser and the recorder that depend on its
    // pages.
    PageServer server_;
    wxFrame* frame_ = nullptr;
    ComPtr<WebBrowser> browser_;
    ComPtr<Recorder> recorder_;
    DWORD cookie_ = 0;
};

// Loads a page with two frames and checks that each of the three documents has one
// BeforeNavigate2, one NavigateComplete2 and one DocumentComplete, and that a frame shows the same
// browser object in all three.
TEST_F(BrowserTest, FramesAnnounceThemselvesInOrderWithStableObjects) {
    Load(server_.Url("/frames.html"));
    IDispatch* top = browser_.get();
    // A reference to the live log, while the three lists below are copies taken at this point.
    const auto& ev = recorder_->events;
    auto before = recorder_->Of(webbrowser::evt::BeforeNavigate2);
    auto nav = recorder_->Of(webbrowser::evt::NavigateComplete2);
    auto done = recorder_->Of(webbrowser::evt::DocumentComplete);
    // Top and the two frames each navigate, commit and complete.
    ASSERT_EQ(before.size(), 3u) << recorder_->Log(top);
    ASSERT_EQ(nav.size(), 3u);
    ASSERT_EQ(done.size(), 3u) << recorder_->Log(top);
    EXPECT_EQ(before[0].disp, top);
    EXPECT_EQ(nav[0].disp, top);
    const std::string cross = "http://localhost:" + std::to_string(server_.port()) + "/b.html";
    for (const std::string& url : std::vector<std::string>{server_.Url("/a.html"), cross}) {
        // Each pointer is looked up by address in its own event list. One that is not found stays
        // null, so a frame missing from an event fails the comparisons instead of being passed
        // over.
        IDispatch *b = nullptr, *n = nullptr, *d = nullptr;
        for (auto& e : before)
            if (e.text == url) b = e.disp;
        for (auto& e : nav)
            if (e.text == url) n = e.disp;
        for (auto& e : done)
            if (e.text == url) d = e.disp;
        ASSERT_NE(b, nullptr) << url;
        EXPECT_NE(b, top) << "a frame has its own browser object";
        EXPECT_EQ(b, n) << url;
        EXPECT_EQ(b, d) << url;
    }
    // The frames complete before the top document does.
    EXPECT_EQ(done.back().disp, top);
    // Nothing may follow the top's completion: a host takes it as the end of the whole load.
    EXPECT_EQ(ev.back().id, webbrowser::evt::DocumentComplete);
    // The peak equals the range, so the load was reported as full at some point, whatever the last
    // report said.
    EXPECT_EQ(recorder_->maxProgress, recorder_->progressMax);
    bool titled = false;
    // Other titles may be announced on the way, so one matching event anywhere in the log is
    // enough.
    for (auto& e : recorder_->Of(webbrowser::evt::TitleChange)) titled = titled || e.text == "Framed page";
    EXPECT_TRUE(titled);
    EXPECT_EQ(browser_->LocationURL(), server_.Url("/frames.html"));
    EXPECT_EQ(browser_->LocationName(), "Framed page");
    EXPECT_EQ(browser_->ReadyState(), webbrowser::kComplete);
}

// Refuses one navigation from inside its BeforeNavigate2 and checks both sides: no commit is
// reported for it, and the server was never asked for the page.
TEST_F(BrowserTest, CancelInBeforeNavigateStopsTheLoad) {
    Load(server_.Url("/a.html"));
    recorder_->events.clear();
    recorder_->cancelNavigation = [](const std::string& url) { return url.find("b.html") != std::string::npos; };
    // Navigate2 still answers S_OK, as the refusal comes later, in the event.
    ASSERT_EQ(browser_->Navigate2(Variant(server_.Url("/b.html"))), S_OK);
    ASSERT_TRUE(RunUntil([&] { return !recorder_->Of(webbrowser::evt::BeforeNavigate2).empty(); }));
    // The view settles with a later page; the cancelled one was never asked for.
    Load(server_.Url("/a.html?later"));
    // The log was cleared after the first load, so the one address that may appear as committed is
    // that of the later page.
    for (auto& e : recorder_->Of(webbrowser::evt::NavigateComplete2)) EXPECT_EQ(e.text, server_.Url("/a.html?later"));
    // The event log alone could hide a request whose answer was thrown away; the server's own log
    // shows that none was sent.
    EXPECT_EQ(server_.RequestLog().find("/b.html"), std::string::npos) << server_.RequestLog();
}

TEST_F(BrowserTest, ExtraHeadersWithLineBreaksAreRefused) {
    // Line breaks separate headers in HTTP, so this single string would amount to two, X-A and
    // Host. The call has to fail outright with E_INVALIDARG.
    EXPECT_EQ(browser_->Navigate2(Variant(server_.Url("/a.html")), {}, {}, {}, Variant("X-A: 1\nHost: x\r\n")),
              E_INVALIDARG);
}

// Walks the object model as a host would: document, collections, elements and commands of the top
// page first, then the same reads in a frame of another origin, where the answers must come from
// the frame's document and not from the top's.
TEST_F(BrowserTest, DocumentsOfTopAndCrossOriginFrameAnswerReads) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(Get(doc.get(), "title").asString(), "Framed page");
    Variant links = Get(doc.get(), "links");
    ASSERT_TRUE(links.isObject());
    EXPECT_EQ(Get(links.asDispatch().get(), "length").asI4(), 2);
    Variant second;
    // Collection indexes start at 0, so item 1 is the second of the two links.
    ASSERT_EQ(com::CallMethod(links.asDispatch().get(), "item", {Variant(std::int32_t{1})}, &second), S_OK);
    EXPECT_EQ(Get(second.asDispatch().get(), "href").asString(), server_.Url("/b.html?x=1"));
    EXPECT_EQ(Get(second.asDispatch().get(), "innerText").asString(), "Second");
    // nameProp is the file name without the query: b.html?x=1 gives b.html.
    EXPECT_EQ(Get(second.asDispatch().get(), "nameProp").asString(), "b.html");
    EXPECT_EQ(Get(second.asDispatch().get(), "protocolLong").asString(), "HyperText Transfer Protocol");
    // Same element, same object.
    Variant again;
    com::CallMethod(links.asDispatch().get(), "item", {Variant(std::int32_t{1})}, &again);
    EXPECT_EQ(again.asDispatch().get(), second.asDispatch().get());

    Variant images = Get(doc.get(), "images");
    Variant img;
    ASSERT_EQ(com::CallMethod(images.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &img), S_OK);
    // fileSize is answered as text, so it is compared with "43" and not with a number.
    EXPECT_EQ(Get(img.asDispatch().get(), "fileSize").asString(), "43");
    Variant scripts = Get(doc.get(), "scripts");
    Variant script;
    com::CallMethod(scripts.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &script);
    EXPECT_EQ(Get(script.asDispatch().get(), "outerHTML").asString(), "<script id=\"s1\">var answer = 42;</script>");
    Variant body = Get(doc.get(), "body");
    EXPECT_EQ(Get(body.asDispatch().get(), "tagName").asString(), "BODY");
    EXPECT_GT(Get(body.asDispatch().get(), "outerText").asString().size(), 5u);
    Variant none;
    // A single read of an unknown name fails with its own error code. The batched reads tested
    // further down differ: there an unknown member comes back as null and the rest of the row is
    // still answered.
    EXPECT_EQ(com::GetProperty(doc.get(), "noSuchMember", &none), DISP_E_MEMBERNOTFOUND);

    // The document's commands: print runs; the properties dialog the engine
    // lacks is known but never enabled, so callers announce it instead of
    // failing; save target waits for a context menu opened on a link.
    ComPtr<IDispatch> target;
    ASSERT_EQ(doc->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void()), S_OK);
    // The flags add up from 1 for a known command and 2 for one that can run now. Printing gives
    // 3, the two commands known but not available give 1, and the unknown id 9999 gives 0.
    for (auto [cmd, flags] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {webbrowser::IDM_PRINT, 3}, {webbrowser::IDM_PROPERTIES, 1}, {webbrowser::IDM_SAVETARGET, 1}, {9999, 0}}) {
        Variant status;
        ASSERT_EQ(com::CallMethod(target.get(), "QueryStatus", {Variant(cmd)}, &status), S_OK);
        EXPECT_EQ(status.asI4(), flags) << cmd;
    }
    EXPECT_EQ(browser_->QueryStatusWB(webbrowser::OLECMDID_SAVEAS), webbrowser::OLECMDF_SUPPORTED | webbrowser::OLECMDF_ENABLED);
    EXPECT_EQ(browser_->QueryStatusWB(webbrowser::OLECMDID_PRINT), webbrowser::OLECMDF_SUPPORTED | webbrowser::OLECMDF_ENABLED);

    // The cross-origin frame's own document, through its browser object.
    const std::string cross = "http://localhost:" + std::to_string(server_.port()) + "/b.html";
    IDispatch* frameObj = nullptr;
    // The frame's browser object is taken from its own DocumentComplete, found by address, as a
    // host would come by it.
    for (auto& e : recorder_->Of(webbrowser::evt::DocumentComplete))
        if (e.text == cross) frameObj = e.disp;
    ASSERT_NE(frameObj, nullptr);
    Variant fdoc = Get(frameObj, "Document");
    ASSERT_TRUE(fdoc.isObject());
    EXPECT_EQ(Get(fdoc.asDispatch().get(), "title").asString(), "B");
    EXPECT_EQ(Get(fdoc.asDispatch().get(), "domain").asString(), "localhost");
    const std::string crossOrigin = "http://localhost:" + std::to_string(server_.port());
    Variant flinks = Get(fdoc.asDispatch().get(), "links");
    EXPECT_EQ(Get(flinks.asDispatch().get(), "length").asI4(), 1);
    Variant flink;
    ASSERT_EQ(com::CallMethod(flinks.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &flink), S_OK);
    EXPECT_EQ(Get(flink.asDispatch().get(), "innerText").asString(), "Cross link");
    EXPECT_EQ(Get(flink.asDispatch().get(), "href").asString(), crossOrigin + "/a.html");
    // The frame's own image, with the size its response carried.
    Variant fimages = Get(fdoc.asDispatch().get(), "images");
    EXPECT_EQ(Get(fimages.asDispatch().get(), "length").asI4(), 1);
    Variant fimg;
    ASSERT_EQ(com::CallMethod(fimages.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &fimg), S_OK);
    EXPECT_EQ(Get(fimg.asDispatch().get(), "src").asString(), crossOrigin + "/pixel.gif");
    EXPECT_EQ(Get(fimg.asDispatch().get(), "fileSize").asString(), "43");
    Variant fscripts = Get(fdoc.asDispatch().get(), "scripts");
    EXPECT_EQ(Get(fscripts.asDispatch().get(), "length").asI4(), 1);
    Variant fscript;
    ASSERT_EQ(com::CallMethod(fscripts.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &fscript), S_OK);
    EXPECT_EQ(Get(fscript.asDispatch().get(), "outerHTML").asString(), "<script>var b = 1;</script>");
    Variant fbody = Get(fdoc.asDispatch().get(), "body");
    ASSERT_TRUE(fbody.isObject());
    // Compared in full, where the top's body was checked just for its length: text of the wrong
    // document would not match.
    const std::string ftext = Get(fbody.asDispatch().get(), "outerText").asString();
    EXPECT_EQ(ftext, "frame b Cross link") << "the frame's body, not the top's";
}

// A page-object sink whose onclick answers as told.
class ClickSink : public com::DispatchObject {
public:
    // The sink's answer to a click: false asks for it to be cancelled, true lets it run. It can be
    // changed between clicks.
    bool allow = false;
    int clicks = 0;
    explicit ClickSink(const IID& iid = webbrowser::DIID_HTMLElementEvents) : com::DispatchObject(iid) {}
    // Counts clicks and answers them with allow; other page events are accepted and ignored. The
    // result pointer may be null when the caller wants no answer, so it is checked before the
    // write.
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant* result, EXCEPINFO*) override {
        if (id == webbrowser::htmlevt::onclick) {
            ++clicks;
            if (result) *result = Variant(allow);
        }
        return S_OK;
    }
};

// A click sink on a document that lets every click through; null when it
// could not be advised.
ComPtr<ClickSink> AllowingDocumentClickSink(IDispatch* doc) {
    // The sink is set to allow before it is advised, so no click can meet the default refusal. The
    // cookie is not kept, so the sink stays connected for as long as the document does.
    auto sink = com::MakeObject<ClickSink>(webbrowser::DIID_HTMLDocumentEvents);
    sink->allow = true;
    DWORD cookie = 0;
    if (com::Advise(doc, webbrowser::DIID_HTMLDocumentEvents, sink.get(), &cookie) != S_OK) return nullptr;
    return sink;
}

void RunPageScript(WebBrowser* b, const char* script) {
    // Sends the script and returns at once. With no callback given, neither a result nor a script
    // error comes back, so callers pump events until the effect shows. The -1 says that the text
    // ends at its zero byte.
    webkit_web_view_evaluate_javascript(b->View(), script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}


// A click of the left button at a point of the view, with the modifiers of state.
void ClickAt(WebBrowser* b, double x, double y, guint state) {
    // The click goes in through the GTK widget, so it reaches the engine as input with a button
    // and modifiers. That sets it apart from a click dispatched by page script, which the tests
    // use where no user gesture is wanted.
    GtkWidget* view = GTK_WIDGET(b->View());
    testsupport::ClickWidget(view, x, y, 1, state);
}

// The event bubbles and can be cancelled, like a real click, so handlers higher up hear it and a
// refusal can stop the link. Its Shift flag lets the test see whether a replay keeps the
// modifiers.
const char* kShiftClickOnLink =
    "document.getElementById('l').dispatchEvent(new MouseEvent('click', "
    "{bubbles: true, cancelable: true, shiftKey: true}))";

// Clicks the same link twice with the sink holding clicks. The first time the sink refuses and
// nothing may be followed; the second time it allows, and the held click is replayed with its
// default action but without being reported or handled twice.
TEST_F(BrowserTest, LinkClickIsDeliveredCancelledAndReplayed) {
    Load(server_.Url("/click.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    Variant link;
    ASSERT_EQ(com::CallMethod(doc.get(), "getElementById", {Variant("l")}, &link), S_OK);
    // Starts out refusing, since allow is false by default.
    auto sink = com::MakeObject<ClickSink>();
    DWORD cookie = 0;
    ASSERT_EQ(com::Advise(link.asDispatch().get(), webbrowser::DIID_HTMLElementEvents, sink.get(), &cookie), S_OK);
    // The host's flags say its sink may cancel: clicks wait for its answer.
    ASSERT_EQ(webbrowser::HoldClicks(link.asDispatch().get(), true), S_OK);
    Variant holding;
    ASSERT_EQ(com::GetProperty(link.asDispatch().get(), webbrowser::kHoldClicksName, &holding), S_OK);
    EXPECT_TRUE(holding.asBool());

    recorder_->events.clear();
    RunPageScript(browser_.get(), kShiftClickOnLink);
    ASSERT_TRUE(RunUntil([&] { return sink->clicks == 1; }));
    // A round trip to the page: a navigation the click started would have
    // reached this side before the answer, and is decided by the time the
    // deferred work has run.
    Get(doc.get(), "title");
    // Runs the work the event handling put off, so that a navigation the click had started would
    // be in the log by the next check.
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(recorder_->Of(webbrowser::evt::BeforeNavigate2).empty()) << "a cancelled click follows no link";
    // The page counts its clicks in session storage. A count of 1 shows that the page's own
    // handler did run: the hold stops the default action, not the page's script.
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.clicks"), "1");

    sink->allow = true;
    RunPageScript(browser_.get(), kShiftClickOnLink);
    ASSERT_TRUE(RunUntil([&] { return sink->clicks == 2; }));
    // The sink is called before the replay, so hearing the click is not enough; the test waits
    // until the link has been followed.
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == server_.Url("/a.html?clicked"); }))
        << "the click's default action runs when the sink lets it through";
    EXPECT_EQ(sink->clicks, 2) << "the replay is not reported as a second click";
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.clicks"), "2") << "the page's handler ran once per click";
    auto before = recorder_->Of(webbrowser::evt::BeforeNavigate2);
    ASSERT_FALSE(before.empty());
    // The recorder read Shift inside BeforeNavigate2, so this covers the whole way from the page's
    // event through the hold and the replay to the host.
    EXPECT_TRUE(before.back().shift) << "the replayed click keeps its Shift";
}

// Hooks all links with one call and checks that this equals hooking them one by one: the same
// element objects, the same hold on clicks, and a release that covers the whole collection.
TEST_F(BrowserTest, ElementsHookedAsACollectionHearTheirClicksAndHoldThem) {
    Load(server_.Url("/click.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    Variant rows;
    // The arguments are the collection's name and whether to hold clicks. The answer has one row
    // per element, with the element's object in the first column.
    ASSERT_EQ(com::CallMethod(doc.get(), webbrowser::kHookElementsName, {Variant("links"), Variant(true)}, &rows),
              S_OK);
    ASSERT_EQ(rows.items().size(), 2u);
    Variant link;
    ASSERT_EQ(com::CallMethod(doc.get(), "getElementById", {Variant("l")}, &link), S_OK);
    // Identity matters here: sinks are advised on the object, so a second object for the same
    // element would split its events.
    EXPECT_EQ(rows.items()[0].items()[0].asDispatch().get(), link.asDispatch().get()) << "the same object as a read";
    Variant holding;
    for (const Variant& row : rows.items()) {
        ASSERT_EQ(com::GetProperty(row.items()[0].asDispatch().get(), webbrowser::kHoldClicksName, &holding), S_OK);
        EXPECT_TRUE(holding.asBool());
    }
    auto sink = com::MakeObject<ClickSink>();
    DWORD cookie = 0;
    ASSERT_EQ(com::Advise(link.asDispatch().get(), webbrowser::DIID_HTMLElementEvents, sink.get(), &cookie), S_OK);
    // Held as a hold of its own would be; holding again keeps it.
    ASSERT_EQ(webbrowser::HoldClicks(link.asDispatch().get(), true), S_OK);

    recorder_->events.clear();
    RunPageScript(browser_.get(), kShiftClickOnLink);
    ASSERT_TRUE(RunUntil([&] { return sink->clicks == 1; }));
    // The same round trip as in the single-link test: reading a property and running the deferred
    // work gives a wrongly started navigation the time to show up.
    Get(doc.get(), "title");
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(recorder_->Of(webbrowser::evt::BeforeNavigate2).empty()) << "the sink's no holds the click";
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.clicks"), "1");

    // Let go for the whole collection: the click runs whatever the sink says.
    ASSERT_EQ(com::CallMethod(doc.get(), webbrowser::kHookElementsName, {Variant("links"), Variant(false)}, &rows),
              S_OK);
    ASSERT_EQ(com::GetProperty(link.asDispatch().get(), webbrowser::kHoldClicksName, &holding), S_OK);
    EXPECT_FALSE(holding.asBool());
    RunPageScript(browser_.get(), kShiftClickOnLink);
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == server_.Url("/a.html?clicked"); }));
    // The sink still refuses, yet the link was followed: without a hold its answer no longer
    // counts, though each click is still reported to it.
    EXPECT_EQ(sink->clicks, 2) << "the sink still hears it";
}

// A real Shift-click with a sink that listens but holds nothing. The page's handler must run once,
// and the host must find the click's keys and button when it is asked about the navigation.
TEST_F(BrowserTest, AClickTheHostDoesNotHoldRunsThePageHandlerOnceWithItsModifiers) {
    Load(server_.Url("/click.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    auto sink = AllowingDocumentClickSink(doc.get());
    ASSERT_TRUE(sink);
    recorder_->events.clear();
    // The point (10, 10) lies on the page's link, as the navigation awaited next shows.
    ClickAt(browser_.get(), 10, 10, GDK_SHIFT_MASK);
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == server_.Url("/a.html?clicked"); }));
    // Waited for on its own, since the navigation and the report to the sink need not arrive in a
    // fixed order.
    ASSERT_TRUE(RunUntil([&] { return sink->clicks >= 1; })) << "the document's sink hears the click";
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.clicks"), "1") << "the page's handler ran once";
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.shift"), "true");
    auto before = recorder_->Of(webbrowser::evt::BeforeNavigate2);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().text, server_.Url("/a.html?clicked"));
    EXPECT_TRUE(before.front().shift) << "the host reads the click's Shift during BeforeNavigate2";
    EXPECT_FALSE(before.front().ctrl);
    EXPECT_TRUE(before.front().left) << "and its button";
    // Zero or more means the key is up. The click's state must not outlive the event, or later
    // reads of the keyboard would find Shift stuck.
    EXPECT_GE(winui::GetAsyncKeyState(winui::VK_SHIFT), 0) << "afterwards the live state again";
    // Checked again at the end, because the wait above accepts any count from 1 up.
    EXPECT_EQ(sink->clicks, 1);
}

// The sink allows the click and the hold is on, but the page's own handler cancels it. The sink's
// yes must not bring back a default action the page has already refused.
TEST_F(BrowserTest, AHeldClickThePageCancelledItselfIsNotReplayed) {
    Load(server_.Url("/click.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    auto sink = AllowingDocumentClickSink(doc.get());
    ASSERT_TRUE(sink);
    ASSERT_EQ(webbrowser::HoldClicks(doc.get(), true), S_OK);
    recorder_->events.clear();
    RunPageScript(browser_.get(), "document.getElementById('p').click()");
    ASSERT_TRUE(RunUntil([&] { return sink->clicks == 1; }));
    // Done twice on purpose: a wrong replay would first have to reach the page, and only then
    // could its navigation come back to this side.
    Get(doc.get(), "title");
    wxTheApp->ProcessPendingEvents();
    Get(doc.get(), "title");
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(recorder_->Of(webbrowser::evt::BeforeNavigate2).empty()) << "the page's own return false holds";
    EXPECT_EQ(PageValue(browser_.get(), "sessionStorage.clicks"), "1");
}


// Counts the places where what occurs. The search moves on by one character after each match, so
// overlapping ones count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Has the page call window.open twice, refused the first time and let through the second, and
// checks what the page gets back, what the host sees and what the server was asked for.
TEST_F(BrowserTest, WindowOpenRaisesNewWindowAndCancellingOpensNothing) {
    Load(server_.Url("/frames.html"));
    // The click comes from script and is no user gesture, so the engine would block window.open on
    // its own and NewWindow2 would never be raised.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(browser_->View()), TRUE);
    recorder_->cancelNewWindow = true;
    RunPageScript(browser_.get(), "document.getElementById('pop').click()");
    ASSERT_TRUE(RunUntil([&] { return !recorder_->Of(webbrowser::evt::NewWindow2).empty(); }));
    EXPECT_FALSE(recorder_->opened);
    // The page's window.open got no window back.
    EXPECT_EQ(PageValue(browser_.get(), "window.opened === null"), "true");

    recorder_->cancelNewWindow = false;
    RunPageScript(browser_.get(), "document.getElementById('pop').click()");
    // The browser object exists before its page does, so the wait is for the address and not just
    // for the object.
    ASSERT_TRUE(RunUntil(
        [&] { return recorder_->opened && recorder_->opened->LocationURL() == server_.Url("/a.html?popup"); }));
    // The log was not cleared between the two clicks: one refused window and one opened window
    // make two.
    EXPECT_EQ(recorder_->Of(webbrowser::evt::NewWindow2).size(), 2u);
    EXPECT_EQ(PageValue(browser_.get(), "window.opened !== null && !window.opened.closed"), "true");
    // Only the window that was let through asked the server for its page.
    EXPECT_EQ(Count(server_.RequestLog(), "/a.html?popup"), 1u) << server_.RequestLog();
    recorder_->opened->Close();
}

// Asks for command states from inside NewWindow2, where waiting for the page would run other
// events in the middle of the engine's signal. The queries must answer from what is known and
// leave the event loop alone.
TEST_F(BrowserTest, StatusQueriesInsideAnEngineNotificationLetNoEventsRun) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    ComPtr<IDispatch> target;
    ASSERT_EQ(doc->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void()), S_OK);
    bool idleRan = false, asked = false;
    // No valid flags are negative, so a query that never ran would be seen.
    std::int32_t copy = -1, undo = -1;
    recorder_->cancelNewWindow = true;
    recorder_->duringNewWindow = [&] {
        // Work that waits for the next idle turn must still be waiting when
        // the status answers are back.
        g_idle_add(
            [](gpointer d) -> gboolean {
                *static_cast<bool*>(d) = true;
                return G_SOURCE_REMOVE;
            },
            &idleRan);
        // Two ways to ask are tried: the browser's own query here and the document's command
        // target below.
        copy = browser_->QueryStatusWB(webbrowser::OLECMDID_COPY);
        Variant status;
        com::CallMethod(target.get(), "QueryStatus", {Variant(std::int32_t{webbrowser::IDM_UNDO})}, &status);
        undo = status.asI4();
        // True if the idle callback had still not run after both answers were back, that is, if
        // neither query had turned the event loop.
        asked = !idleRan;
    };
    RunPageScript(browser_.get(), "document.getElementById('pop').click()");
    // The callback writes through a pointer to a local variable, so the test has to see it run
    // before it can go on to the end.
    ASSERT_TRUE(RunUntil([&] { return idleRan; }));
    EXPECT_TRUE(asked) << "a status query inside NewWindow2 let pending events run";
    EXPECT_EQ(copy, webbrowser::OLECMDF_SUPPORTED) << "known, not enabled while the page cannot be asked";
    EXPECT_EQ(undo, webbrowser::OLECMDF_SUPPORTED);
    // Outside the notification the page is asked again.
    recorder_->duringNewWindow = nullptr;
    RunPageScript(browser_.get(), "document.execCommand('selectAll')");
    // With the whole page selected, Copy becomes available. The script takes effect a little
    // later, so the query is repeated until it says so.
    EXPECT_TRUE(RunUntil([&] { return browser_->QueryStatusWB(webbrowser::OLECMDID_COPY) ==
                                      (webbrowser::OLECMDF_SUPPORTED | webbrowser::OLECMDF_ENABLED); }));
}

// Puts a second browser over the first at the same place and size. A picture taken from the screen
// would show the blue page for both; each must show its own.
TEST_F(BrowserTest, SnapshotOfACoveredViewShowsItsOwnPage) {
    Load(server_.Url("/a.html"));  // red
    auto cover = WebBrowser::Create();
    cover->CreateWindow(frame_, 0, 0, 600, 400);
    auto rec2 = com::MakeObject<Recorder>();
    DWORD c2 = 0;
    com::Advise(cover.get(), webbrowser::DIID_DWebBrowserEvents2, rec2.get(), &c2);
    cover->Navigate2(Variant(server_.Url("/b.html")));  // blue, on top
    IDispatch* top2 = cover.get();
    // The covering browser has its own recorder, since the fixture's one hears only the fixture's
    // browser.
    ASSERT_TRUE(RunUntil([&] { return rec2->HasTopComplete(top2); }));
    wxImage under, over;
    ASSERT_TRUE(browser_->Snapshot(false, &under));
    ASSERT_TRUE(cover->Snapshot(false, &over));
    // Makes sure there is a real picture before single pixels are compared.
    ASSERT_GT(under.GetWidth(), 100);
    EXPECT_EQ(under.GetRed(300, 300), 255);
    EXPECT_EQ(under.GetBlue(300, 300), 0);
    EXPECT_EQ(over.GetBlue(300, 300), 255);
    EXPECT_EQ(over.GetRed(300, 300), 0);
    cover->Close();
}

// Follows a picture asked for ahead of time through its possible ends: taken once, dropped,
// overtaken by a new document, or of the wrong kind. The background changes after each request, so
// the colour tells which moment the picture shows.
TEST_F(BrowserTest, APictureAskedAheadShowsThePageAsItWasAskedAndGoesWithItsDocument) {
    // The colour at (300, 300) of a picture file: bottom-up rows, blue first.
    const auto colourAt = [](const std::vector<std::uint8_t>& bmp) {
        // Puts four bytes together with the lowest first: 58 02 00 00 gives 600.
        const auto le32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
        };
        // Width and height stand at offsets 18 and 22 of a BMP file.
        const std::int32_t w = le32(18), h = le32(22);
        // Each row is filled up to a multiple of four bytes. A width of 600 gives 1800 bytes with
        // no filling; 601 would give 1803, stored as 1804.
        const std::size_t row = (3 * static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
        const std::uint8_t* p = bmp.data() + 54 + (h - 1 - 300) * row + 3 * 300;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    Load(server_.Url("/a.html"));  // red
    std::vector<std::uint8_t> bmp;
    // Asked for while the page is red. The script that follows turns it green before the picture
    // is collected, so red proves that the earlier request was used.
    browser_->BeginSnapshot(false);
    RunPageScript(browser_.get(), "document.body.style.background = '#00ff00'");
    ASSERT_TRUE(browser_->SnapshotFile(false, &bmp));
    EXPECT_EQ(colourAt(bmp), (std::array<int, 3>{255, 0, 0})) << "as the page was when asked";
    // The request was used up by the first call, so this one has to take a new picture and finds
    // green.
    ASSERT_TRUE(browser_->SnapshotFile(false, &bmp));
    EXPECT_EQ(colourAt(bmp), (std::array<int, 3>{0, 255, 0})) << "taken once: the next one is new";

    browser_->BeginSnapshot(false);
    RunPageScript(browser_.get(), "document.body.style.background = '#ffffff'");
    // Gives the pending request up. Had it been kept, the next picture would show the green from
    // before the change to white.
    browser_->DropSnapshot();
    ASSERT_TRUE(browser_->SnapshotFile(false, &bmp));
    EXPECT_EQ(colourAt(bmp), (std::array<int, 3>{255, 255, 255})) << "one let go is not taken";

    browser_->BeginSnapshot(false);
    // The new document comes between the request and the collection; a picture of the old page,
    // white by now, must not be handed out for it.
    Load(server_.Url("/b.html"));  // blue
    ASSERT_TRUE(browser_->SnapshotFile(false, &bmp));
    EXPECT_EQ(colourAt(bmp), (std::array<int, 3>{0, 0, 255})) << "a new document lets the old picture go";

    // The whole document asked for ahead does not answer for the view.
    browser_->BeginSnapshot(true);
    RunPageScript(browser_.get(), "document.body.style.background = '#ff00ff'");
    ASSERT_TRUE(browser_->SnapshotFile(false, &bmp));
    // Magenta, the colour set after the request, shows that the view was pictured anew and the
    // request for the whole document was not used.
    EXPECT_EQ(colourAt(bmp), (std::array<int, 3>{255, 0, 255}));
}

}  // namespace

namespace {

// The cache entry of a URL: the local file's bytes, or nothing.
std::optional<std::string> Cached(const std::string& url) {
    // The first call passes no buffer and only learns the size needed. Without an entry the size
    // stays 0, and nothing is returned.
    DWORD size = 0;
    GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
    if (size == 0) return std::nullopt;
    std::vector<char> buf(size);
    // The entry's strings lie in the same buffer behind the structure, so the file name is valid
    // only as long as buf is. The file is therefore read before the function returns.
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data());
    // The entry could have gone between the two calls, so the second one is checked as well.
    if (!GetUrlCacheEntryInfoA(url.c_str(), info, &size)) return std::nullopt;
    return testsupport::ReadFile(info->lpszLocalFileName);
}

// Checks that after a load the cache functions find the page, its image and a frame's document,
// with the bytes that were served.
TEST_F(BrowserTest, DocumentsAndImagesOfALoadAreInTheUrlCache) {
    Load(server_.Url("/frames.html"));
    const std::string gif = testsupport::ReadFile(testsupport::SourceDir() / "platform/webkit/testdata/pixel.gif");
    // An entry may be written after the completion was reported, so it is waited for rather than
    // expected at once.
    ASSERT_TRUE(RunUntil([&] { return Cached(server_.Url("/pixel.gif")).has_value(); })) << "image not recorded";
    EXPECT_EQ(*Cached(server_.Url("/pixel.gif")), gif);
    ASSERT_TRUE(RunUntil([&] { return Cached(server_.Url("/frames.html")).has_value(); }));
    EXPECT_NE(Cached(server_.Url("/frames.html"))->find("<title>Framed page</title>"), std::string::npos);
    ASSERT_TRUE(RunUntil([&] { return Cached(server_.Url("/a.html")).has_value(); })) << "a frame's document";
    EXPECT_FALSE(Cached(server_.Url("/missing.png")).has_value());
}

}  // namespace

// A host reads the page's title when the top document completes. The engine
// may hear of the title after it hears that the load finished (a page from
// the memory cache is parsed and loaded in one go): the completion waits
// for it.
TEST_F(BrowserTest, TheTitleIsKnownWhenTheTopDocumentCompletes) {
    // The server puts the number of times it was asked into this page's title. The title stays "1"
    // in all rounds, so from the second round on the page comes from the cache, the case where the
    // title may be heard late.
    const std::string counted = server_.Url("/counted/titled"), other = server_.Url("/a.html");
    IDispatch* top = browser_.get();
    // Repeated because the order of title and load end can vary from one load to the next; one
    // good round would prove little.
    for (int round = 0; round < 12; ++round) {
        for (const auto& [url, title] : {std::pair{counted, std::string("1")}, std::pair{other, std::string("A")}}) {
            // HasTopComplete looks at the whole log, so an older completion would end the wait too
            // early.
            recorder_->events.clear();
            ASSERT_EQ(browser_->Navigate2(Variant(url)), S_OK);
            ASSERT_TRUE(RunUntil([&] { return recorder_->HasTopComplete(top); })) << url;
            EXPECT_EQ(browser_->LocationName(), title) << "round " << round << "\n" << recorder_->Log(top);
            std::string heard;
            // Walks the log up to the completion and keeps the last title announced before it. A
            // title that came later leaves heard empty or wrong.
            for (auto& e : recorder_->events) {
                if (e.id == webbrowser::evt::DocumentComplete) break;
                if (e.id == webbrowser::evt::TitleChange) heard = e.text;
            }
            EXPECT_EQ(heard, title) << "TitleChange comes before DocumentComplete, round " << round;
        }
    }
    EXPECT_NE(server_.RequestLog().find("/counted/titled"), std::string::npos);
}

// GoHome and GoSearch read the stored pages at the time of the call, so a change takes effect
// without a new browser. An emptied start page leads to about:blank.
TEST_F(BrowserTest, HomeAndSearchFollowTheUsersPages) {
    ASSERT_TRUE(webbrowser::SetBrowserPage("Start Page", server_.Url("/a.html?home")));
    ASSERT_TRUE(webbrowser::SetBrowserPage("Search Page", server_.Url("/b.html?search")));
    browser_->GoHome();
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == server_.Url("/a.html?home"); }));
    browser_->GoSearch();
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == server_.Url("/b.html?search"); }));
    ASSERT_TRUE(webbrowser::SetBrowserPage("Start Page", ""));
    browser_->GoHome();
    ASSERT_TRUE(RunUntil([&] { return browser_->LocationURL() == "about:blank"; }));
}

namespace {

// Uses a page that counts its requests to tell a cached answer from a fresh one: the title goes
// from "1" to "2" to "3" exactly when the server is really asked.
TEST_F(BrowserTest, Navigate2FlagsBypassTheCacheAndLeaveNoHistoryEntry) {
    const std::string counted = server_.Url("/counted/page");
    // Clears the log and waits for the top's completion by itself instead of using Load, because
    // Load has no way to pass flags.
    auto loadWith = [&](const std::string& url, Variant flags) {
        recorder_->events.clear();
        ASSERT_EQ(browser_->Navigate2(Variant(url), flags), S_OK);
        IDispatch* top = browser_.get();
        ASSERT_TRUE(RunUntil([&] { return recorder_->HasTopComplete(top); })) << url;
    };
    loadWith(counted, {});
    EXPECT_EQ(browser_->LocationName(), "1");
    // Leaving for another page in between makes the next visit a navigation of its own and not a
    // reload of the page already shown.
    loadWith(server_.Url("/a.html"), {});
    // Fresh for an hour: an ordinary load is answered from the cache.
    loadWith(counted, {});
    EXPECT_EQ(browser_->LocationName(), "1") << "the page is cached, so the next check means something";
    loadWith(server_.Url("/a.html"), {});
    loadWith(counted, Variant(std::int32_t{webbrowser::kNavNoReadFromCache}));
    EXPECT_EQ(browser_->LocationName(), "2") << "no reading from the cache asks the server again" << server_.RequestLog();

    // The panel's change-detection reload: 14, no history entry either.
    loadWith(server_.Url("/a.html?before"), {});
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(browser_->View());
    GList* before = webkit_back_forward_list_get_back_list(list);
    // Counted while ?before is the current page, so it is not in the list yet. An ordinary
    // navigation from here would add it and make the list one longer.
    guint entries = g_list_length(before);
    // Frees the list cells; the items in them belong to the engine.
    g_list_free(before);
    loadWith(counted, Variant(std::int32_t{14}));
    EXPECT_EQ(browser_->LocationURL(), counted);
    EXPECT_EQ(browser_->LocationName(), "3") << server_.RequestLog();
    GList* back = webkit_back_forward_list_get_back_list(list);
    // The same length as before means that the new page replaced ?before instead of being added
    // behind it.
    EXPECT_EQ(g_list_length(back), entries) << "the page took the place of the one before";
    WebKitBackForwardListItem* previous = webkit_back_forward_list_get_back_item(list);
    ASSERT_NE(previous, nullptr);
    // A second look at the same rule: the step back must lead past the replaced page.
    EXPECT_NE(std::string(webkit_back_forward_list_item_get_uri(previous)), server_.Url("/a.html?before"));
    g_list_free(back);
}

}  // namespace

namespace {

// Reads the smaller parts of the object model that hosts use: the selection and its range, the
// body's ready state, the frames collection, and the position and size of the top browser and of a
// frame.
TEST_F(BrowserTest, SelectionBodyReadyStateFramesAndTheBrowsersExtentAnswer) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    ASSERT_TRUE(doc);
    // The selection is fetched anew for each look, so every answer reflects what is selected at
    // that moment.
    auto selection = [&] { return Get(doc.get(), "selection").asDispatch(); };
    ComPtr<IDispatch> sel = selection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(Get(sel.get(), "type").asString(), "None");
    RunPageScript(browser_.get(), "getSelection().selectAllChildren(document.getElementById('l2'))");
    // The script runs in the page's process in its own time, so the type is asked for until it has
    // changed from None.
    ASSERT_TRUE(RunUntil([&] { return Get(selection().get(), "type").asString() == "Text"; }));
    Variant range;
    ASSERT_EQ(com::CallMethod(selection().get(), "createRange", {}, &range), S_OK);
    ASSERT_TRUE(range.isObject());
    EXPECT_EQ(Get(range.asDispatch().get(), "text").asString(), "Second");
    EXPECT_EQ(Get(range.asDispatch().get(), "htmlText").asString(), "Second");

    Variant body = Get(doc.get(), "body");
    EXPECT_EQ(Get(body.asDispatch().get(), "readyState").asString(), "complete");

    Variant frames = Get(doc.get(), "frames");
    ASSERT_TRUE(frames.isObject());
    EXPECT_EQ(Get(frames.asDispatch().get(), "length").asI4(), 2);
    Variant first, second, none;
    ASSERT_EQ(com::CallMethod(frames.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &first), S_OK);
    ASSERT_TRUE(first.isObject() && first.asDispatch());
    EXPECT_EQ(Get(first.asDispatch().get(), "name").asString(), "same");
    Variant fdoc = Get(first.asDispatch().get(), "document");
    ASSERT_TRUE(fdoc.isObject());
    EXPECT_EQ(Get(fdoc.asDispatch().get(), "title").asString(), "A");
    ASSERT_EQ(com::CallMethod(frames.asDispatch().get(), "item", {Variant(std::int32_t{1})}, &second), S_OK);
    EXPECT_TRUE(second.isObject() && second.asDispatch()) << "the cross-origin frame's window";
    // An index past the end is no error: the call succeeds and returns no object.
    ASSERT_EQ(com::CallMethod(frames.asDispatch().get(), "item", {Variant(std::int32_t{5})}, &none), S_OK);
    EXPECT_FALSE(none.asDispatch());

    IDispatch* top = browser_.get();
    EXPECT_EQ(Get(top, "Left").asI4(), 0);
    EXPECT_EQ(Get(top, "Top").asI4(), 0);
    // The size that SetUp gave the browser's window.
    EXPECT_EQ(Get(top, "Width").asI4(), 600);
    EXPECT_EQ(Get(top, "Height").asI4(), 400);
    // The same-origin frame: the default frame size, placed inside the page.
    IDispatch* same = nullptr;
    for (auto& e : recorder_->Of(webbrowser::evt::DocumentComplete))
        if (e.text == server_.Url("/a.html")) same = e.disp;
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(Get(same, "Width").asI4(), 300);
    EXPECT_EQ(Get(same, "Height").asI4(), 150);
    EXPECT_GT(Get(same, "Left").asI4(), 100) << "beside the links on the first line";
    EXPECT_GE(Get(same, "Top").asI4(), 0);
}

}  // namespace

namespace {

// The page's inline unload handler can be read as its source text and removed by writing a null
// object, which is how a host keeps a page from acting when it is left.
TEST_F(BrowserTest, ThePagesOwnUnloadHandlerIsReadAndCleared) {
    Load(server_.Url("/unload.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    Variant body = Get(doc.get(), "body");
    ASSERT_TRUE(body.isObject());
    const std::string text = Get(body.asDispatch().get(), "onunload").asString();
    EXPECT_NE(text.find("sayGoodbye()"), std::string::npos) << text;
    EXPECT_NE(text.find('\n'), std::string::npos) << "the handler's source, line by line";
    EXPECT_EQ(PageValue(browser_.get(), "typeof window.onunload"), "function");

    ASSERT_EQ(com::PutProperty(body.asDispatch().get(), "onunload", Variant(static_cast<IDispatch*>(nullptr))), S_OK);
    // Both spellings are checked because the body's onunload stands for the window's handler;
    // clearing just one view of it would leave the handler in place.
    EXPECT_EQ(PageValue(browser_.get(), "window.onunload === null && document.body.onunload === null"), "true")
        << "the page's own handler is gone";
    Variant after;
    ASSERT_EQ(com::GetProperty(body.asDispatch().get(), "onunload", &after), S_OK);
    EXPECT_FALSE(after.asDispatch()) << "and reads as none";

    // A handler the page's script sets is seen as well.
    RunPageScript(browser_.get(), "window.onunload = function () { return 7; }");
    EXPECT_TRUE(RunUntil([&] {
        return Get(body.asDispatch().get(), "onunload").asString().find("return 7") != std::string::npos;
    }));
}

}  // namespace

namespace {

// The description a failed page read carries.
std::string FailureText(IDispatch* obj, const std::string& name, HRESULT* hr) {
    // Goes to Invoke directly, because the description arrives in EXCEPINFO and the Get helper has
    // no way to hand it on. The result code goes out through hr, and the text is returned.
    DISPID id = 0;
    obj->GetIDsOfNames(name, &id);
    std::vector<Variant> none;
    Variant out;
    EXCEPINFO info;
    *hr = obj->Invoke(id, DISPATCH_PROPERTYGET, none, &out, &info);
    return info.description;
}

// Replaces a page with another of the same origin in the same frame and checks that objects of the
// first answer "object gone", while the second has objects, sinks and handles of its own.
TEST_F(BrowserTest, ObjectsOfAReplacedDocumentAreGoneAndTheNewDocumentIsANewObject) {
    Load(server_.Url("/a.html"));
    ComPtr<IDispatch> first = browser_->Document();
    ASSERT_TRUE(first);
    Variant links = Get(first.get(), "links"), link;
    ASSERT_EQ(com::CallMethod(links.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &link), S_OK);
    ASSERT_EQ(Get(link.asDispatch().get(), "innerText").asString(), "to b");
    // An element is no document; the document is.
    ComPtr<IDispatch> asDoc;
    EXPECT_EQ(link.asDispatch()->QueryInterface(webbrowser::IID_IHTMLDocument2, asDoc.put_void()), E_NOINTERFACE);
    EXPECT_EQ(first->QueryInterface(webbrowser::IID_IHTMLDocument2, asDoc.put_void()), S_OK);

    recorder_->events.clear();
    Load(server_.Url("/b.html"));  // same origin, same frame
    // Both the old document and one of its elements are tried; neither may answer for the new
    // page, although that has a title and links too.
    for (IDispatch* old : {first.get(), link.asDispatch().get()}) {
        HRESULT hr = S_OK;
        EXPECT_EQ(FailureText(old, "innerText", &hr), "object gone");
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
    }
    DWORD cookie = 0;
    auto late = com::MakeObject<ClickSink>(webbrowser::DIID_HTMLDocumentEvents);
    // Connecting to a document that is gone must fail, or the host would wait for events that
    // cannot come.
    EXPECT_NE(com::Advise(first.get(), webbrowser::DIID_HTMLDocumentEvents, late.get(), &cookie), S_OK);

    ComPtr<IDispatch> second = browser_->Document();
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(Get(second.get(), "title").asString(), "B");
    auto sink = AllowingDocumentClickSink(second.get());
    ASSERT_TRUE(sink);
    RunPageScript(browser_.get(), "document.body.dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    ASSERT_TRUE(RunUntil([&] { return sink->clicks == 1; })) << "the new document's sink hears its click";
    // The refused sink must not have been attached to the new document by mistake.
    EXPECT_EQ(late->clicks, 0);

    // Objects let go of are given back: many reads leave the page's table small.
    Variant before = Get(second.get(), webbrowser::kHandleCountName);
    // Each round makes an element in the page and drops its object at the end of the round, so its
    // handle can be given back.
    for (int i = 0; i < 300; ++i) {
        Variant made;  // a new page object each time
        ASSERT_EQ(com::CallMethod(second.get(), "createElement", {Variant("span")}, &made), S_OK);
        Get(made.asDispatch().get(), "tagName");
    }
    // Handles are returned a little after their objects go, hence the wait. A leak of one per
    // round would leave about 300 above the start, far beyond the allowance of 2.
    ASSERT_TRUE(RunUntil([&] { return Get(second.get(), webbrowser::kHandleCountName).asI4() <= before.asI4() + 2; }))
        << Get(second.get(), webbrowser::kHandleCountName).asI4() << " handles after 300 reads";
}

// Handle numbers are counted per document, so the same number can exist in two frames. An object
// passed to a call in another frame must be refused instead of being taken for whatever has its
// number there.
TEST_F(BrowserTest, AnObjectOfOneFrameIsRefusedByAnotherFramesCall) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> top = browser_->Document();
    Variant body = Get(top.get(), "body");
    IDispatch* same = nullptr;
    for (auto& e : recorder_->Of(webbrowser::evt::DocumentComplete))
        if (e.text == server_.Url("/a.html")) same = e.disp;
    ASSERT_NE(same, nullptr);
    Variant fdoc = Get(same, "Document"), fbody = Get(fdoc.asDispatch().get(), "body"), answer;
    // The same call with the frame's own body works first, so the failure below is due to the
    // foreign object and not to the call.
    ASSERT_EQ(com::CallMethod(fbody.asDispatch().get(), "contains", {fbody}, &answer), S_OK);
    EXPECT_TRUE(answer.asBool());
    // The top's body has handle numbers of its own document: never taken
    // for one of the frame's.
    EXPECT_EQ(com::CallMethod(fbody.asDispatch().get(), "contains", {body}, &answer), DISP_E_EXCEPTION);
}

}  // namespace

namespace {

// A document sink whose click handler reads the page while it runs, and
// notes how deep handlers ran inside each other and what window.event said.
class ReadingSink : public com::DispatchObject {
public:
    // The document that is read while an event is handled; it must be set before the sink is
    // advised, as the handler uses it at once.
    ComPtr<IDispatch> doc;
    int depth = 0, deepest = 0, clicks = 0;
    std::vector<std::string> eventTypes;
    ReadingSink() : com::DispatchObject(webbrowser::DIID_HTMLDocumentEvents) {}
    // Handles clicks and key presses with two reads that wait for the page. Depth goes up on entry
    // and down on exit, so an event delivered during such a wait would raise deepest to 2.
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant*, EXCEPINFO*) override {
        if (id != webbrowser::htmlevt::onclick && id != webbrowser::htmlevt::onkeydown) return S_OK;
        ++depth;
        deepest = std::max(deepest, depth);
        if (id == webbrowser::htmlevt::onclick) ++clicks;
        Variant title;
        com::GetProperty(doc.get(), "title", &title);  // a round trip while the next events arrive
        // Read after the round trip for the title, when later events have already reached this
        // side. The type found must still be that of the event being handled.
        Variant ev;
        com::GetProperty(doc.get(), "event", &ev);
        Variant type;
        // Without an event object the type stays empty, and the list recorded then fails the
        // test's comparison.
        if (ev.asDispatch()) com::GetProperty(ev.asDispatch().get(), "type", &type);
        eventTypes.push_back(type.asString());
        --depth;
        return S_OK;
    }
};

TEST_F(BrowserTest, PageEventsWaitForTheReadInProgressAndWindowEventIsTheirOwn) {
    Load(server_.Url("/click.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    auto sink = com::MakeObject<ReadingSink>();
    sink->doc = doc;
    DWORD cookie = 0;
    ASSERT_EQ(com::Advise(doc.get(), webbrowser::DIID_HTMLDocumentEvents, sink.get(), &cookie), S_OK);
    // One script sends all three events in a row, so the second and third are on their way while
    // the first handler still waits for its read.
    RunPageScript(browser_.get(),
                  "for (const t of ['click', 'keydown', 'click']) document.body.dispatchEvent("
                  "t === 'click' ? new MouseEvent(t, {bubbles: true}) : new KeyboardEvent(t, {bubbles: true}))");
    ASSERT_TRUE(RunUntil([&] { return sink->eventTypes.size() == 3; }));
    EXPECT_EQ(sink->deepest, 1) << "an event was delivered inside another's read";
    EXPECT_EQ(sink->eventTypes, (std::vector<std::string>{"click", "keydown", "click"}))
        << "each handler reads its own event, in the page's order";
}

// A put that runs out of time must report so, and must also have no effect when the page gets to
// it later: the host has been told that it failed.
TEST_F(BrowserTest, AReadThatTimesOutSaysSoAndDoesNotTakeEffectLater) {
    Load(server_.Url("/a.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    // Far shorter than the second the page is kept busy, so the put runs out of time.
    WebBrowser::SetRequestTimeout(300);
    // The page is busy for a second: the put cannot be answered in time. The
    // script is sent to the page's process ahead of the put, on the same
    // channel, so the put waits behind it however slow the machine.
    RunPageScript(browser_.get(), "{ const end = Date.now() + 1000; while (Date.now() < end); }");
    DISPID id = 0;
    doc->GetIDsOfNames("title", &id);
    std::vector<Variant> args{Variant("late")};
    EXCEPINFO info;
    // Called directly to get at EXCEPINFO, whose scode tells a timeout from other failures.
    HRESULT hr = doc->Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, &info);
    WebBrowser::SetRequestTimeout(10000);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, webbrowser::kRequestTimedOut) << info.description;
    // This read is sent after the put, so a put that had merely been late would have changed the
    // title by now.
    EXPECT_EQ(Get(doc.get(), "title").asString(), "A") << "the put that timed out was dropped";
}

}  // namespace

namespace {

// The same page asks for a window from a click and from a timer; the gesture flag has to tell them
// apart, and the address has to come with both.
TEST_F(BrowserTest, NewWindow2TellsAClickFromATimerAndCarriesTheAddress) {
    Load(server_.Url("/popup.html"));
    recorder_->cancelNewWindow = true;
    ClickAt(browser_.get(), 10, 10, 0);
    ASSERT_TRUE(RunUntil([&] { return recorder_->Of(webbrowser::evt::NewWindow2).size() == 1; }));
    // The page's own timer, started as it loads: no user asked for it.
    Load(server_.Url("/popup.html?timer"));
    // The log still holds the click's request, so the timer's makes two.
    ASSERT_TRUE(RunUntil([&] { return recorder_->Of(webbrowser::evt::NewWindow2).size() == 2; }));
    auto opened = recorder_->Of(webbrowser::evt::NewWindow2);
    EXPECT_EQ(opened[0].text, server_.Url("/a.html?click"));
    EXPECT_TRUE(opened[0].gesture) << "a click asked for it";
    EXPECT_EQ(opened[1].text, server_.Url("/a.html?timer"));
    EXPECT_FALSE(opened[1].gesture) << "a timer asked for it";
}

// A document sink that reads the page on each mouse release, as the
// program's does, then notes whether the page had asked for a window since
// it sent that release.
class ReleaseSink : public com::DispatchObject {
public:
    ComPtr<IDispatch> doc;
    // One entry for each mouse release, in order: whether a window had been asked for since the
    // page sent it.
    std::vector<bool> askedSince;
    ReleaseSink() : com::DispatchObject(webbrowser::DIID_HTMLDocumentEvents) {}
    // Reads the title first, so the page's window request can arrive during that wait, and only
    // then asks the event whether a window was wanted.
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant*, EXCEPINFO*) override {
        if (id != webbrowser::htmlevt::onmouseup) return S_OK;
        Variant title;
        com::GetProperty(doc.get(), "title", &title);
        Variant ev, asked;
        com::GetProperty(doc.get(), "event", &ev);
        if (ev.asDispatch()) com::GetProperty(ev.asDispatch().get(), "windowAskedSince", &asked);
        // An answer that is missing or not a boolean counts as no.
        askedSince.push_back(asked.vt() == VT_BOOL && asked.asBool());
        return S_OK;
    }
};

// A release and the window request it leads to can reach the host in either order. Three clicks
// cover it: handled as they come, handled after both have piled up, and on a spot that opens
// nothing.
TEST_F(BrowserTest, AReleaseKnowsTheWindowItsClickAskedForWhicheverArrivesFirst) {
    Load(server_.Url("/popup.html"));
    recorder_->cancelNewWindow = true;
    ComPtr<IDispatch> doc = browser_->Document();
    auto sink = com::MakeObject<ReleaseSink>();
    sink->doc = doc;
    DWORD cookie = 0;
    ASSERT_EQ(com::Advise(doc.get(), webbrowser::DIID_HTMLDocumentEvents, sink.get(), &cookie), S_OK);
    // The link's click opens a window: heard in turn, then with the page's
    // events held back until the window request has come.
    ClickAt(browser_.get(), 10, 10, 0);
    ASSERT_TRUE(RunUntil([&] { return sink->askedSince.size() == 1; }));
    ClickAt(browser_.get(), 10, 10, 0);
    // Sleeps without running the event loop, so the release and the window request both lie
    // waiting when the pump starts again.
    g_usleep(400 * 1000);
    ASSERT_TRUE(RunUntil([&] { return sink->askedSince.size() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return recorder_->Of(webbrowser::evt::NewWindow2).size() == 2; }));
    // A release below the link asks for nothing, though windows were asked before.
    ClickAt(browser_.get(), 10, 200, 0);
    ASSERT_TRUE(RunUntil([&] { return sink->askedSince.size() == 3; }));
    // The last entry is false although two windows were asked for earlier: requests count from the
    // release in question and not from the page's start.
    EXPECT_EQ(sink->askedSince, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(recorder_->Of(webbrowser::evt::NewWindow2).size(), 2u);
    com::Unadvise(doc.get(), webbrowser::DIID_HTMLDocumentEvents, cookie);
}

// Submits a form and refuses the navigation, so the posted fields are seen in BeforeNavigate2
// while nothing is sent.
TEST_F(BrowserTest, BeforeNavigate2CarriesThePostedFields) {
    Load(server_.Url("/popup.html"));
    recorder_->events.clear();
    recorder_->cancelNavigation = [](const std::string& url) { return url.find("posted") != std::string::npos; };
    RunPageScript(browser_.get(), "document.getElementById('s').click()");
    ASSERT_TRUE(RunUntil([&] { return !recorder_->Of(webbrowser::evt::BeforeNavigate2).empty(); }));
    auto before = recorder_->Of(webbrowser::evt::BeforeNavigate2).front();
    EXPECT_EQ(before.text, server_.Url("/a.html?posted"));
    // The fields come encoded as a form sends them: the value "a b&c" has its blank as + and its
    // ampersand as %26, which keeps it apart from the & before n.
    EXPECT_EQ(std::string(before.post.begin(), before.post.end()), "q=a+b%26c&n=2");
    // An ordinary navigation carries none.
    recorder_->events.clear();
    // This address does not contain "posted", so the cancel rule still in place lets it through.
    Load(server_.Url("/a.html"));
    EXPECT_TRUE(recorder_->Of(webbrowser::evt::BeforeNavigate2).front().post.empty());
}

// Leaves the same page twice, first untouched and then with onunload cleared. Clearing it must
// silence the page's other leaving handlers too, such as pagehide and beforeunload.
TEST_F(BrowserTest, TakingTheUnloadHandlerAwayStopsEveryLeavingHandler) {
    recorder_->cancelNewWindow = true;
    // A page kept in the back-forward cache hears pagehide but no unload.
    g_object_set(webkit_web_view_get_settings(browser_->View()), "enable-page-cache", FALSE, nullptr);
    // What the page's leaving handlers stored, read on the next page of the
    // same site (storage writes reach it a little later).
    auto told = [&] {
        return PageValue(browser_.get(), "[localStorage.pagehide, localStorage.unload, localStorage.beforeunload, "
                                         "localStorage.attribute].join()");
    };
    Load(server_.Url("/leave.html"));
    Load(server_.Url("/a.html"));
    // The untouched page comes first to show that all four handlers do run; otherwise an empty
    // result later would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return told() == "1,1,1,1"; }, 5000)) << "left as it is, all four run: " << told();
    RunPageScript(browser_.get(), "localStorage.clear()");
    // The marks must be gone before the second visit, or they would look like handlers that ran.
    ASSERT_TRUE(RunUntil([&] { return told() == ",,,"; }, 5000));

    Load(server_.Url("/leave.html?stripped"));
    ComPtr<IDispatch> doc = browser_->Document();
    Variant body = Get(doc.get(), "body");
    ASSERT_EQ(com::PutProperty(body.asDispatch().get(), "onunload", Variant(static_cast<IDispatch*>(nullptr))), S_OK);
    recorder_->events.clear();
    Load(server_.Url("/a.html?after"));
    // The condition is never met, so this pumps for the full half second. Storage writes arrive
    // late, and an immediate check could pass before a wrong one had come in.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(told(), ",,,") << "no leaving handler ran";
    EXPECT_TRUE(recorder_->Of(webbrowser::evt::NewWindow2).empty()) << "and no window was asked for";
}

// Kills the page's process and follows the host's view: one event with the reason, a browser that
// is no longer busy and has no page, dead page objects, and a next navigation that works in a new
// process.
TEST_F(BrowserTest, AKilledPageProcessIsReportedAndTheNextNavigationLoads) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    std::int64_t pid = browser_->PageProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(RunUntil([&] { return !recorder_->Of(webbrowser::evt::PageProcessEnded).empty(); }));
    auto ended = recorder_->Of(webbrowser::evt::PageProcessEnded).front();
    EXPECT_EQ(ended.disp, static_cast<IDispatch*>(browser_.get()));
    EXPECT_EQ(ended.reason, webbrowser::kPageCrashed) << ended.text;
    // The load state is reset as well, or a host would wait for a page that can no longer finish.
    EXPECT_FALSE(browser_->Busy());
    EXPECT_EQ(browser_->ReadyState(), webbrowser::kUninitialized);
    HRESULT hr = S_OK;
    EXPECT_EQ(FailureText(doc.get(), "title", &hr), "object gone");
    recorder_->events.clear();
    Load(server_.Url("/b.html"));
    EXPECT_EQ(Get(browser_->Document().get(), "title").asString(), "B");
    EXPECT_NE(browser_->PageProcessId(), pid);
}

}  // namespace

namespace {

// Returns a reference into v, so the Variant passed in must outlive its use.
const std::vector<Variant>& Rows(const Variant& v) { return v.items(); }

// Reads whole collections with one request each, and then the summary the page sends by itself.
// The stopped process at the end proves that the summary is held on this side.
TEST_F(BrowserTest, ACollectionIsReadInOneRequestAndThePageSummaryIsPushed) {
    Load(server_.Url("/frames.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    Variant links;
    // Asks for the named members of every link at once; blanks in the list are ignored, and *
    // stands for the element itself. Each row has its columns in the order asked.
    ASSERT_EQ(com::CallMethod(doc.get(), webbrowser::kCollectName, {Variant("links"), Variant("href, innerText,*")}, &links),
              S_OK);
    ASSERT_EQ(Rows(links).size(), 2u);
    const auto& second = Rows(links)[1].items();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].asString(), server_.Url("/b.html?x=1"));
    EXPECT_EQ(second[1].asString(), "Second");
    ASSERT_TRUE(second[2].asDispatch());
    EXPECT_EQ(Get(second[2].asDispatch().get(), "id").asString(), "l2") << "the element itself";
    // Texts holding the characters the rows are framed with come through whole.
    RunPageScript(browser_.get(), "document.links[0].title = 'a\\\\b\\u001fc\\\\x'");
    ASSERT_TRUE(RunUntil([&] {
        Variant titled;
        com::CallMethod(doc.get(), webbrowser::kCollectName, {Variant("links"), Variant("title")}, &titled);
        // The literal is split after \x1f because a hex escape takes in every hex digit that
        // follows, and the c would become part of it.
        return Rows(titled).size() == 2 && Rows(titled)[0].items()[0].asString() == "a\\b\x1f" "c\\x";
    }));
    Variant images;
    ASSERT_EQ(com::CallMethod(doc.get(), webbrowser::kCollectName,
                              {Variant("images"), Variant("src,nameProp,fileSize,noSuchAttribute")}, &images),
              S_OK);
    ASSERT_EQ(Rows(images).size(), 1u);
    const auto& img = Rows(images)[0].items();
    EXPECT_EQ(img[0].asString(), server_.Url("/pixel.gif"));
    EXPECT_EQ(img[1].asString(), "pixel.gif");
    EXPECT_EQ(img[2].asString(), "43");
    // An unknown member gives null in its own column and leaves the other columns intact.
    EXPECT_TRUE(img[3].isNull());

    // The summary came with the page: read while the page's process is
    // stopped, it still answers at once.
    std::int64_t pid = browser_->PageProcessId();
    ASSERT_GT(pid, 0);
    kill(static_cast<pid_t>(pid), SIGSTOP);
    Variant summary;
    HRESULT hr = com::GetProperty(doc.get(), webbrowser::kSummaryName, &summary);
    // The process is set going again before any check, since a failing ASSERT would otherwise
    // leave it stopped.
    kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_EQ(hr, S_OK);
    // Four parts: the counts, then rows for links, images and scripts. In the link and image rows
    // the second column is the text or file name, and a script row begins with its markup.
    ASSERT_EQ(summary.items().size(), 4u);
    const auto& counts = summary.items()[0].items();
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts[0].asI4(), 2);
    EXPECT_EQ(counts[1].asI4(), 1);
    EXPECT_EQ(counts[2].asI4(), 1);
    EXPECT_EQ(counts[3].asI4(), 0);
    EXPECT_GT(counts[4].asI4(), 8);
    EXPECT_EQ(summary.items()[1].items()[0].items()[1].asString(), "First link");
    EXPECT_EQ(summary.items()[2].items()[0].items()[1].asString(), "pixel.gif");
    EXPECT_EQ(summary.items()[3].items()[0].items()[0].asString(), "<script id=\"s1\">var answer = 42;</script>");
}

// The summary is sent once the page is complete, not before: a host that
// reads it in the top's DocumentComplete (before it has come) is answered
// by the page, with what comes after.
TEST_F(BrowserTest, TheSummaryReadAtTheCompletionAsksThePageAndMatchesWhatIsSent) {
    IDispatch* top = browser_.get();
    Variant early;
    HRESULT earlyHr = E_FAIL;
    // Runs inside the top's completion event, the earliest moment at which a host would ask. Frame
    // completions are passed over by comparing the browser object.
    recorder_->after = [&](const Recorder::Event& e) {
        if (e.id != webbrowser::evt::DocumentComplete || e.disp != top) return;
        earlyHr = com::GetProperty(browser_->Document().get(), webbrowser::kSummaryName, &early);
    };
    Load(server_.Url("/frames.html"));
    // The hook refers to local variables of this test, and closing the browser can still raise
    // events, so it is removed before they go.
    recorder_->after = nullptr;
    ASSERT_EQ(earlyHr, S_OK);
    ComPtr<IDispatch> doc = browser_->Document();
    Get(doc.get(), "title");  // answered after the summary the page sent
    // What was sent answers without the page.
    std::int64_t pid = browser_->PageProcessId();
    ASSERT_GT(pid, 0);
    // A shorter limit, so that a read that wrongly goes to the stopped page fails after two
    // seconds.
    WebBrowser::SetRequestTimeout(2000);
    kill(static_cast<pid_t>(pid), SIGSTOP);
    Variant sent;
    HRESULT hr = com::GetProperty(doc.get(), webbrowser::kSummaryName, &sent);
    kill(static_cast<pid_t>(pid), SIGCONT);
    WebBrowser::SetRequestTimeout(10000);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(early.items().size(), 4u);
    ASSERT_EQ(sent.items().size(), 4u);
    // Compares the two summaries cell by cell. Part 0 holds plain numbers, while the others hold
    // rows of columns and need one more level.
    for (std::size_t part = 0; part < 4; ++part) {
        const auto& a = early.items()[part].items();
        const auto& b = sent.items()[part].items();
        ASSERT_EQ(a.size(), b.size()) << "part " << part;
        for (std::size_t row = 0; row < a.size(); ++row) {
            if (part == 0) {
                EXPECT_EQ(a[row].asI4(), b[row].asI4()) << "count " << row;
                continue;
            }
            ASSERT_EQ(a[row].items().size(), b[row].items().size());
            for (std::size_t col = 0; col < a[row].items().size(); ++col)
                EXPECT_EQ(a[row].items()[col].asString(), b[row].items()[col].asString())
                    << "part " << part << " row " << row << " column " << col;
        }
    }
    ASSERT_EQ(sent.items()[1].items().size(), 2u);
    EXPECT_EQ(sent.items()[1].items()[0].items()[1].asString(), "First link");
    EXPECT_EQ(sent.items()[1].items()[1].items()[1].asString(), "Second");
}

// The top's completion takes the page's title from the page's load event,
// including a title the page's own load handler sets or makes.
TEST_F(BrowserTest, ATitleTheLoadHandlerSetsIsKnownWhenTheTopDocumentCompletes) {
    // Two extra pages: one replaces its title in the load handler, and the other has no title
    // until that handler makes one.
    server_.Add("onload-title.html",
                "<html><head><title>Before</title></head><body onload=\"document.title = 'After load'\">x</body></html>");
    server_.Add("onload-made.html",
                "<html><body><script>addEventListener('load', () => { document.title = 'Made at load'; });"
                "</script>x</body></html>");
    IDispatch* top = browser_.get();
    std::string atCompletion;
    // Takes the name inside the event itself; read after Load it could already include a title
    // that arrived later.
    recorder_->after = [&](const Recorder::Event& e) {
        if (e.id == webbrowser::evt::DocumentComplete && e.disp == top) atCompletion = browser_->LocationName();
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& [page, title] : {std::pair{"/onload-title.html", "After load"},
                                          std::pair{"/a.html", "A"}, std::pair{"/onload-made.html", "Made at load"}}) {
            recorder_->events.clear();
            atCompletion.clear();
            // The round number in the query gives each load an address of its own, while the
            // server still finds the page by its path.
            Load(server_.Url(std::string(page) + "?r=" + std::to_string(round)));
            EXPECT_EQ(atCompletion, title) << page << " round " << round << "\n" << recorder_->Log(top);
            std::string heard;
            for (auto& e : recorder_->events) {
                // Stops at the top's completion, so a title announced after it is not counted.
                if (e.id == webbrowser::evt::DocumentComplete && e.disp == top) break;
                if (e.id == webbrowser::evt::TitleChange) heard = e.text;
            }
            EXPECT_EQ(heard, title) << "TitleChange comes before DocumentComplete: " << page << " round " << round;
        }
    }
    recorder_->after = nullptr;
}

// Covers two ways to save round trips: the current document is answered without asking the page,
// and a list of member paths is read with one request.
TEST_F(BrowserTest, SeveralMembersAreReadInOneRequestAndTheDocumentIsKnownWithoutOne) {
    Load(server_.Url("/a.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    ASSERT_TRUE(doc);
    // The document the page shows is known on this side: asked again while
    // the page's process is stopped, it answers at once.
    EXPECT_EQ(DocumentWhileThePageIsStopped().get(), doc.get());
    {
        // Where the page cannot be asked, there is no document, as before.
        winui::NoWaitScope refused;
        EXPECT_FALSE(browser_->Document());
    }

    Variant row;
    // Paths are separated by commas and may go through several objects with dots. Each gives one
    // value in the row, in the order asked: seven paths, seven values.
    ASSERT_EQ(com::CallMethod(doc.get(), webbrowser::kValuesName,
                              {Variant("title, body.tagName,body,parentWindow.document,noSuch.x,links.length,body.noSuch")},
                              &row),
              S_OK);
    // Refers into row, which later calls fill again, so v is used up before them.
    const auto& v = row.items();
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0].asString(), "A");
    EXPECT_EQ(v[1].asString(), "BODY");
    ASSERT_TRUE(v[2].asDispatch());
    EXPECT_EQ(Get(v[2].asDispatch().get(), "tagName").asString(), "BODY") << "an element comes as its object";
    ComPtr<IDispatch> asDoc;
    EXPECT_EQ(v[2].asDispatch()->QueryInterface(webbrowser::IID_IHTMLDocument2, asDoc.put_void()), E_NOINTERFACE);
    ASSERT_TRUE(v[3].asDispatch());
    EXPECT_EQ(v[3].asDispatch().get(), doc.get()) << "a document comes as the document object";
    EXPECT_TRUE(v[4].isNull()) << "nothing on the way";
    EXPECT_EQ(v[5].asI4(), 1);
    EXPECT_TRUE(v[6].isNull()) << "no such member";

    // A new document: the one before is gone, the new one is asked for.
    Load(server_.Url("/b.html"));
    // The batched read on the old document fails as a whole; it gives no row of nulls that might
    // pass for empty values.
    HRESULT hr = com::CallMethod(doc.get(), webbrowser::kValuesName, {Variant("title")}, &row);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    ComPtr<IDispatch> next = browser_->Document();
    ASSERT_TRUE(next);
    EXPECT_NE(next.get(), doc.get());
    ASSERT_EQ(com::CallMethod(next.get(), webbrowser::kValuesName, {Variant("title")}, &row), S_OK);
    EXPECT_EQ(row.items()[0].asString(), "B");
}

// Stops the page's process at the moment a navigation is decided and asks for the document. No
// answer is right there, since the page might already have moved on; once the new page is loaded,
// it is known without asking again.
TEST_F(BrowserTest, OnceANavigationIsDecidedTheDocumentIsAskedOfThePageUntilItFinishesLoading) {
    Load(server_.Url("/a.html"));
    ComPtr<IDispatch> a = browser_->Document();
    ASSERT_TRUE(a);
    // The page may commit the new document before this side hears of it:
    // from the decision on, the document known here is not the answer.
    bool asked = false;
    ComPtr<IDispatch> during;
    recorder_->after = [&](const Recorder::Event& e) {
        // Just the first BeforeNavigate2 is used. The flag is set before the read, so an event
        // that came in during it would not start another.
        if (e.id != webbrowser::evt::BeforeNavigate2 || asked) return;
        asked = true;
        // The stopped page cannot answer, so after 300 ms the result is null, unless the old
        // document was wrongly handed out.
        during = DocumentWhileThePageIsStopped(300);
    };
    Load(server_.Url("/b.html"));
    recorder_->after = nullptr;
    ASSERT_TRUE(asked);
    EXPECT_FALSE(during) << "answered from what was known before the decision";
    // Loaded: known again without asking.
    ComPtr<IDispatch> b = browser_->Document();
    ASSERT_TRUE(b);
    EXPECT_EQ(Get(b.get(), "title").asString(), "B");
    EXPECT_EQ(DocumentWhileThePageIsStopped().get(), b.get());
}

// With the limit at one process, a second view has to join the process of the first. Each must
// keep its own document, and both must be told when the process they share dies.
TEST_F(BrowserTest, ViewsBeyondTheProcessBudgetShareAPageProcess) {
    const int saved = WebBrowser::ProcessLimit();
    WebBrowser::SetProcessLimit(1);
    auto other = WebBrowser::Create();
    // The limit is needed only while the view is created and is put back at once, so that other
    // tests get their usual processes.
    WebBrowser::SetProcessLimit(saved);
    other->CreateWindow(frame_, 0, 0, 300, 200);
    auto rec2 = com::MakeObject<Recorder>();
    DWORD c2 = 0;
    com::Advise(other.get(), webbrowser::DIID_DWebBrowserEvents2, rec2.get(), &c2);
    Load(server_.Url("/a.html"));
    other->Navigate2(Variant(server_.Url("/b.html")));
    IDispatch* top2 = other.get();
    ASSERT_TRUE(RunUntil([&] { return rec2->HasTopComplete(top2); }));
    std::int64_t pid = browser_->PageProcessId();
    EXPECT_EQ(other->PageProcessId(), pid);
    // Each keeps its own page, and hears the end of the process they share.
    EXPECT_EQ(Get(browser_->Document().get(), "title").asString(), "A");
    EXPECT_EQ(Get(other->Document().get(), "title").asString(), "B");
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // One kill and two reports: each recorder listens to its own browser and must hear of the end
    // separately.
    EXPECT_TRUE(RunUntil([&] {
        return !recorder_->Of(webbrowser::evt::PageProcessEnded).empty() && !rec2->Of(webbrowser::evt::PageProcessEnded).empty();
    }));
    other->Close();
}

}  // namespace

namespace {

// Two frames without names load the same address, so neither name nor address can tell them apart;
// the browser objects must do so in every event.
TEST_F(BrowserTest, TwoUnnamedFramesWithOneAddressAreTwoObjectsInEveryEvent) {
    Load(server_.Url("/twins.html"));
    const std::string a = server_.Url("/a.html");
    // Gathers the distinct objects that an event kind named for this address. Two events from one
    // object count once, so a size of 2 means two separate frames.
    auto objectsOf = [&](DISPID id) {
        std::set<IDispatch*> found;
        for (auto& e : recorder_->Of(id))
            if (e.text == a) found.insert(e.disp);
        return found;
    };
    ASSERT_TRUE(RunUntil([&] { return objectsOf(webbrowser::evt::DocumentComplete).size() == 2; }))
        << recorder_->Log(browser_.get());
    auto before = objectsOf(webbrowser::evt::BeforeNavigate2);
    EXPECT_EQ(before.size(), 2u) << recorder_->Log(browser_.get());
    // The same two objects in each kind of event: a mix-up between the twins that brought in a
    // third object would show here.
    EXPECT_EQ(before, objectsOf(webbrowser::evt::NavigateComplete2));
    EXPECT_EQ(before, objectsOf(webbrowser::evt::DocumentComplete));
    EXPECT_FALSE(before.count(browser_.get()));
}

}  // namespace

namespace {

// Loads a frameset over an ordinary page. In each of the three event kinds the top object must
// come with the frameset's own address and two other objects with the frames, so that no frame's
// navigation is taken for the top's.
TEST_F(BrowserTest, AFramesetsNamedFramesAreTheirOwnObjectsAndTheTopKeepsItsAddress) {
    Load(server_.Url("/a.html"));
    recorder_->events.clear();
    Load(server_.Url("/frameset.html"));
    IDispatch* top = browser_.get();
    for (DISPID id : {webbrowser::evt::BeforeNavigate2, webbrowser::evt::NavigateComplete2,
                      webbrowser::evt::DocumentComplete}) {
        std::set<IDispatch*> frames;
        for (auto& e : recorder_->Of(id)) {
            if (e.disp == top) EXPECT_EQ(e.text, server_.Url("/frameset.html")) << id << "\n" << recorder_->Log(top);
            else frames.insert(e.disp);
        }
        EXPECT_EQ(frames.size(), 2u) << id << "\n" << recorder_->Log(top);
    }
    EXPECT_EQ(browser_->LocationURL(), server_.Url("/frameset.html"));
}

}  // namespace

namespace {

// A host that reads the page inside the top's NavigateComplete2 sees no
// other event meanwhile (a frame's would otherwise run inside the read and
// come before the top's in the host's eyes); each frame commits before it
// completes, and a frame document's nameProp is its file name.
TEST_F(BrowserTest, NoEventRunsInsideAReadAndFramesCommitBeforeTheyComplete) {
    Load(server_.Url("/a.html"));
    recorder_->events.clear();
    IDispatch* top = browser_.get();
    const std::string url = server_.Url("/frameset.html");
    int reads = 0, inside = 0;
    recorder_->after = [&](const Recorder::Event& e) {
        // Acts on the top's commit of this page alone; other events pass through untouched.
        if (e.id != webbrowser::evt::NavigateComplete2 || e.disp != top || e.text != url) return;
        for (int i = 0; i < 5; ++i) {
            // The current event is already in the log when the hook runs, so any growth during the
            // read means that another event was delivered inside it.
            std::size_t before = recorder_->events.size();
            ComPtr<IDispatch> doc = browser_->Document();
            Variant v;
            if (doc) com::GetProperty(doc.get(), "title", &v);
            ++reads;
            if (recorder_->events.size() != before) ++inside;
        }
    };
    Load(url);
    recorder_->after = nullptr;
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(inside, 0) << recorder_->Log(top);
    const auto& ev = recorder_->events;
    // Maps each frame's object to the place of its first commit in the log; emplace keeps the
    // first entry if there are more.
    std::map<IDispatch*, std::size_t> committed;
    std::set<std::string> names;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        // Skips the top and the events without a browser object, such as titles and progress.
        if (ev[i].disp == top || !ev[i].disp) continue;
        if (ev[i].id == webbrowser::evt::NavigateComplete2) committed.emplace(ev[i].disp, i);
        if (ev[i].id == webbrowser::evt::DocumentComplete) {
            auto c = committed.find(ev[i].disp);
            // A completion needs an earlier commit of the same object, otherwise the host would
            // hear of a finished document it was never told about.
            EXPECT_TRUE(c != committed.end() && c->second < i) << ev[i].text << "\n" << recorder_->Log(top);
            ComPtr<IDispatch> doc = Get(ev[i].disp, "Document").asDispatch();
            ASSERT_TRUE(doc);
            names.insert(Get(doc.get(), "nameProp").asString());
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.html", "b.html"}));
    ComPtr<IDispatch> doc = browser_->Document();
    EXPECT_EQ(Get(doc.get(), "nameProp").asString(), "frameset.html");
}

}  // namespace

namespace {

// The engine keeps its cache below the temporary Internet files folder and
// its cookies in the cookies folder, both private to the user.
TEST_F(BrowserTest, TheEngineStoresItsCacheAndCookiesInTheSpecialFolders) {
    Load(server_.Url("/a.html"));
    ComPtr<IDispatch> doc = browser_->Document();
    ASSERT_TRUE(doc);
    // The max-age makes the cookie outlast the session, which gives the engine something to write
    // to disk.
    ASSERT_EQ(com::PutProperty(doc.get(), "cookie", Variant("kept=1; max-age=3600")), S_OK);
    const std::filesystem::path cookies = shell::SpecialFolderPath(shell::CSIDL_COOKIES);
    // The file is written some time after the cookie is set, hence the wait of up to ten seconds.
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(cookies / "cookies.sqlite"); }, 10000)) << cookies;
    const std::filesystem::path cache = shell::SpecialFolderPath(shell::CSIDL_INTERNET_CACHE);
    // Every level is checked, from the two special folders down to the engine's own, as each
    // directory has its own mode.
    for (const auto& p : {cookies, cache, cache / "Content.IE5", cache / "Content.IE5" / "webkit"}) {
        struct stat st{};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        // Masks off the file type; 0700 means that the owner alone can read, write and enter.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
}

}  // namespace

namespace {

// A window a page's script opens from a click: the host reads that click's
// keys and button during NewWindow2 (a Ctrl- or Shift-click on a script link
// decides on them), not keys forced up.
TEST_F(BrowserTest, AScriptsWindowFromAClickCarriesTheClicksKeys) {
    Load(server_.Url("/popup.html"));
    recorder_->cancelNewWindow = true;
    struct Case {
        guint state;
        bool shift, ctrl;
    };
    // Ctrl, Shift and no key in turn. The last case would show a modifier left over from the
    // clicks before it.
    for (const Case& c : {Case{GDK_CONTROL_MASK, false, true}, Case{GDK_SHIFT_MASK, true, false}, Case{0, false, false}}) {
        recorder_->events.clear();
        ClickAt(browser_.get(), 10, 10, c.state);
        ASSERT_TRUE(RunUntil([&] { return recorder_->Of(webbrowser::evt::NewWindow2).size() == 1; })) << c.state;
        auto opened = recorder_->Of(webbrowser::evt::NewWindow2).front();
        // The window comes from script, but from within a click, so it counts as asked for by the
        // user.
        EXPECT_TRUE(opened.gesture);
        EXPECT_EQ(opened.shift, c.shift) << c.state;
        EXPECT_EQ(opened.ctrl, c.ctrl) << c.state;
        EXPECT_TRUE(opened.left) << c.state;
        EXPECT_GE(winui::GetAsyncKeyState(winui::VK_CONTROL), 0) << "afterwards the live state again";
    }
}

// A closed view keeps nothing of its page alive, even while its object is
// still held: the resources it loaded are let go with it.
TEST_F(BrowserTest, AClosedViewLetsItsPageGo) {
    // A browser of its own, since the test closes it and goes on holding it, which the fixture's
    // browser is not meant for.
    ComPtr<WebBrowser> b = WebBrowser::Create();
    b->CreateWindow(frame_, 0, 0, 600, 400);
    auto seen = com::MakeObject<Recorder>();
    DWORD cookie = 0;
    ASSERT_EQ(com::Advise(b.get(), webbrowser::DIID_DWebBrowserEvents2, seen.get(), &cookie), S_OK);
    ASSERT_EQ(b->Navigate2(Variant(server_.Url("/a.html"))), S_OK);
    ASSERT_TRUE(RunUntil([&] { return seen->HasTopComplete(b.get()); }));
    // A borrowed pointer: the test takes no reference, so it does not itself keep the resource
    // alive.
    WebKitWebResource* main = webkit_web_view_get_main_resource(b->View());
    ASSERT_NE(main, nullptr);
    bool resourceGone = false, viewGone = false;
    auto note = [](gpointer d, GObject*) { *static_cast<bool*>(d) = true; };
    // A weak reference sets the flag when the object is disposed of, without keeping it alive. The
    // view and its main resource are watched separately, because either could be held by something
    // else.
    g_object_weak_ref(G_OBJECT(main), note, &resourceGone);
    g_object_weak_ref(G_OBJECT(b->View()), note, &viewGone);
    b->Close();
    // The wait also makes sure that both callbacks have written to the local flags before these go
    // out of scope.
    EXPECT_TRUE(RunUntil([&] { return resourceGone && viewGone; })) << "closed, the object still held";
    b = nullptr;
    seen = nullptr;
}

// A click's keys carry over to a script's window for a while, but not into
// the next page: a window its timer opens right after it loads is no click's.
TEST_F(BrowserTest, APressOnThePageBeforeIsNotCarriedIntoTheNext) {
    Load(server_.Url("/a.html"));
    recorder_->cancelNewWindow = true;
    recorder_->events.clear();
    // The Shift-click goes to the page that is about to be left; its keys and button are what must
    // not turn up later.
    ClickAt(browser_.get(), 300, 300, GDK_SHIFT_MASK);
    Load(server_.Url("/popup.html?timer"));
    ASSERT_TRUE(RunUntil([&] { return recorder_->Of(webbrowser::evt::NewWindow2).size() == 1; }));
    auto opened = recorder_->Of(webbrowser::evt::NewWindow2).front();
    EXPECT_EQ(opened.text, server_.Url("/a.html?timer"));
    EXPECT_FALSE(opened.gesture);
    EXPECT_FALSE(opened.left) << "the press ended with its page";
    EXPECT_FALSE(opened.shift);
}

// Answers the save-file chooser as told and keeps what it was asked.
class SavePrompter : public winui::IPrompter {
public:
    // Message boxes are answered with 1 at once, so none can hold up a test.
    int MsgBox(const std::string&, unsigned, const std::string&) override { return 1; }
    bool SaveFile(winui::SaveFileRequest& r) override {
        // The request is copied before the answer is filled in, so asked shows what the browser
        // proposed.
        asked = r;
        if (answer.empty()) return false;
        r.fileName = answer;
        r.filterIndex = kind;
        return true;
    }
    winui::SaveFileRequest asked;
    std::string answer;  // "": cancel
    // The position of the chosen filter, counted from 0: here 0 is the complete page and 1 is HTML
    // only.
    int kind = 0;
};

// Runs Save As three times: cancelled, as a complete page and as HTML only. The first must write
// nothing, and the last must give the served bytes unchanged.
TEST_F(BrowserTest, SaveAsWritesTheCompletePageOrTheBytesAsReceived) {
    SavePrompter p;
    // The prompter is set for the whole program while p is local to this test, so the previous one
    // is put back at the end.
    winui::IPrompter* before = winui::SetPrompter(&p);
    Load(server_.Url("/a.html"));
    testsupport::TempDir dir;
    // Cancelled: nothing written, no failure.
    EXPECT_EQ(browser_->ExecWB(webbrowser::OLECMDID_SAVEAS, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(p.asked.fileName, "A") << "named from the title";
    EXPECT_EQ(p.asked.filter, "Web Page, complete (*.mht)|*.mht|Web Page, HTML only (*.htm)|*.htm");
    EXPECT_TRUE(p.asked.overwritePrompt);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Complete, named without an extension: an MHTML archive with the page's text.
    p.answer = (dir / "page").string();
    p.kind = 0;
    ASSERT_EQ(browser_->ExecWB(webbrowser::OLECMDID_SAVEAS, 0, nullptr, nullptr), S_OK);
    // The name was given without an extension; .mht was added to fit the chosen kind.
    ASSERT_TRUE(std::filesystem::exists(dir / "page.mht"));
    const std::string mht = testsupport::ReadFile(dir / "page.mht");
    EXPECT_NE(mht.find("MIME-Version: 1.0"), std::string::npos);
    EXPECT_NE(mht.find("frame a"), std::string::npos);

    // HTML only: the bytes the server sent, not the page written out again.
    p.answer = (dir / "only.htm").string();
    p.kind = 1;
    ASSERT_EQ(browser_->ExecWB(webbrowser::OLECMDID_SAVEAS, 0, nullptr, nullptr), S_OK);
    // Compared byte for byte with the fixture: a page written out again from its parsed form would
    // hardly match.
    EXPECT_EQ(testsupport::ReadFile(dir / "only.htm"),
              testsupport::ReadFile(testsupport::SourceDir() / "platform/webkit/testdata/a.html"));
    winui::SetPrompter(before);
}

TEST(SafeFileName, ATitleBecomesOneSafeFileName) {
    // Characters that file names cannot hold, such as / : and ?, turn into underscores one for
    // one; tabs and line breaks turn into blanks, so CR and LF give two. Dots and blanks at the
    // ends go, and an empty title becomes Untitled. In the last case the name ends after 99 bytes,
    // before the two-byte character.
    const std::pair<std::string, std::string> cases[] = {
        {"News: today / tomorrow?", "News_ today _ tomorrow_"},
        {"a\tb\r\nc", "a b  c"},
        {"  .. dots and blanks .. ", "dots and blanks"},
        {"", "Untitled"},
        {"<>|*\"\\", "______"},
        {std::string(99, 'x') + "\xc3\xa9" + "y", std::string(99, 'x')},  // not cut inside a character
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(webbrowser::SafeFileName(title), name) << title;
}

// Answers the first page-setup or print dialog that shows: page setup with
// the page given, print once the file printer is the one chosen.
struct DialogAnswer {
    // Borrowed from the test; when null, the page setup dialog is accepted as it stands.
    GtkPageSetup* setup = nullptr;
    bool cancel = false;
    bool answered = false;
    bool gaveUp = false;  // the file printer never came: cancelled, so the test ends
    int ticks = 0;
    guint source = 0;
    // The commands return only when their dialog has been closed, so the answer has to come from a
    // timer that fires while the dialog is running. The object must therefore exist before the
    // command is called.
    DialogAnswer() { source = g_timeout_add(50, &DialogAnswer::Poll, this); }
    ~DialogAnswer() {
        // The timer holds a pointer to this object, so it must not outlive it. A source of 0 means
        // that the timer has already ended itself.
        if (source) g_source_remove(source);
    }
    // Looks through the open windows every 50 ms, answers the first dialog it knows and then
    // stops. A dialog that is not ready is left for the next tick.
    static gboolean Poll(gpointer d) {
        auto* a = static_cast<DialogAnswer*>(d);
        // After 200 ticks, about ten seconds, it switches to cancelling, so that a dialog that
        // never becomes ready cannot hang the test.
        if (++a->ticks > 200) a->gaveUp = a->cancel = true;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l && !a->answered; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(w)) continue;
            if (GTK_IS_PAGE_SETUP_UNIX_DIALOG(w)) {
                if (a->setup) gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(w), a->setup);
            } else if (GTK_IS_PRINT_UNIX_DIALOG(w)) {
                GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(w));
                // Printers are found little by little, so the selected one may be missing or
                // another at first. The dialog is accepted once the file printer is selected; a
                // cancel need not wait for that.
                if (!a->cancel && (!p || std::string(gtk_printer_get_name(p)) != "Print to File")) continue;
            } else {
                continue;
            }
            gtk_dialog_response(GTK_DIALOG(w), a->cancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
            a->answered = true;
        }
        // Frees the list only; the windows belong to GTK.
        g_list_free(tops);
        if (!a->answered) return G_SOURCE_CONTINUE;
        // Returning G_SOURCE_REMOVE ends the timer, so its id is cleared to keep the destructor
        // from removing it a second time.
        a->source = 0;
        return G_SOURCE_REMOVE;
    }
};

// Chooses landscape in the page setup dialog, then checks it in the kept setup, in the stored one
// and in a PDF printed afterwards.
TEST_F(BrowserTest, PageSetupIsKeptAndThePrintToAFileFollowsIt) {
    Load(server_.Url("/a.html"));
    testsupport::TempDir dir;
    GtkPageSetup* wide = gtk_page_setup_new();
    gtk_page_setup_set_orientation(wide, GTK_PAGE_ORIENTATION_LANDSCAPE);
    {
        DialogAnswer a;
        a.setup = wide;
        EXPECT_EQ(browser_->ExecWB(webbrowser::OLECMDID_PAGESETUP, 0, nullptr, nullptr), S_OK);
        ASSERT_TRUE(a.answered) << "no page setup dialog";
    }
    g_object_unref(wide);
    EXPECT_EQ(gtk_page_setup_get_orientation(webbrowser::KeptPageSetup()), GTK_PAGE_ORIENTATION_LANDSCAPE);
    // Stored for the next run, and read back as it was.
    GtkPageSetup* next = gtk_page_setup_new();
    // Loaded into a new setup, which starts out in portrait, so landscape can only have come from
    // the store.
    webbrowser::LoadPageSetup(next);
    EXPECT_EQ(gtk_page_setup_get_orientation(next), GTK_PAGE_ORIENTATION_LANDSCAPE);
    EXPECT_STREQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(next)),
                 gtk_paper_size_get_name(gtk_page_setup_get_paper_size(webbrowser::KeptPageSetup())));
    EXPECT_NEAR(gtk_page_setup_get_top_margin(next, GTK_UNIT_MM),
                gtk_page_setup_get_top_margin(webbrowser::KeptPageSetup(), GTK_UNIT_MM), 0.01);
    g_object_unref(next);

    // The program's own settings object and not a copy: what is set here applies to the print
    // commands below, and the test does not release it.
    GtkPrintSettings* s = webbrowser::KeptPrintSettings();
    gtk_print_settings_set_printer(s, "Print to File");
    const std::string pdf = (dir / "out.pdf").string();
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");

    // Cancelled: no failure, nothing printed.
    {
        DialogAnswer a;
        a.cancel = true;
        EXPECT_EQ(browser_->ExecWB(webbrowser::OLECMDID_PRINT, 0, nullptr, nullptr), S_OK);
        ASSERT_TRUE(a.answered) << "no print dialog";
    }
    // Pumps for a fixed 300 ms, because there is no event to wait for when nothing is to be
    // printed.
    RunUntil([] { return false; }, 300);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    {
        DialogAnswer a;
        EXPECT_EQ(browser_->ExecWB(webbrowser::OLECMDID_PRINT, 0, nullptr, nullptr), S_OK);
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no print dialog with the file printer";
    }
    std::string bytes;
    // Printing continues after the command has returned. %%EOF closes a PDF, so finding it means
    // that the file is complete and not just begun.
    ASSERT_TRUE(RunUntil([&] {
        bytes = std::filesystem::exists(pdf) ? testsupport::ReadFile(pdf) : std::string();
        return bytes.find("%%EOF") != std::string::npos;
    }, 20000)) << "no PDF written";
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with %PDF.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // The page lies on its side: wider than high.
    const size_t box = bytes.find("/MediaBox");
    ASSERT_NE(box, std::string::npos);
    double x0 = 0, y0 = 0, w = 0, h = 0;
    // The four numbers are two opposite corners, so w and h are coordinates and not sizes until
    // the first corner is taken off. A sideways page such as [0 0 842 595] gives 842 against 595.
    ASSERT_EQ(std::sscanf(bytes.c_str() + bytes.find('[', box) + 1, "%lf %lf %lf %lf", &x0, &y0, &w, &h), 4);
    EXPECT_GT(w - x0, h - y0);
}

// Stores a setup that differs from the defaults and reads it back, then spoils the stored values
// and checks that loading leaves a new setup's own values in place of the bad ones.
TEST(PageSetupStore, MarginsPaperAndOrientationComeBackAndDamagedValuesAreLeftOut) {
    GtkPageSetup* a = gtk_page_setup_new();
    GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
    gtk_page_setup_set_paper_size(a, letter);
    gtk_paper_size_free(letter);
    gtk_page_setup_set_orientation(a, GTK_PAGE_ORIENTATION_LANDSCAPE);
    gtk_page_setup_set_top_margin(a, 1.25, GTK_UNIT_INCH);
    gtk_page_setup_set_left_margin(a, 0.5, GTK_UNIT_INCH);
    webbrowser::StorePageSetup(a);
    g_object_unref(a);

    GtkPageSetup* b = gtk_page_setup_new();
    webbrowser::LoadPageSetup(b);
    EXPECT_STREQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(b)), GTK_PAPER_NAME_LETTER);
    EXPECT_EQ(gtk_page_setup_get_orientation(b), GTK_PAGE_ORIENTATION_LANDSCAPE);
    // The margins are stored as text, so they are compared within a small tolerance.
    EXPECT_NEAR(gtk_page_setup_get_top_margin(b, GTK_UNIT_INCH), 1.25, 1e-6);
    EXPECT_NEAR(gtk_page_setup_get_left_margin(b, GTK_UNIT_INCH), 0.5, 1e-6);
    g_object_unref(b);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\PageSetup", 0, KEY_ALL_ACCESS,
                            &key), ERROR_SUCCESS);
    // One unusable value of each sort: a negative margin, a margin that is no number, an unknown
    // paper and an unknown orientation. The length includes the closing zero, as registry strings
    // are stored with it.
    for (auto [name, value] : {std::pair{"margin_top", "-3"}, std::pair{"margin_left", "wide"},
                               std::pair{"paper_size", "no_such_paper"}, std::pair{"orientation", "sideways"}})
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), std::strlen(value) + 1);
    RegCloseKey(key);
    GtkPageSetup* c = gtk_page_setup_new();
    // The new setup's own values are noted before loading, since they depend on the system's
    // defaults and cannot be written into the test.
    const double top = gtk_page_setup_get_top_margin(c, GTK_UNIT_INCH);
    const std::string paper = gtk_paper_size_get_name(gtk_page_setup_get_paper_size(c));
    webbrowser::LoadPageSetup(c);
    EXPECT_DOUBLE_EQ(gtk_page_setup_get_top_margin(c, GTK_UNIT_INCH), top);
    EXPECT_EQ(gtk_paper_size_get_name(gtk_page_setup_get_paper_size(c)), paper);
    EXPECT_EQ(gtk_page_setup_get_orientation(c), GTK_PAGE_ORIENTATION_PORTRAIT);
    g_object_unref(c);
}

// The page calls print itself, with no command from the host. Its dialog must still start from the
// kept page setup and the kept printer, which the PDF's place and shape show.
TEST_F(BrowserTest, APagesOwnPrintStartsFromTheKeptPageSetupAndPrinter) {
    testsupport::TempDir dir;
    const std::string pdf = (dir / "own.pdf").string();
    // Set on the kept object directly, as no page setup dialog is needed here.
    gtk_page_setup_set_orientation(webbrowser::KeptPageSetup(), GTK_PAGE_ORIENTATION_LANDSCAPE);
    GtkPrintSettings* s = webbrowser::KeptPrintSettings();
    gtk_print_settings_set_printer(s, "Print to File");
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    server_.Add("selfprint.html", "<html><body>printed by itself<script>setTimeout(function () { print(); }, 50);"
                                  "</script></body></html>");
    // Made before the page is loaded, because the page prints 50 ms after its script runs and the
    // dialog may open while Load is still waiting.
    DialogAnswer a;
    Load(server_.Url("/selfprint.html"));
    ASSERT_TRUE(RunUntil([&] { return a.answered; })) << "no print dialog";
    // Giving up means that the file printer never became the selected one, so the dialog did not
    // take over the kept settings.
    ASSERT_FALSE(a.gaveUp) << "the page's print did not start from the kept printer";
    std::string bytes;
    ASSERT_TRUE(RunUntil([&] {
        bytes = std::filesystem::exists(pdf) ? testsupport::ReadFile(pdf) : std::string();
        return bytes.find("%%EOF") != std::string::npos;
    }, 20000)) << "no PDF written";
    const size_t box = bytes.find("/MediaBox");
    ASSERT_NE(box, std::string::npos);
    double x0 = 0, y0 = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(bytes.c_str() + bytes.find('[', box) + 1, "%lf %lf %lf %lf", &x0, &y0, &w, &h), 4);
    EXPECT_GT(w - x0, h - y0) << "the kept page setup";
}

}  // namespace

