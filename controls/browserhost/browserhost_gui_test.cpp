// The browser host control as a host meets it: registered, made through COM
// on a real frame, driven by dispatch id against pages served on 127.0.0.1,
// heard through its events by two hosts at once.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/control.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/pageserver.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/wininet/history/history_writer.h"
#include "platform/wininet/urlfuncs.h"

namespace {

using namespace browserhost;

// Runs once before the tests: starts the toolkit, then registers the control's module so that
// CoCreateInstance can find it.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // REGSVR and WBC_MODULE must be set in the environment; a null from getenv cannot be
        // joined into the command.
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// Runs during static initialization, ahead of the tests. The framework takes ownership of the
// environment and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Fills the base class of the same name with the pages the tests share; a test may add more to its
// own instance.
class PageServer : public webbrowser::PageServer {
public:
    PageServer() {
        // The body has no margin, so the link starts in the top left corner and a click at 8, 8
        // falls on it. The button gives a test a way to make the page open a window.
        Add("page.html",
            "<html><head><title>Host page</title></head>"
            "<body style='margin:0'><a id='l' href='/other.html'>Other</a><img id='i' src='/pixel.gif'>"
            "<button id='pop' onclick=\"window.open('/other.html')\">open</button></body></html>");
        Add("other.html", "<html><head><title>Other page</title></head><body></body></html>");
        // The picture covers the first 40 by 40 pixels and lies inside a link, so a click at 10,
        // 10 hits both. The other links cover file endings, one in capitals and with a query
        // behind it.
        Add("linked.html",
            "<html><head><title>Linked picture</title></head><body style='margin:0'>"
            "<a id='pl' href='/clip.avi'><img id='pi' src='/pixel.gif' style='display:block;width:40px;height:40px'>"
            "</a><a id='mpg' href='/a.mpg'>m</a><a id='mpeg' href='/b.MPEG?x=1'>m</a><a id='mov' href='/c.mov'>m</a>"
            "<a id='wmv' href='/d.wmv'>m</a><a id='gif' href='/e.gif'>g</a><a id='other' href='/f.xyz'>o</a>"
            "</body></html>");
        Add("pixel.gif", testsupport::ReadFile(testsupport::SourceDir() / "platform/webkit/testdata/pixel.gif"));
    }
};

// One host's sink: records what it heard and answers as told.
class HostSink final : public com::DispatchObject {
public:
    HostSink() : DispatchObject(DIID__DTBL_WB_Control_Events) {}
    // Overrides Invoke itself instead of filling a method table, so an event without a case below
    // is still recorded in heard. Answers to the control go back by setting an argument in place.
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        heard.push_back(id);
        switch (id) {
            case ev::BeforeNavigate2:
                urls.push_back("before " + args[1].asString());
                // Searching for an empty string would match every address and cancel each load.
                // With no cancelUrl the search is for a control character, which these addresses
                // do not contain.
                if (args[1].asString().find(cancelUrl.empty() ? "\x01" : cancelUrl) != std::string::npos)
                    args[6].set(Variant(true));
                break;
            case ev::NavigateComplete2: urls.push_back("nav " + args[1].asString()); break;
            case ev::DocumentComplete:
                urls.push_back("done " + args[1].asString());
                // Counts only completions that bring the browser object along; Load waits for this
                // number to grow.
                if (args[0].isObject()) ++completes;
                break;
            case ev::TitleChange: title = args[0].asString(); break;
            case ev::NewWindow2:
                ++newWindows;
                // With openWindow set, the host either hands over a browser in the first argument
                // or, if it could not make one, cancels through the second. Without it the event
                // is only counted.
                if (openWindow) {
                    // The host makes its new control and hands over its browser at once.
                    ComPtr<IDispatch> b = openWindow();
                    if (b) args[0].set(Variant(b));
                    else args[1].set(Variant(true));
                }
                break;
            case ev::ProgressChange:
                // The second argument is the maximum. It has to be above zero, or a report of 0
                // out of 0 would pass as complete.
                if (args[1].asI4() > 0 && args[0].asI4() == args[1].asI4()) progressFull = true;
                break;
            case ev::ShowContextMenu:
                // Everything is copied or referenced during the event, since the test looks at it
                // only after the event has returned.
                menuKind = args[0].asI4();
                menuPoint = args[1].bytes();
                menuElement = args[3].isObject() ? args[3].asDispatch() : nullptr;
                menuTarget = args[2].isObject() ? args[2].asDispatch() : nullptr;
                if (menuElement) {
                    // Reads a host makes to build its menu, while the page
                    // cannot be asked.
                    Variant v;
                    if (SUCCEEDED(com::GetProperty(menuElement.get(), "href", &v))) menuHref = v.asString();
                    if (SUCCEEDED(com::GetProperty(menuElement.get(), "tagName", &v))) menuTag = v.asString();
                }
                // doc is set by the test before the click. Each read depends on the one before it,
                // and a failure leaves the text empty. The selection is kept as type and text
                // around a colon, so "None:" means nothing is selected.
                if (doc) {
                    Variant active, tag, sel, type, range, text;
                    if (SUCCEEDED(com::GetProperty(doc.get(), "activeElement", &active)) && active.asDispatch() &&
                        SUCCEEDED(com::GetProperty(active.asDispatch().get(), "tagName", &tag)))
                        activeTag = tag.asString();
                    if (SUCCEEDED(com::GetProperty(doc.get(), "selection", &sel)) && sel.asDispatch() &&
                        SUCCEEDED(com::GetProperty(sel.asDispatch().get(), "type", &type)) &&
                        SUCCEEDED(com::CallMethod(sel.asDispatch().get(), "createRange", {}, &range)) &&
                        range.asDispatch() && SUCCEEDED(com::GetProperty(range.asDispatch().get(), "text", &text)))
                        selection = type.asString() + ":" + text.asString();
                }
                if (menuTarget) {
                    // A status query while the menu is asked for: work
                    // waiting for the next idle turn must still wait.
                    bool* ran = &idleRanDuringMenu;
                    *ran = false;
                    // Serves as a probe: if the status query below ran the main loop, this idle
                    // source would fire and set the flag.
                    guint idle = g_idle_add(
                        [](gpointer d) -> gboolean {
                            *static_cast<bool*>(d) = true;
                            return G_SOURCE_REMOVE;
                        },
                        ran);
                    Variant st;
                    com::CallMethod(menuTarget.get(), "QueryStatus", {Variant(std::int32_t{15})}, &st);
                    menuCopyStatus = st.asI4();
                    // A source that has fired is already gone and must not be removed twice. One
                    // still waiting has to be removed, since it holds a pointer into this sink.
                    if (!*ran) g_source_remove(idle);
                }
                if (engineMenu) args[4].set(Variant(true));
                break;
            case ev::TranslateAccelerator:
                // Argument 0 is the key message as raw bytes, argument 3 the modifier mask, and
                // argument 4 takes the answer that the host has used the key.
                accel.push_back(args[0].bytes());
                accelMask = args[3].asI4();
                if (takeAccelerators) args[4].set(Variant(true));
                break;
            case ev::KeyDown:
            case ev::KeyUp:
                // Written as event id, key code and shift mask: "-602:16/1" is a KeyDown for code
                // 16 with mask 1.
                keys.push_back(std::to_string(id) + ":" + std::to_string(args[0].asI4()) + "/" +
                               std::to_string(args[1].asI4()));
                break;
            case ev::KeyPress: keys.push_back("press:" + std::to_string(args[0].asI4())); break;
            case ev::PageProcessEnded: endReason = args[0].asI4(); break;
        }
        return S_OK;
    }
    bool Heard(DISPID id) const { return std::find(heard.begin(), heard.end(), id) != heard.end(); }

    std::vector<DISPID> heard;
    std::vector<std::string> urls, keys;
    std::vector<std::vector<std::uint8_t>> accel;
    int accelMask = 0;
    std::string title, cancelUrl;
    int completes = 0;
    int newWindows = 0;
    // Called from inside NewWindow2; left empty, the host offers no control of its own.
    std::function<ComPtr<IDispatch>()> openWindow;
    bool progressFull = false;
    bool engineMenu = false;
    bool takeAccelerators = false;
    // Starts below zero so that a test can wait for a menu kind of 0 or more; endReason uses -1 in
    // the same way, because 0 is a real reason.
    std::int32_t menuKind = -1;
    std::int32_t endReason = -1;
    bool idleRanDuringMenu = false;
    std::int32_t menuCopyStatus = -1;
    std::vector<std::uint8_t> menuPoint;
    // The first two are filled by the menu event; doc is given by the test and switches on the
    // reads of focus and selection.
    ComPtr<IDispatch> menuElement, menuTarget, doc;
    std::string menuHref, menuTag, activeTag, selection;
};

// Sets up a frame, a control made through COM and two sinks on the same event interface. The
// control has no window until Show is called, which lets a test look at its answers without a
// browser.
class ControlOnFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(500, 400));
        frame->Show();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TBL_WB_Control, nullptr, CLSCTX_INPROC_SERVER, IID_IControl,
                                         control.put_void()));
        ASSERT_EQ(S_OK, control.As(IID_IDispatch, &disp));
        // Both sinks are connected in the same way, so tests can check that events reach every
        // host. The cookies are dropped because the sinks stay connected as long as the control
        // lives.
        for (auto* s : {&first, &second}) {
            *s = com::MakeObject<HostSink>();
            DWORD cookie = 0;
            ASSERT_EQ(S_OK, com::Advise(control.get(), DIID__DTBL_WB_Control_Events,
                                        static_cast<IDispatch*>(s->get()), &cookie));
        }
    }
    void TearDown() override {
        // The control goes before the frame that holds its window.
        control = nullptr;
        disp = nullptr;
        wxFrame* f = frame;
        f->Destroy();
        // Destroy only schedules the frame, so events are run until it has really gone. The
        // pointer is merely compared here, not followed.
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // Expects S_OK and reports the member's id otherwise. Calls that are meant to fail therefore
    // use com::InvokeId directly.
    Variant Call(DISPID id, std::vector<Variant> args = {}, std::uint16_t flags = DISPATCH_METHOD) {
        Variant r;
        EXPECT_EQ(S_OK, com::InvokeId(disp.get(), id, flags, args, &r)) << "member " << id;
        return r;
    }
    Variant Get(DISPID id) { return Call(id, {}, DISPATCH_PROPERTYGET); }
    void Put(DISPID id, Variant v) { Call(id, {std::move(v)}, DISPATCH_PROPERTYPUT); }
    void Show() {
        // The width of 480 is what the snapshot test later expects in its bitmap.
        ASSERT_EQ(S_OK, control->CreateControlWindow(frame, 0, 0, 480, 360));
        // The browser is made at the control's first draw.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Call(id::HwndOfWB).asI8() != 0; }));
    }
    void Load(const std::string& url) {
        // The count is taken before navigating, so an earlier page's completion cannot end the
        // wait. Both conditions are needed: a new DocumentComplete and a browser that is no longer
        // busy.
        int before = first->completes;
        Call(id::Navigate2, {Variant(url)});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return first->completes > before && !Get(id::Busy).asBool(); },
                                           20000))
            << "no DocumentComplete for " << url;
    }
    Variant Read(IDispatch* obj, const std::string& name) {
        Variant v;
        EXPECT_EQ(S_OK, com::GetProperty(obj, name, &v)) << name;
        return v;
    }
    ComPtr<IDispatch> Image() {
        Variant doc = Call(id::Document);
        Variant images = Read(doc.asDispatch().get(), "images"), img;
        // Takes the first picture through the document's images collection, so the page shown must
        // have one.
        EXPECT_EQ(S_OK, com::CallMethod(images.asDispatch().get(), "item", {Variant(std::int32_t{0})}, &img));
        return img.asDispatch();
    }
    GtkWidget* View() {
        // Takes the first child of the control's window as the engine's view. Both exist only
        // after Show.
        wxWindow* child = control->ControlWindow()->GetChildren().GetFirst()->GetData();
        return GTK_WIDGET(child->GetHandle());
    }
    void SendKey(GdkEventType type, guint keyval, guint state) {
        GtkWidget* view = View();
        GdkEvent* e = gdk_event_new(type);
        // Freeing the event also releases its window, so the event needs a reference of its own.
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.time = GDK_CURRENT_TIME;
        // A key event has to name the keyboard it came from; one built by hand has none until it
        // is set.
        gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        // Delivers the event to the view directly, so the test depends neither on the window
        // manager nor on which window has the focus.
        gtk_widget_event(view, e);
        gdk_event_free(e);
    }

    PageServer server;
    wxFrame* frame = nullptr;
    ComPtr<IControl> control;
    ComPtr<IDispatch> disp;
    ComPtr<HostSink> first, second;
};

// The program reads the installed browser's version at start-up: it is
// written when the control registers, in four numeric parts, major 11.
std::string InstalledVersion() {
    HKEY k;
    // A missing key and a missing value both read as an empty string, which is how a test sees
    // that the version has been taken away.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", 0, KEY_READ, &k)) return "";
    // Zero-filled, so a value shorter than the buffer ends properly whether or not its terminator
    // was stored.
    char buf[64] = {};
    DWORD cb = sizeof buf;
    LONG rc = RegQueryValueExA(k, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb);
    RegCloseKey(k);
    return rc ? "" : buf;
}

TEST(ControlRegistration, WritesTheInstalledBrowserVersionAndTakesItAway) {
    std::string v = InstalledVersion();
    // rfind from position 0 matches only at the start, so this checks the prefix.
    ASSERT_EQ(v.rfind("11.0.", 0), 0u) << v;
    int parts = 0, a = 0, b = 0, c = 0, d = 0;
    parts = std::sscanf(v.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
    EXPECT_EQ(parts, 4);
    EXPECT_GT(c, 2000);  // engine major 2 and its minor
    EXPECT_LE(c, 32767); // read back as a 16-bit number
    std::string cmd = std::string(std::getenv("REGSVR")) + " -u " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_EQ(InstalledVersion(), "");
    // Registered again because the other tests in this process still have to create the control.
    cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_EQ(InstalledVersion(), v);
}

TEST(ControlRegistration, ThePropertyPageIsRegisteredAndListedByTheControl) {
    CLSID page{};
    ASSERT_EQ(CLSIDFromProgID(kPropPageProgId, &page), S_OK);
    EXPECT_TRUE(page == CLSID_TBL_WB_ControlPropPage);
    ComPtr<IDispatch> made;
    ASSERT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, made.put_void()), S_OK);
    Variant caption, dialog;
    // InvokeId takes its arguments by reference, so an empty list needs a variable.
    std::vector<Variant> none;
    ASSERT_EQ(com::InvokeId(made.get(), id::PageCaption, DISPATCH_PROPERTYGET, none, &caption), S_OK);
    ASSERT_EQ(com::InvokeId(made.get(), id::PageDialog, DISPATCH_PROPERTYGET, none, &dialog), S_OK);
    EXPECT_EQ(caption.asString(), "General");
    EXPECT_EQ(dialog.asI4(), 200);
    ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(CLSID_TBL_WB_Control, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.put_void()),
              S_OK);
    Variant pages;
    ASSERT_EQ(com::InvokeId(control.get(), id::PropertyPages, DISPATCH_PROPERTYGET, none, &pages), S_OK);
    // The list holds class ids as text in braces, not the ids themselves.
    ASSERT_EQ(pages.items().size(), 1u);
    EXPECT_EQ(pages.items()[0].asString(), "{B05A92DD-5E51-45BE-B14C-6B0F097230F7}");
}

TEST_F(ControlOnFrame, WithoutABrowserEveryMemberGivesItsNoBrowserAnswer) {
    EXPECT_EQ(Get(id::LocationURL).asString(), "");
    EXPECT_EQ(Get(id::FullName).asString(), "");
    EXPECT_FALSE(Get(id::Busy).asBool());
    EXPECT_FALSE(Call(id::Document).asDispatch());
    EXPECT_FALSE(Call(id::GetApplication).asDispatch());
    EXPECT_EQ(Call(id::ReadyState).asI4(), 0);
    // Show has not been called, so these commands find no browser; the call still succeeds and the
    // answer is in the result.
    EXPECT_EQ(Call(id::ExecWB, {Variant(std::int32_t{17}), Variant(std::int32_t{0})}).asI4(), -1);
    EXPECT_EQ(Call(id::QueryStatusWB, {Variant(std::int32_t{17})}).asI4(), 0);
    EXPECT_EQ(Call(id::SetFocusHTMLActiveElement).asI4(), 1);
    EXPECT_EQ(Call(id::GetProperty, {Variant("anything")}).asI4(), 1);
    EXPECT_TRUE(Get(id::WBVisible).asBool());
    EXPECT_TRUE(Get(id::Offline).asBool());
    EXPECT_FALSE(Get(id::Silent).asBool());
    EXPECT_EQ(Get(id::DownloadControl).asI4(), 0x70);
    // Writes that need no browser are kept; ignored ones change nothing.
    Put(id::HostInfoFlags, Variant(std::int32_t{0x4000}));
    Put(id::SuppressScriptErrors, Variant(true));
    // Put checks for S_OK, so writing a read-only member must succeed; the reads below show that
    // it changed nothing.
    Put(id::LocationURL, Variant("http://127.0.0.1:1/x"));
    Put(id::TopLevelContainer, Variant(true));
    EXPECT_EQ(Get(id::HostInfoFlags).asI4(), 0x4000);
    EXPECT_TRUE(Get(id::SuppressScriptErrors).asBool());
    EXPECT_EQ(Get(id::LocationURL).asString(), "");
    EXPECT_FALSE(Get(id::TopLevelContainer).asBool());
    // With no browser, navigating and stopping succeed without raising a single event.
    Call(id::Navigate2, {Variant(server.Url("/page.html"))});
    Call(id::Stop);
    EXPECT_TRUE(first->heard.empty());
}

TEST_F(ControlOnFrame, NavigatesAndEveryHostHearsTheEvents) {
    Show();
    Load(server.Url("/page.html"));
    for (auto* s : {first.get(), second.get()}) {
        EXPECT_EQ(s->title, "Host page");
        EXPECT_TRUE(s->progressFull);
        EXPECT_TRUE(s->Heard(ev::DownloadBegin));
        EXPECT_TRUE(s->Heard(ev::DownloadComplete));
        EXPECT_TRUE(s->Heard(ev::CommandStateChange));
        // The order is fixed at the ends only: the request first, the commit second, the page's
        // completion last. Whatever lies between is allowed.
        ASSERT_GE(s->urls.size(), 3u);
        EXPECT_EQ(s->urls[0], "before " + server.Url("/page.html"));
        EXPECT_EQ(s->urls[1], "nav " + server.Url("/page.html"));
        EXPECT_EQ(s->urls.back(), "done " + server.Url("/page.html"));
    }
    EXPECT_EQ(Get(id::LocationURL).asString(), server.Url("/page.html"));
    EXPECT_EQ(Get(id::LocationName).asString(), "Host page");
    EXPECT_EQ(Get(id::Type).asString(), "HTML Document");
    EXPECT_TRUE(Get(id::TopLevelContainer).asBool());
    EXPECT_EQ(Call(id::ReadyState).asI4(), 4);
    EXPECT_EQ(Read(Call(id::Document).asDispatch().get(), "title").asString(), "Host page");
    // The browser object travels as an object, the same one each time.
    Variant wb = Call(id::GetWebBrowser), wb2 = Call(id::pDispOfWB);
    ASSERT_TRUE(wb.isObject());
    // Two different members have to return the same object, compared here by pointer.
    EXPECT_EQ(wb.asDispatch().get(), wb2.asDispatch().get());
    EXPECT_EQ(Read(wb.asDispatch().get(), "LocationURL").asString(), server.Url("/page.html"));
    // Values stored on the browser by name.
    Call(id::PutProperty, {Variant("panel"), Variant(std::int32_t{7})});
    EXPECT_EQ(Call(id::GetProperty, {Variant("panel")}).asI4(), 7);
    // A name nobody stored gives an empty value, not an error.
    EXPECT_TRUE(Call(id::GetProperty, {Variant("never")}).isEmpty());

    // A host that cancels BeforeNavigate2 stops the load.
    second->cancelUrl = "other.html";
    Call(id::Navigate2, {Variant(server.Url("/other.html"))});
    // Waits until the first host has heard the request, so the cancel is settled before cancelUrl
    // is cleared.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->urls.back() == "before " + server.Url("/other.html"); }));
    // A later load completes; the cancelled one never committed.
    second->cancelUrl.clear();
    // The query makes this a different address from the first load. By its end a load of the other
    // page that had slipped through would have shown as a commit.
    Load(server.Url("/page.html?again"));
    for (auto& u : first->urls) EXPECT_NE(u, "nav " + server.Url("/other.html"));

    // ReNavigate reloads what is shown.
    int before = first->completes;
    Call(id::ReNavigate);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->completes > before; }, 20000));
    EXPECT_EQ(first->urls.back(), "done " + server.Url("/page.html?again"));
}

TEST_F(ControlOnFrame, DownloadControlDecidesWhetherImagesLoad) {
    // Set before the browser is made, so the flags have to carry over to it and apply to its first
    // load.
    Put(id::DownloadControl, Variant(std::int32_t{0}));
    Show();
    Load(server.Url("/page.html"));
    // An image element whose picture was not loaded reports a natural width of 0.
    EXPECT_EQ(Read(Image().get(), "naturalWidth").asI4(), 0) << "images off: the picture is not fetched";
    Put(id::DownloadControl, Variant(std::int32_t{0x10}));
    // The query gives the second load an address of its own, made with bit 0x10 on; the picture is
    // one pixel wide.
    Load(server.Url("/page.html?images"));
    EXPECT_EQ(Read(Image().get(), "naturalWidth").asI4(), 1);
}

TEST_F(ControlOnFrame, KeysReachTheHostAndACancelledAcceleratorStaysFromThePage) {
    Show();
    Load(server.Url("/page.html"));
    // The state describes the modifiers before the event: none when Shift goes down, Shift itself
    // when it comes up.
    SendKey(GDK_KEY_PRESS, GDK_KEY_Shift_L, 0);
    SendKey(GDK_KEY_RELEASE, GDK_KEY_Shift_L, GDK_SHIFT_MASK);
    SendKey(GDK_KEY_PRESS, GDK_KEY_a, 0);
    ASSERT_GE(first->keys.size(), 3u);
    EXPECT_EQ(first->keys[0], "-602:16/1") << "Shift alone is a key-down with its own mask";
    EXPECT_EQ(first->keys[1], "-604:16/0");
    // The key-down carries the code of the key, 65 for A without regard to case; the character
    // message that follows carries 97, a small a.
    EXPECT_EQ(first->keys[2], "-602:65/0");
    EXPECT_EQ(first->keys[3], "press:97");
    EXPECT_TRUE(first->accel.empty());

    // Ctrl+N: an accelerator on its way down and again on its way up.
    first->takeAccelerators = true;
    SendKey(GDK_KEY_PRESS, GDK_KEY_n, GDK_CONTROL_MASK);
    SendKey(GDK_KEY_RELEASE, GDK_KEY_n, GDK_CONTROL_MASK);
    ASSERT_EQ(first->accel.size(), 2u) << "a taken key-down makes no character message";
    // The message has the layout of the 32-bit MSG structure: five fields of 4 bytes and a point
    // of 8 make 28. The message number starts at byte 4 and the key at byte 8.
    EXPECT_EQ(first->accel[0].size(), 28u);
    // Low byte first: 0x0100 for a key going down is stored as 00 01, and 0x0101 for one coming up
    // as 01 01.
    EXPECT_EQ(first->accel[0][4], 0x00);
    EXPECT_EQ(first->accel[0][5], 0x01) << "WM_KEYDOWN";
    EXPECT_EQ(first->accel[0][8], 'N');
    EXPECT_EQ(first->accel[1][4], 0x01) << "WM_KEYUP";
    // Control held alone gives 2 in the mask.
    EXPECT_EQ(first->accelMask, 2);
}

TEST_F(ControlOnFrame, ARightClickOffersTheMenuWithItsElementAndCommandTarget) {
    Show();
    Load(server.Url("/page.html"));
    // Handing the document over before the click is what makes the sink read focus and selection
    // during the event.
    first->doc = Call(id::Document).asDispatch();
    GtkWidget* view = View();
    // Builds a right click by hand: button 3 at 8, 8 falls on the link at the top left of the
    // page. As with keys, the event owns a reference to its window and names its device.
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    e->button.button = 3;
    e->button.x = 8;
    e->button.y = 8;
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(view, e);
    gdk_event_free(e);
    // The menu is offered later, from the event loop, so the answer has to be waited for.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->menuKind >= 0; })) << "no ShowContextMenu";
    EXPECT_EQ(first->menuKind, 5) << "a link's menu";
    // The point arrives as bytes, two coordinates of 4 each.
    EXPECT_EQ(first->menuPoint.size(), 8u);
    ASSERT_TRUE(first->menuElement);
    EXPECT_EQ(Read(first->menuElement.get(), "id").asString(), "l");
    EXPECT_EQ(first->menuHref, server.Url("/other.html")) << "read while the menu is asked for";
    EXPECT_EQ(first->menuTag, "A");
    EXPECT_EQ(first->activeTag, "A") << "the right button focused the link";
    EXPECT_EQ(first->selection, "None:");
    ASSERT_TRUE(first->menuTarget);
    Variant status;
    // Asked again after the event has returned, so the target has to stay usable beyond it.
    ASSERT_EQ(S_OK, com::CallMethod(first->menuTarget.get(), "QueryStatus", {Variant(std::int32_t{43})}, &status));
    // Only the lowest bit is tested, the one that says the command is known; whether undo is
    // available now does not matter.
    EXPECT_EQ(status.asI4() & 1, 1) << "undo is a known command";
    EXPECT_FALSE(first->idleRanDuringMenu) << "a status query inside ShowContextMenu let pending events run";
    EXPECT_EQ(first->menuCopyStatus, 1) << "known, answered without asking the page";
}

TEST_F(ControlOnFrame, APictureInsideALinkOffersTheImageMenuAndMoviesAreNamedSo) {
    Show();
    Load(server.Url("/linked.html"));
    GtkWidget* view = View();
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    e->button.button = 3;
    // Inside the 40 by 40 picture, which is itself inside the link, so the menu has to choose
    // between the two.
    e->button.x = 10;
    e->button.y = 10;
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(view, e);
    gdk_event_free(e);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->menuKind >= 0; })) << "no ShowContextMenu";
    EXPECT_EQ(first->menuKind, 1) << "the image menu, not the link's";
    EXPECT_EQ(first->menuTag, "IMG");

    // The link's type names a movie for the movie files, as for pictures.
    Variant doc = Call(id::Document);
    const std::pair<const char*, const char*> types[] = {
        {"pl", "AVI Movie"},  {"mpg", "MPEG Movie"}, {"mpeg", "MPEG Movie"}, {"mov", "MOV Movie"},
        {"wmv", "WMV Movie"}, {"gif", "GIF Image"},  {"other", "XYZ File"}};
    // Keyed by element id. The link mpeg points to /b.MPEG?x=1, so capitals and a query must not
    // hide the ending, and an unknown ending such as xyz gives "XYZ File".
    for (const auto& [id, type] : types) {
        Variant link;
        ASSERT_EQ(S_OK, com::CallMethod(doc.asDispatch().get(), "getElementById", {Variant(std::string(id))}, &link));
        ASSERT_TRUE(link.asDispatch()) << id;
        EXPECT_EQ(Read(link.asDispatch().get(), "mimeType").asString(), type) << id;
    }
}

TEST_F(ControlOnFrame, ANewWindowGoesIntoTheControlTheHostMakesDuringNewWindow2) {
    Show();
    Load(server.Url("/page.html"));
    ComPtr<IControl> made;
    ComPtr<IDispatch> madeDisp;
    // Runs while the control waits inside its NewWindow2 event. Any step that fails returns null,
    // which the sink turns into a cancel.
    first->openWindow = [&]() -> ComPtr<IDispatch> {
        if (FAILED(CoCreateInstance(CLSID_TBL_WB_Control, nullptr, CLSCTX_INPROC_SERVER, IID_IControl,
                                    made.put_void())) ||
            FAILED(made->CreateControlWindow(frame, 0, 0, 200, 200)) || FAILED(made.As(IID_IDispatch, &madeDisp)))
            return nullptr;
        std::vector<Variant> none;
        Variant b;
        // Asked for straight after the window is made, with no events run between, so the browser
        // has to be there without waiting for a first draw.
        com::InvokeId(madeDisp.get(), id::GetWebBrowser, DISPATCH_METHOD, none, &b);
        return b.asDispatch();
    };
    Variant doc = Call(id::Document), button;
    ASSERT_EQ(S_OK, com::CallMethod(doc.asDispatch().get(), "getElementById", {Variant("pop")}, &button));
    ASSERT_EQ(S_OK, com::CallMethod(button.asDispatch().get(), "click"));
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        // madeDisp is filled by the host's handler, so until the event arrives there is no control
        // to ask.
        if (!madeDisp) return false;
        std::vector<Variant> none;
        Variant url;
        com::InvokeId(madeDisp.get(), id::LocationURL, DISPATCH_PROPERTYGET, none, &url);
        return url.asString() == server.Url("/other.html");
    }, 20000)) << "the new window's page loads in the host's control";
    EXPECT_EQ(first->newWindows, 1);
    EXPECT_EQ(second->newWindows, 1) << "every host hears it";
    // Released before TearDown destroys the frame, which holds this control's window too.
    made = nullptr;
    madeDisp = nullptr;
}

TEST_F(ControlOnFrame, RemoveLeavesTheNoBrowserAnswersAndRaisesNoWindowClosing) {
    Show();
    Load(server.Url("/page.html"));
    // Takes the browser and the window away while the control object stays alive; its members then
    // answer as they did before Show.
    Call(id::Remove);
    EXPECT_EQ(control->ControlWindow(), nullptr);
    EXPECT_EQ(Get(id::LocationURL).asString(), "");
    EXPECT_EQ(Call(id::ExecWB, {Variant(std::int32_t{17}), Variant(std::int32_t{0})}).asI4(), -1);
    // Asking for the browser must not make a new one after Remove.
    EXPECT_FALSE(Call(id::GetWebBrowser).asDispatch()) << "no second browser after the one attempt";
    EXPECT_FALSE(first->Heard(ev::WindowClosing));
}

TEST_F(ControlOnFrame, APageThatClosesItsWindowRaisesWindowClosing) {
    Show();
    Load(server.Url("/page.html"));
    // A window with one page in its history may be closed by its script.
    Call(id::Navigate2, {Variant("javascript:window.close()")});
    // Here the page ends the window itself, and the host is told; removing the control, as in the
    // test above, raises no such event.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->Heard(ev::WindowClosing); }));
    EXPECT_EQ(Call(id::ReadyState).asI4(), 0) << "the control holds no browser after the page closed it";
}

TEST_F(ControlOnFrame, HomeAndSearchGoToTheirOwnPages) {
    Show();
    // The two pages have different addresses, so a mix-up between Home and Search shows in
    // LocationURL.
    ASSERT_TRUE(webbrowser::SetBrowserPage("Start Page", server.Url("/page.html?home")));
    ASSERT_TRUE(webbrowser::SetBrowserPage("Search Page", server.Url("/other.html?search")));
    Call(id::Search);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Get(id::LocationURL).asString() == server.Url("/other.html?search"); },
                                       20000))
        << "Search goes to the search page, not the home page: " << Get(id::LocationURL).asString();
    Call(id::Home);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Get(id::LocationURL).asString() == server.Url("/page.html?home"); },
                                       20000));
    // These settings outlive the control, so they are emptied again for the tests that follow.
    ASSERT_TRUE(webbrowser::SetBrowserPage("Start Page", ""));
    ASSERT_TRUE(webbrowser::SetBrowserPage("Search Page", ""));
}

}  // namespace

namespace {

// The page processes this test process started (the engine's children).
std::vector<pid_t> PageProcesses() {
    std::vector<pid_t> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        // Names in /proc that are not numbers give 0 and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
        if (pid <= 0) continue;
        std::string stat = testsupport::ReadFile(e.path() / "stat");
        // The process name stands in parentheses and may itself contain blanks or brackets, so the
        // fields are counted from the last closing one.
        auto close = stat.rfind(')');
        // The kernel keeps 15 characters of a process name, which is why the last letter is
        // missing here.
        if (stat.find("(WebKitWebProces") == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        // From "41 (WebKitWebProces) S 77" the scan starts at S, skips it and reads 77, the
        // parent. Only direct children of this process are taken, so another program's pages are
        // left alone.
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == getpid()) found.push_back(pid);
    }
    return found;
}

TEST_F(ControlOnFrame, SnapshotSizesAndTheProcessBudgetAreReachedByDispatch) {
    Show();
    Load(server.Url("/page.html"));
    Variant bmp = Call(id::Snapshot, {Variant(false)});
    ASSERT_EQ(bmp.vt(), VT_ARRAY | VT_UI1);
    const auto& bytes = bmp.bytes();
    // The bitmap's two headers take 14 and 40 bytes; anything beyond 54 is picture data.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Four bytes, low byte first: 480 is stored as E0 01 00 00. The top byte is made unsigned
    // before the shift so that it cannot run into a sign bit.
    std::uint32_t width = bytes[18] | bytes[19] << 8 | bytes[20] << 16 | static_cast<std::uint32_t>(bytes[21]) << 24;
    EXPECT_EQ(width, 480u) << "the visible part of the view";
    EXPECT_EQ(bytes[28], 24) << "24 bits a pixel";
    // The size in bytes of the picture the page loaded; an address it did not load gives -1.
    EXPECT_EQ(Call(id::ResourceSize, {Variant(server.Url("/pixel.gif"))}).asI8(), 43);
    EXPECT_EQ(Call(id::ResourceSize, {Variant(server.Url("/never.gif"))}).asI8(), -1);
    EXPECT_EQ(Get(id::ProcessLimit).asI4(), 8);
    Variant r;
    std::vector<Variant> zero{Variant(std::int32_t{0})};
    // A limit of zero is refused. InvokeId is called directly because Put would report the error
    // as a failure.
    EXPECT_EQ(com::InvokeId(disp.get(), id::ProcessLimit, DISPATCH_PROPERTYPUT, zero, &r), E_INVALIDARG);
}

TEST_F(ControlOnFrame, EveryHostHearsThatThePageProcessEndedAndTheNextNavigationLoads) {
    Show();
    Load(server.Url("/page.html"));
    // Collected after a page has loaded, so that there is a process to end.
    auto pids = PageProcesses();
    ASSERT_FALSE(pids.empty());
    // A kill signal cannot be caught, so the page process has no chance to close down in order.
    for (pid_t p : pids) kill(p, SIGKILL);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->Heard(ev::PageProcessEnded); }));
    EXPECT_TRUE(second->Heard(ev::PageProcessEnded));
    EXPECT_EQ(first->endReason, 0) << "crashed";
    EXPECT_FALSE(Get(id::Busy).asBool());
    EXPECT_EQ(Call(id::ReadyState).asI4(), 0);
    // The same control has to load again with no step by the host in between.
    Load(server.Url("/other.html"));
    EXPECT_EQ(Get(id::LocationName).asString(), "Other page");
}

}  // namespace

namespace {

// What the index file holds, as bytes; a title is kept in UTF-16.
std::string IndexBytes() { return testsupport::ReadFile(wininet::HistoryIndexPath()); }
// Works for ASCII only: each character is followed by a zero byte, so "Hi" becomes 48 00 69 00.
// The braces keep that zero, which a plain C string would drop.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST_F(ControlOnFrame, APanelsPagesAndTheirTitlesGoToTheHistoryIndex) {
    ASSERT_FALSE(wininet::HistoryIndexPath().empty());
    Show();
    Load(server.Url("/page.html"));
    Load(server.Url("/other.html"));
    // The control's writer saves a few seconds after the last change.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            // The file may not exist yet or may be in the middle of being replaced; the error code
            // keeps the check from throwing.
            std::error_code ec;
            if (!std::filesystem::exists(wininet::HistoryIndexPath(), ec)) return false;
            std::string b = IndexBytes();
            // Waits for the page visited last and its title; the first page is checked once these
            // are there.
            return b.find(server.Url("/other.html")) != std::string::npos &&
                   b.find(Utf16("Other page")) != std::string::npos;
        },
        15000))
        << wininet::HistoryIndexPath();
    std::string b = IndexBytes();
    EXPECT_NE(b.find(server.Url("/page.html")), std::string::npos);
    EXPECT_NE(b.find(Utf16("Host page")), std::string::npos);
    // Only what the panel showed: the pages' images are no visits.
    EXPECT_EQ(b.find("pixel.gif"), std::string::npos);
}

}  // namespace

namespace {

// The raw source is what the server sent, byte for byte, for the top
// document and for each frame (one of another origin), and reading it
// fetches nothing again.
TEST_F(ControlOnFrame, RawSourceIsTheReceivedBytesOfTheTopDocumentAndItsFrames) {
    // A second server has a port of its own, which makes its page another origin.
    PageServer elsewhere;
    // The accented letters are single Latin-1 bytes. A source that had been decoded and written
    // out as UTF-8 would have two bytes for each, C3 A9 for E9, and fail the comparison.
    const std::string latin = "<html><head><title>Caf\xe9</title></head><body>d\xe9j\xe0 vu</body></html>";
    const std::string foreign = "<html><head><title>Foreign</title></head><body>from afar</body></html>";
    elsewhere.Add("foreign.html", foreign);
    const std::string framed = "<html><head><title>Fram\xe9</title></head>"
                               "<frameset cols='50%,50%'><frame src='/latin.html'><frame src='" +
                               elsewhere.Url("/foreign.html") + "'></frameset></html>";
    server.Add("latin.html", latin);
    server.Add("framed.html", framed);
    Show();
    Load(server.Url("/framed.html"));
    // Both frames have finished when the top has.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return elsewhere.RequestLog().find("/foreign.html") != std::string::npos; }));
    // A little more time for the frames to settle, so that the request counts below are final.
    testsupport::RunEventsFor(300);
    auto count = [](const PageServer& s, const std::string& path) {
        std::string log = s.RequestLog();
        std::size_t n = 0;
        // Moves on by one character after each hit and so counts each place the path appears in
        // the log.
        for (std::size_t at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) ++n;
        return n;
    };
    // Taken before the first read of a source; equal counts at the end prove that nothing was
    // fetched again.
    const std::size_t latinBefore = count(server, "/latin.html"), foreignBefore = count(elsewhere, "/foreign.html"),
                      topBefore = count(server, "/framed.html");
    struct Case {
        std::string url, bytes;
    };
    // An empty address stands for the top document, so the first two cases must give the same
    // bytes.
    for (const Case& c : {Case{"", framed}, Case{server.Url("/framed.html"), framed},
                          Case{server.Url("/latin.html"), latin}, Case{elsewhere.Url("/foreign.html"), foreign}}) {
        Variant raw = Call(id::RawSource, {Variant(c.url)});
        ASSERT_EQ(raw.vt(), VT_ARRAY | VT_UI1) << c.url;
        std::vector<std::uint8_t> b = raw.bytes();
        EXPECT_EQ(std::string(b.begin(), b.end()), c.bytes) << c.url;
    }
    // The same through each document object, as a document saves itself.
    Variant doc = Call(id::Document), frames = Read(doc.asDispatch().get(), "frames");
    std::vector<std::string> seen;
    Variant top;
    ASSERT_EQ(S_OK, com::CallMethod(doc.asDispatch().get(), "tabrelle.rawSource", {}, &top));
    seen.push_back(std::string(top.bytes().begin(), top.bytes().end()));
    // Frames are numbered in the order of the frameset: latin.html first, the page of the other
    // server second, which the comparison below depends on.
    for (std::int32_t i = 0; i < 2; ++i) {
        Variant frame, fdoc, raw;
        ASSERT_EQ(S_OK, com::CallMethod(frames.asDispatch().get(), "item", {Variant(i)}, &frame));
        fdoc = Read(frame.asDispatch().get(), "document");
        ASSERT_TRUE(fdoc.isObject()) << "frame " << i;
        ASSERT_EQ(S_OK, com::CallMethod(fdoc.asDispatch().get(), "tabrelle.rawSource", {}, &raw)) << "frame " << i;
        seen.push_back(std::string(raw.bytes().begin(), raw.bytes().end()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{framed, latin, foreign}));
    EXPECT_EQ(count(server, "/latin.html"), latinBefore) << "read from what was received";
    EXPECT_EQ(count(elsewhere, "/foreign.html"), foreignBefore);
    EXPECT_EQ(count(server, "/framed.html"), topBefore);
    // An address that was not received gives an empty value instead of being fetched.
    EXPECT_TRUE(Call(id::RawSource, {Variant(server.Url("/never.html"))}).isEmpty());
}

}  // namespace

namespace {

// An https server on 127.0.0.1 whose certificate is self-signed, made for
// the test.
class SelfSignedServer {
public:
    SelfSignedServer() {
        std::string cert = (dir_.path() / "cert.pem").string(), key = (dir_.path() / "key.pem").string();
        // Makes key and certificate in one step, valid for a day and signed by no authority, so
        // the engine has no reason to accept it.
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                          " -out " + cert + " >/dev/null 2>&1";
        // Without a certificate no server is started; port() then gives 0, which the test checks
        // before it goes on.
        if (std::system(cmd.c_str()) != 0) return;
        testsupport::WriteFile(dir_.path() / "page.html", "<html><head><title>Secure?</title></head><body></body></html>");
        // Binds port 0 so that the system picks a free port, and writes the number as the first
        // line of output to make it known.
        static const char* const code =
            "import http.server,functools,ssl,sys\n"
            "class H(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self,*a): pass\n"
            "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),functools.partial(H,directory=sys.argv[1]))\n"
            "c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER);c.load_cert_chain(sys.argv[2],sys.argv[3])\n"
            "s.socket=c.wrap_socket(s.socket,server_side=True)\n"
            "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
            "s.serve_forever()\n";
        server_ = std::make_unique<testsupport::PythonServer>(
            code, std::vector<std::string>{dir_.path().string(), cert, key});
    }
    int port() const { return server_ ? server_->port() : 0; }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port()) + path;
    }

private:
    // Declared before the server so that it is destroyed after it; the server's files lie in this
    // folder.
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::PythonServer> server_;
};

TEST_F(ControlOnFrame, SecureConnectionIsFalseForPlainPagesAndForAnyCertificateError) {
    EXPECT_FALSE(Get(id::SecureConnection).asBool()) << "no browser";
    Show();
    EXPECT_FALSE(Get(id::SecureConnection).asBool()) << "nothing loaded";
    Load(server.Url("/page.html"));
    EXPECT_FALSE(Get(id::SecureConnection).asBool()) << "http";
    // The write succeeds and is ignored: a host cannot declare a page secure.
    Put(id::SecureConnection, Variant(true));
    EXPECT_FALSE(Get(id::SecureConnection).asBool()) << "read-only";

    SelfSignedServer tls;
    ASSERT_NE(tls.port(), 0) << "https server did not start";
    // The earlier load already raised DownloadComplete, which would end the wait below at once.
    first->heard.clear();
    Call(id::Navigate2, {Variant(tls.Url("/page.html"))});
    // The engine refuses the certificate: the load fails and nothing secure shows.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->Heard(ev::DownloadComplete) && !Get(id::Busy).asBool(); },
                                       20000));
    // Gives a page that arrives late the chance to show its title before the checks.
    testsupport::RunEventsFor(300);
    EXPECT_NE(first->title, "Secure?");
    EXPECT_FALSE(Get(id::SecureConnection).asBool()) << "self-signed";
}

// A typed address goes through the control's Navigate2 resolved: a bare
// host and port become a web address.
TEST_F(ControlOnFrame, Navigate2ResolvesATypedAddress) {
    Show();
    std::string typed = server.Url("/other.html").substr(std::string("http://").size());
    Load(typed);
    EXPECT_EQ(Get(id::LocationURL).asString(), server.Url("/other.html"));
    EXPECT_EQ(first->title, "Other page");
}

}  // namespace

namespace {

// A server on 127.0.0.1 that hands out a cookie and logs, for each request,
// its path and the Cookie header it carried ("-" for none). /cached.html
// may be kept for an hour; every other page must be asked for each time.
class CookieServer {
public:
    // Needs dir_ to exist already, which holds because dir_ is declared first.
    CookieServer() : server_(kCode, {(dir_.path() / "requests").string()}) {}
    int port() const { return server_.port(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    // The logged lines for path, oldest first: the Cookie header of each.
    std::vector<std::string> CookiesSent(const std::string& path) const {
        std::vector<std::string> out;
        auto file = dir_.path() / "requests";
        // No file means nothing has been logged yet, which counts as no requests.
        if (!std::filesystem::exists(file)) return out;
        std::string log = testsupport::ReadFile(file);
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t end = log.find('\n', at);
            // A last line without its line feed is still being written and is left for the next
            // call.
            if (end == std::string::npos) break;
            std::string line = log.substr(at, end - at);
            // The blank after the path keeps a longer path with the same beginning from matching.
            // "/page.html kept=yes" adds "kept=yes".
            if (line.rfind(path + " ", 0) == 0) out.push_back(line.substr(path.size() + 1));
            at = end + 1;
        }
        return out;
    }

private:
    testsupport::TempDir dir_;
    // The log is line-buffered, so a request can be read from the file before its answer is sent.
    // Only set.html hands out the cookie; it lasts an hour and applies to all paths.
    static constexpr const char* kCode =
        "import http.server,sys\n"
        "log=open(sys.argv[1],'a',buffering=1)\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "    def log_message(self,*a): pass\n"
        "    def do_GET(self):\n"
        "        log.write(self.path+' '+(self.headers.get('Cookie') or '-')+'\\n')\n"
        "        body=('<html><head><title>'+self.path+'</title></head><body></body></html>').encode()\n"
        "        self.send_response(200)\n"
        "        self.send_header('Content-Type','text/html')\n"
        "        self.send_header('Content-Length',str(len(body)))\n"
        "        if self.path=='/cached.html': self.send_header('Cache-Control','max-age=3600')\n"
        "        else: self.send_header('Cache-Control','no-store')\n"
        "        if self.path=='/set.html': self.send_header('Set-Cookie','kept=yes; Max-Age=3600; Path=/')\n"
        "        self.end_headers()\n"
        "        self.wfile.write(body)\n"
        "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
        "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
        "s.serve_forever()\n";
    testsupport::PythonServer server_;
};

// Whether a file of the engine's disk cache holds text.
bool CacheHolds(const std::string& text) {
    // Error codes are used throughout because the engine may add and remove files during the walk;
    // any error ends it, and a missing folder counts as holding nothing.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(wininet::ContentFolder("webkit"), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && testsupport::ReadFile(it->path()).find(text) != std::string::npos) return true;
    }
    return false;
}

// After a wipe the running engine forgets what was wiped: its caches for 2
// (the cookie stays), its cookies for 16, so that the next request of an
// open page carries none.
TEST_F(ControlOnFrame, ClearWebsiteDataForgetsTheCacheAndTheCookiesAsAsked) {
    CookieServer site;
    ASSERT_NE(site.port(), 0) << "server did not start";
    Show();
    Load(site.Url("/set.html"));
    Load(site.Url("/cached.html"));
    Load(site.Url("/page.html"));
    // The cookie from set.html has to be in use first, or its absence later would prove nothing.
    ASSERT_EQ(site.CookiesSent("/page.html"), std::vector<std::string>{"kept=yes"});
    Load(site.Url("/cached.html"));
    // Two loads and one request: the second was answered from the cache, which is the state the
    // wipe has to undo.
    ASSERT_EQ(site.CookiesSent("/cached.html").size(), 1u) << "the second load came from the cache";

    EXPECT_TRUE(Call(id::ClearWebsiteData, {Variant(std::int32_t{2})}).isEmpty());
    // The engine writes a page to its disk cache about a second after
    // loading it; a store still waiting at the wipe must not come back.
    testsupport::PumpUntil([] { return false; }, 1500);
    EXPECT_FALSE(CacheHolds("/cached.html")) << "the wiped page was written to the disk cache afterwards";
    Load(site.Url("/page.html"));
    Load(site.Url("/cached.html"));
    // One more request than before the wipe means the page was really asked for again.
    EXPECT_EQ(site.CookiesSent("/cached.html").size(), 2u) << "the cache was cleared";
    EXPECT_EQ(site.CookiesSent("/page.html"), (std::vector<std::string>{"kept=yes", "kept=yes"}))
        << "clearing the cache leaves the cookie";

    Call(id::ClearWebsiteData, {Variant(std::int32_t{16})});
    // The page shown is reloaded: its request carries no cookie.
    Load(site.Url("/page.html"));
    int before = first->completes;
    Call(id::Refresh);
    // The request is awaited first and the completion after it, so the log and the document both
    // belong to the refreshed page.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return site.CookiesSent("/page.html").size() == 4; }, 20000));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return first->completes > before && !Get(id::Busy).asBool(); }, 20000));
    EXPECT_EQ(site.CookiesSent("/page.html"), (std::vector<std::string>{"kept=yes", "kept=yes", "-", "-"}));
    Variant doc = Call(id::Document);
    EXPECT_EQ(Read(doc.asDispatch().get(), "cookie").asString(), "") << "the page sees none either";

    // Bits it does not know do nothing and still succeed; a missing
    // argument is refused.
    Call(id::ClearWebsiteData, {Variant(std::int32_t{1 | 4 | 8})});
    Variant r;
    std::vector<Variant> none;
    // Goes through InvokeId because Call would count the expected refusal as a failure.
    EXPECT_NE(S_OK, com::InvokeId(disp.get(), id::ClearWebsiteData, DISPATCH_METHOD, none, &r));
}

}  // namespace
