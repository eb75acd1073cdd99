// The browser wrapper's handlers, the document sink's new-window answer and
// the decision behind it, with browser objects whose events the test fires.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/menus_rules.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/newwindow.h"
#include "app/sinks/cScriptsHTML.h"
#include "app/sinks/elementvalues.h"
#include "app/sinks/unloadstrip.h"
#include "app/dialogs/elementprops/proplayout.h"
#include <map>
#include "platform/winui/keystate.h"

namespace tabrelle {
namespace {

using testing::FakeBrowser;
using testing::FakeControl;
using testing::RecordingPanelHost;
namespace evt = webbrowser::evt;

// The order of the tests in DecideNewWindow is what these rows hold in place. The first row meets
// both the bypass and the replay condition, so it fails if the replay is tested first; the fifth
// sets script and Ctrl but still replays because Shift is down.
TEST(NewWindowDecision, FirstMatchingRowWins) {
    struct Row {
        bool bypass, script, shift, clicked, stop, allowed, ctrl;
        NewWindowOutcome outcome;
        const char* status;
    };
    using O = NewWindowOutcome;
    const Row rows[] = {
        // bypass wins over everything while blocking is on
        {true, true, true, false, true, false, false, O::NewPanel, "Stop PopUps: ON+"},
        {true, false, false, false, true, false, false, O::NewPanel, "Stop PopUps: ON+"},
        // a Shift-click on a script link is replayed, blocking on or off
        {false, true, true, false, true, false, false, O::ReplayClick, ""},
        {false, true, true, true, false, true, true, O::ReplayClick, ""},
        // nobody clicked, blocking on, no pass, no Ctrl: blocked
        {false, false, false, false, true, false, false, O::Blocked, "Stop PopUps: ON*"},
        {false, true, false, false, true, false, false, O::Blocked, "Stop PopUps: ON*"},
        {false, false, true, false, true, false, false, O::Blocked, "Stop PopUps: ON*"},
        // any one of click, pass, Ctrl or blocking off lets it through
        {false, false, false, true, true, false, false, O::NewPanel, ""},
        {false, false, false, false, true, true, false, O::NewPanel, ""},
        {false, false, false, false, true, false, true, O::NewPanel, ""},
        {false, false, false, false, false, false, false, O::NewPanel, ""},
        // a bypass match means nothing with blocking off
        {true, false, false, false, false, false, false, O::NewPanel, ""},
    };
    for (const Row& r : rows) {
        // The values fill the query by position, in the order its members are declared. They are
        // all bool, so reordering the struct would still compile and silently test something else.
        // The last member, programWindowPass, is not given and stays false.
        NewWindowQuery q{r.bypass, r.script, r.shift, r.clicked, r.stop, r.allowed, r.ctrl};
        NewWindowDecision d = DecideNewWindow(q);
        // The pointer difference is the row's index, which names the failing row in the message.
        EXPECT_EQ(d.outcome, r.outcome) << &r - rows;
        EXPECT_EQ(d.status, r.status) << &r - rows;
    }
}

TEST(NewWindowDecision, BypassListComparesBaseDomains) {
    struct Case {
        const char* host;
        const char* entry;
        bool match;
    } cases[] = {
        {"www.example.com", "example.com", true},   {"a.b.example.com", "example.com", true},
        {"example.com", "example.com", true},       {"WWW.Example.COM", "example.com", true},
        {"www.example.com", "EXAMPLE.com", true},   {"www.example.com", "www.example.com", false},
        {"localhost", "localhost", false},          {"www.example.org", "example.com", false},
        {"127.0.0.1", "127.0.0.1", true},           {"127.0.0.1", "0.1", false},
        {"10.1.2.3", "2.3", false},                 {"example.com", "", false},
        // The registrable domain, as the options dialog stores it.
        {"news.example.co.uk", "example.co.uk", true}, {"news.example.co.uk", "co.uk", false},
        {"other.co.uk", "example.co.uk", false},     {"user.github.io", "user.github.io", true},
        {"user.github.io", "github.io", false},      {"www.example.com", "example.com.", true},
    };
    for (const Case& c : cases) EXPECT_EQ(BypassListMatches(c.host, c.entry), c.match) << c.host << " / " << c.entry;
}

// A maximum of 0 answers 0 instead of dividing. A progress of -1, which the browser control sends
// at the end of a download, counts as 100, and 30 of 10 is capped at 100. Halves go to the even
// neighbour, so 12.5 falls and 37.5 rises.
TEST(DocumentSink, PercentOfProgress) {
    EXPECT_EQ(cClassOIESink::PercentOf(5, 0), 0);
    EXPECT_EQ(cClassOIESink::PercentOf(-1, 10), 100);
    EXPECT_EQ(cClassOIESink::PercentOf(1, 8), 12);  // 12.5 to the even neighbour
    EXPECT_EQ(cClassOIESink::PercentOf(3, 8), 38);  // 37.5
    EXPECT_EQ(cClassOIESink::PercentOf(30, 10), 100);
}

// Sets up panel 0 over a recording host and lets tests fire browser events at it. Reports are
// collected but not checked in TearDown, because several tests expect some; a test that must stay
// quiet checks the list itself.
class SinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Settings.ShowThumbs = true;
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        InitPanelRegistry();
        // The browser object exists once the control does; top keeps its own reference, so tests
        // can still question it after the panel has let go of it.
        top = host.controls[0]->browser;
        top->location = "http://www.example.com/page.html";
    }
    void TearDown() override {
        // The key override is program-wide. Dropping it here covers a test that an ASSERT ends
        // while Shift or Ctrl is still held down.
        winui::ClearKeyStateOverride();
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    // A navigation of panel p's top browser object, as the engine reports it.
    bool Before(std::int16_t p, const std::string& url, const std::string& headers = "", const std::string& post = "") {
        // MapArray turns the panel number into the index of its control. The two are separate
        // numberings, so the host's controls must not be looked up by panel number.
        ComPtr<FakeBrowser> b = host.controls.at(Panels.MapArray.at(static_cast<size_t>(p)))->browser;
        Variant u(url), f, t(""), pd(post), h(headers), cancel(false);
        // The arguments stand in the order of BeforeNavigate2: browser object, URL, flags, target
        // frame, post data, headers, cancel. Those passed by reference point at the locals above,
        // and the handler's answer is read back from cancel after Fire returns.
        std::vector<Variant> args{Variant(static_cast<IDispatch*>(b.get())), Variant::ByRef(&u), Variant::ByRef(&f),
                                  Variant::ByRef(&t), Variant::ByRef(&pd), Variant::ByRef(&h), Variant::ByRef(&cancel)};
        b->Fire(evt::BeforeNavigate2, args);
        return cancel.asBool();
    }
    void Fire(std::int16_t p, DISPID id, std::vector<Variant> args) {
        host.controls.at(Panels.MapArray.at(static_cast<size_t>(p)))->browser->Fire(id, args);
    }
    // Asks panel 0's top document sink for a new window.
    std::pair<IDispatch*, bool> NewWindow() {
        // Both start at the answer of a handler that does nothing, a null object and no
        // cancelling, so a changed value must have been written by the sink.
        Variant pp(static_cast<IDispatch*>(nullptr)), cancel(false);
        std::vector<Variant> args{Variant::ByRef(&pp), Variant::ByRef(&cancel)};
        top->Fire(evt::NewWindow2, args);
        // The member holds a reference to the answered object, so the raw pointer in the returned
        // pair stays valid until the next call of NewWindow.
        answered = pp.asDispatch();
        return {answered.get(), cancel.asBool()};
    }
    // Picks the log lines of one control. The index is matched with its brackets, so asking for 1
    // does not also collect the lines of 10 or 21.
    std::vector<std::string> TimerLog(std::int16_t controlIndex) {
        std::vector<std::string> out;
        std::string suffix = "(" + std::to_string(controlIndex) + ")";
        for (auto& l : host.log)
            if (l.find(suffix) != std::string::npos) out.push_back(l);
        return out;
    }

    RecordingPanelHost host;
    std::vector<std::string> reports;
    ComPtr<FakeBrowser> top;
    ComPtr<IDispatch> answered;
};

TEST_F(SinksTest, NavigationStartRecordsTheRequestAndMakesOneSinkPerBrowserObject) {
    EXPECT_FALSE(Before(0, "http://www.example.com/a", "X-A: 1\r\n"));
    cSinkArrayClass& s = Panel(0);
    EXPECT_TRUE(s.Navigating);
    EXPECT_TRUE(s.SetStopLinks);
    EXPECT_FALSE(s.PageFinished);
    EXPECT_EQ(Panels.NavigateParmsArray[0].URL.asString(), "http://www.example.com/a");
    EXPECT_EQ(Panels.NavigateParmsArray[0].Headers.asString(), "X-A: 1\r\n");
    // UboundSink_Array gives the highest index, so 0 means one sink.
    EXPECT_EQ(s.UboundSink_Array(), 0);
    EXPECT_EQ(s.checkSinkArray_pDisp(top.get(), 0), 0);
    EXPECT_EQ(host.grid[0], "1. Loading...");
    EXPECT_FALSE(host.enabled.at("Toolbar2:REFRESH"));
    // The same object again gets no second sink; a frame's object gets its own.
    Before(0, "http://www.example.com/b");
    EXPECT_EQ(s.UboundSink_Array(), 0);
    auto frame = com::MakeObject<FakeBrowser>();
    // A frame's navigation arrives through the top browser's event with the frame's own object as
    // first argument. That object, not the source of the event, decides whether a new sink is
    // made, and the target name left is kept with it.
    Variant u("http://www.example.com/f"), f, t("left"), pd, h, cancel(false);
    std::vector<Variant> args{Variant(static_cast<IDispatch*>(frame.get())), Variant::ByRef(&u), Variant::ByRef(&f),
                              Variant::ByRef(&t), Variant::ByRef(&pd), Variant::ByRef(&h), Variant::ByRef(&cancel)};
    top->Fire(evt::BeforeNavigate2, args);
    EXPECT_EQ(s.UboundSink_Array(), 1);
    EXPECT_EQ(s.oIESinkFrameName(1), "left");
    // Held navigations are cancelled.
    s.HoldUpNavigate = true;
    EXPECT_TRUE(Before(0, "http://www.example.com/c"));
}

// The handler cancels the original navigation, hence the True from Before, and starts the same
// request in a new panel. URL and headers are checked on the new control, the opener is marked as
// having opened a window, and its click is used up.
TEST_F(SinksTest, AShiftClickIsReissuedInANewPanelWithItsHeadersAndPostData) {
    Panel(0).UserClicked = true;
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    EXPECT_TRUE(Before(0, "http://www.example.com/next", "X-B: 2\r\n", "a=1"));
    winui::ClearKeyStateOverride();
    // The flag stays set while the new panel loads, and it is what keeps the next Shift-click in
    // its own panel.
    EXPECT_TRUE(Flags.HotKeyNavigating);
    ASSERT_EQ(PanelUBound(), 1);
    FakeControl& c = *host.controls.at(Panels.MapArray[1]);
    EXPECT_EQ(c.navigations.back(), "http://www.example.com/next");
    EXPECT_EQ(c.headers.back(), "X-B: 2\r\n");
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_FALSE(Panel(0).UserClicked);
    // A second Shift-click while the first is still loading stays in its panel.
    Panel(0).UserClicked = true;
    // The click mark was cleared by the first reissue and the key override was dropped, so both
    // are set again. HotKeyNavigating is then the one thing left to stop a second new panel.
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    EXPECT_FALSE(Before(0, "http://www.example.com/again"));
    // A script URL opens no panel here; the window or the navigation's end does.
    Flags.HotKeyNavigating = false;
    EXPECT_FALSE(Before(0, "javascript:window.open('/x')"));
    EXPECT_TRUE(Flags.ScriptNavigationSeen);
    EXPECT_TRUE(Panels.JavaScriptClicked);
}

// The request is carried over two events. BeforeNavigate2 with a script URL turns
// OpenInNewPanelRequested into ScriptNavigationSeen, and NavigateComplete2 uses that mark up,
// stops the old control and opens the panel with the address that was really reached.
TEST_F(SinksTest, AScriptNavigationThatAskedForANewPanelGetsItWhenItCompletes) {
    Flags.OpenInNewPanelRequested = true;
    // Taken before any navigation, so the comparison below shows that the script URL bound no
    // sink, while an ordinary first navigation would raise the number to 0.
    std::int16_t sinks = Panel(0).UboundSink_Array();
    EXPECT_FALSE(Before(0, "javascript:void(window.open('/w'))"));
    EXPECT_FALSE(Flags.OpenInNewPanelRequested);
    EXPECT_TRUE(Flags.ScriptNavigationSeen);
    EXPECT_EQ(Panel(0).UboundSink_Array(), sinks) << "no sink or busy display for it";
    Variant url("http://www.example.com/target.html");
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    EXPECT_FALSE(Flags.ScriptNavigationSeen);
    ASSERT_EQ(PanelUBound(), 1);
    // The new panel gets the completed address and not the script URL, which would run the script
    // a second time in an empty panel.
    EXPECT_EQ(host.controls.at(Panels.MapArray[1])->navigations.back(), "http://www.example.com/target.html");
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_NE(std::find(host.controls.at(0)->calls.begin(), host.controls.at(0)->calls.end(), "Stop"),
              host.controls.at(0)->calls.end());

    // A request that meets window.close changes nothing else.
    Flags.OpenInNewPanelRequested = true;
    // Cleared, and the stored URL replaced by a marker, so that an early return can be told from a
    // handler that ran on. The mixed case of the address shows that window.close is found
    // regardless of case.
    Flags.ScriptNavigationSeen = false;
    Panels.NavigateParmsArray[0].URL = Variant("kept");
    EXPECT_FALSE(Before(0, "JavaScript:Window.Close()"));
    EXPECT_FALSE(Flags.ScriptNavigationSeen);
    EXPECT_EQ(Panels.NavigateParmsArray[0].URL.asString(), "kept");
    EXPECT_EQ(PanelUBound(), 1);
}

// Fires the events of a page with one frame and compares the timers' log entry by entry. A restart
// is logged as off followed by on, so both the number and the order of the entries matter.
TEST_F(SinksTest, PageTimeOutAndPageFinishedFollowTheEvents) {
    Before(0, "http://www.example.com/f.html");
    // The navigation start above leaves entries of its own, which do not belong to the sequence
    // under test.
    host.log.clear();
    auto frame = com::MakeObject<FakeBrowser>();
    Variant url("http://www.example.com/f.html");
    Fire(0, evt::DownloadBegin, {});
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    // Completing the navigation does not finish the document; that waits for DocumentComplete of
    // the top object, and a frame's DocumentComplete merely restarts the time-out.
    EXPECT_FALSE(Panel(0).BrowserWrapper->DocFinished);
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(frame.get())), Variant::ByRef(&url)});
    Fire(0, evt::DocumentComplete, {Variant(static_cast<IDispatch*>(frame.get())), Variant::ByRef(&url)});
    Fire(0, evt::DownloadComplete, {});
    // The wrapper does not touch the page time-out for this report, but the document sink still
    // restarts the bar's clearing timer. That is why the expected list has a TimerClearPBar pair
    // here and no TimerPageTimeout.
    Fire(0, evt::ProgressChange, {Variant(std::int32_t{0}), Variant(std::int32_t{0})});  // ignored
    Fire(0, evt::DocumentComplete, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    std::vector<std::string> expected = {
        "TimerPageTimeout(0) off",                             // DownloadBegin
        "TimerPageTimeout(0) off",                             // NavigateComplete2 (top)
        "TimerPageTimeout(0) off",                             // NavigateComplete2 (frame)
        "TimerPageTimeout(0) off", "TimerPageTimeout(0) on",   // frame's DocumentComplete
        "TimerPageTimeout(0) off", "TimerPageTimeout(0) on",   // DownloadComplete
        "TimerClearPBar(0) off",   "TimerClearPBar(0) on",     // the document sink's progress
        "TimerPageTimeout(0) off", "TimerPageTimeout(0) on",   // top's DocumentComplete restarts,
        "TimerPageTimeout(0) off", "TimerPageFinished(0) on",  // then stops it and arms page finished
    };
    EXPECT_EQ(TimerLog(0), expected);
    EXPECT_TRUE(Panel(0).BrowserWrapper->DocFinished);
    EXPECT_TRUE(Panel(0).ReloadTrigger);
    EXPECT_FALSE(Panel(0).Navigating);

    // A stopped page restarts nothing.
    Before(0, "http://www.example.com/g.html");
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    // Set directly before DocumentComplete, so that no earlier event of this navigation can have
    // cleared it. The document still counts as finished, but no timer is touched.
    Panel(0).OnStopFired = true;
    host.log.clear();
    Fire(0, evt::DocumentComplete, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    EXPECT_TRUE(TimerLog(0).empty());
    EXPECT_TRUE(Panel(0).BrowserWrapper->DocFinished);
    Fire(0, evt::TitleChange, {Variant("Real title")});
    EXPECT_EQ(Panel(0).DocTitle, "Loading...");
}

TEST_F(SinksTest, APanelDeletedWhileItsHandlerYieldsIsLeftAlone) {
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), false));
    // This reference keeps the browser object alive after its panel is deleted, so that its
    // listeners can be counted at the end.
    ComPtr<FakeBrowser> b = host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->browser;
    // The host runs this when a handler yields to waiting events, so the panel disappears in the
    // middle of its own ProgressChange. After yielding, a handler must check that its panel still
    // exists before it uses it.
    host.onDoEvents = [&] { DeleteBrowser(n, true, true, true, false); };
    std::vector<Variant> args{Variant(std::int32_t{5}), Variant(std::int32_t{10})};
    b->Fire(evt::ProgressChange, args);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
    // No listener left means that the wrapper and the document sinks of the deleted panel have
    // both let go of the browser object.
    EXPECT_EQ(b->Listeners(), 0u);
}

TEST_F(SinksTest, TypedURLsMoveToTheTopAndTheListKeepsTwentyFive) {
    // Fills the list to its limit of 25, with u0 in front and u24 at the end, so that one more
    // address must push out the last.
    for (int i = 0; i < 25; ++i) host.urlList.push_back("http://u" + std::to_string(i) + "/");
    auto complete = [&](const std::string& u) {
        // Both marks are set for each address, since completing a typed address clears
        // CheckTypedURL and the next one would not be entered.
        Panel(0).CheckTypedURL = true;
        Panel(0).BrowserWrapper->DocFinished = true;
        Variant url(u);
        Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    };
    complete("http://u0/");
    EXPECT_EQ(host.urlList.front(), "http://u0/");
    EXPECT_EQ(host.urlList.size(), 25u);
    complete("http://u7/");
    EXPECT_EQ(host.urlList[0], "http://u7/");
    EXPECT_EQ(host.urlList[1], "http://u0/");
    EXPECT_EQ(host.urlList.size(), 25u);
    // The comparison minds case, so U7 is a new entry beside u7 and not a move. The list would
    // grow to 26, u24 drops off the end, and u23 is last.
    complete("http://U7/");
    EXPECT_EQ(host.urlList[0], "http://U7/");
    EXPECT_EQ(host.urlList.size(), 25u);
    EXPECT_EQ(host.urlList.back(), "http://u23/");
    EXPECT_FALSE(Panel(0).CheckTypedURL);
    EXPECT_EQ(Panel(0).NavComURL, "http://U7/");
}

// CommandStateChange names the button by number: 2 is back and 1 is forward. A background panel
// stores the state in its own sink array, and SelectPanel copies it to the toolbar, which belongs
// to the active panel.
TEST_F(SinksTest, BackAndForwardOfABackgroundPanelAreAppliedWhenItIsSelected) {
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), false));
    SelectPanel(0);
    Panel(n).NavigateType = 0;
    // The buttons show the active panel's state (selection may have set it).
    const auto before = host.enabled;
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{2}), Variant(true)});
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{1}), Variant(false)});
    // The whole map is compared, so a button that was merely added to it would be noticed too.
    EXPECT_EQ(host.enabled, before) << "a background panel's state waits for its selection";
    SelectPanel(n);
    EXPECT_TRUE(host.enabled["Toolbar2:BACK"]);
    EXPECT_FALSE(host.enabled["Toolbar2:FORWARD"]);
    EXPECT_TRUE(Panel(n).BackwardButtonState);
    // The active panel's own report goes straight to the buttons.
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{2}), Variant(false)});
    EXPECT_FALSE(host.enabled["Toolbar2:BACK"]);
}

TEST_F(SinksTest, DownloadFlagsGoToThePanelsOwnControl) {
    // The entry is removed so that its absence below proves that setting the flags of panel n
    // leaves panel 0's control alone.
    host.controls.at(0)->props.erase("DownloadControl");
    host.checked["omuDisplayImages"] = true;
    host.checked["omuPlayVideos"] = true;
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), false));
    // The value is a sum of bits: 0x10 for images and 0x20 for videos give 0x30. Without videos
    // 0x10 remains, and background sounds add 0x40, which makes the 0x70 further down.
    EXPECT_EQ(host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->props["DownloadControl"].asI4(), 0x30);
    EXPECT_EQ(host.controls.at(0)->props.count("DownloadControl"), 0u);
    host.checked["omuPlayVideos"] = false;
    Panel(n).SetDownloadControlFlags();
    EXPECT_EQ(host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->props["DownloadControl"].asI4(), 0x10);
    host.checked["omuPlayBackground"] = true;
    host.checked["omuPlayVideos"] = true;
    // Unlike the member call above, this goes over the panels, so control 0 gets its value back as
    // well.
    SetAllDownloadControlFlags();
    EXPECT_EQ(host.controls.at(0)->props["DownloadControl"].asI4(), 0x70);
}

TEST_F(SinksTest, OneClickLetsOneWindowThrough) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");  // binds the top document's sink
    Panel(0).UserClicked = true;
    // The answer handed to the engine is the new panel's browser object. The engine loads the page
    // into it by itself, which is why the new control must show no navigation of its own.
    auto [first, cancelled] = NewWindow();
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(PanelUBound(), 1);
    EXPECT_EQ(first, static_cast<IDispatch*>(host.controls.at(Panels.MapArray[1])->browser.get()));
    EXPECT_TRUE(Panel(1).JustMade);
    EXPECT_TRUE(Panel(1).UserClicked);
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_TRUE(host.controls.at(Panels.MapArray[1])->navigations.empty());
    // Part of the new panel's preparation is put off until the program is idle, so ForceResize is
    // checked after the waiting work has run.
    host.RunIdle();
    EXPECT_TRUE(Panel(1).ForceResize);
    // The same click's second window is blocked.
    auto [second, blocked] = NewWindow();
    // The first window used up the opener's click. DecideNewWindow now sees no click, no Ctrl and
    // no pass while blocking is on, and refuses.
    EXPECT_TRUE(blocked);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON*");
    EXPECT_EQ(PanelUBound(), 1);
}

TEST_F(SinksTest, ABlockedWindowClearsTheOpenersStopMarks) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");
    cSinkArrayClass& s = Panel(0);
    // These marks can be left by a stop that the page's own window request caused. Refusing the
    // window must undo them, or the opener would be treated as stopped and going although its page
    // stays.
    s.Navigating = s.Dying = s.DyingResetToggle = s.OnStopFired = true;
    EXPECT_TRUE(NewWindow().second);
    EXPECT_FALSE(s.Navigating);
    EXPECT_FALSE(s.Dying);
    EXPECT_FALSE(s.DyingResetToggle);
    EXPECT_FALSE(s.OnStopFired);
    // Dying without the reset mark stays: the panel is going.
    s.Dying = true;
    NewWindow();
    EXPECT_TRUE(s.Dying);
}

// The page has no document here, so both commands fail inside and must turn the failure into a
// report instead of letting it escape to the caller.
TEST_F(SinksTest, DocumentCommandsWithoutADocumentReportTheirError) {
    CustomWB& w = *Panel(0).BrowserWrapper;
    w.FindText();
    w.PrintPage();
    ASSERT_EQ(reports.size(), 2u);
    // Searching with rfind from position 0 compares the beginning alone; the error's description
    // follows and is left open.
    EXPECT_EQ(reports[0].rfind("Error: CustomWB Class, Find Text module\r\nError #: 91\r\n", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1].rfind("Error: CustomWB Class, Print module\r\nError #: 91\r\n", 0), 0u) << reports[1];
    // Unhooked: no document at all, and the wrapper says so without an error.
    w.SetBrowser(nullptr, 0);
    EXPECT_FALSE(w.GetDocument());
    EXPECT_TRUE(w.Is_pDispNothing());
    EXPECT_EQ(top->Listeners(), 0u);
}

TEST_F(SinksTest, CtrlThePassAndTheBypassListLetWindowsThrough) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");
    // Ctrl held down lets one window through without a click. The override is dropped straight
    // afterwards, so that the next windows depend on the pass alone.
    winui::OverrideKeyState(winui::VK_CONTROL, true);
    EXPECT_FALSE(NewWindow().second);
    winui::ClearKeyStateOverride();
    SelectPanel(0);
    Flags.NewWindowsAllowed = true;
    // The pass is not used up by a window: two in a row go through, and with the one from Ctrl the
    // highest panel number is 3.
    EXPECT_FALSE(NewWindow().second);
    EXPECT_FALSE(NewWindow().second);
    EXPECT_EQ(PanelUBound(), 3);
    // Until the next prepared navigation.
    NavigatePanel(0, Variant("http://www.example.com/page.html"), false, false, Variant(""));
    // Without a click mark, a refused window proves that the prepared navigation ended the pass.
    Panel(0).UserClicked = false;
    Before(0, "http://www.example.com/page.html");
    EXPECT_TRUE(NewWindow().second);
    // An empty entry matches nothing and does not end the search, and the entry after it matches
    // in spite of its capitals.
    Settings.PopUpBypassURLs = {"", "EXAMPLE.COM"};
    EXPECT_FALSE(NewWindow().second);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON+");
    EXPECT_EQ(PanelUBound(), 4);
}

// The registrable domain of news.example.co.uk has three labels. Taking the last two would give
// co.uk, so the entry example.co.uk would be missed and the entry co.uk would open every site
// under it.
TEST_F(SinksTest, ASiteUnderATwoPartSuffixInTheBypassListGetsItsPopUps) {
    Settings.StopNewWindow = true;
    NavigatePanel(0, Variant("http://news.example.co.uk/page.html"), false, false, Variant(""));
    Panel(0).UserClicked = false;
    Before(0, "http://news.example.co.uk/page.html");
    EXPECT_TRUE(NewWindow().second);
    // What the options dialog stores for that site.
    Settings.PopUpBypassURLs = {"", "example.co.uk"};
    EXPECT_FALSE(NewWindow().second);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON+");
    // The suffix alone opens nothing.
    Settings.PopUpBypassURLs = {"", "co.uk"};
    EXPECT_TRUE(NewWindow().second);
}

// The window is refused with no object, and the panel asks the host to click the link again after
// 10 milliseconds. The click is thus repeated outside the running event, and no panel is made yet.
TEST_F(SinksTest, AShiftClickOnAScriptLinkIsClickedAgain) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");
    Panel(0).JavaScriptClick = true;
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    auto [pp, cancelled] = NewWindow();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pp, nullptr);
    EXPECT_EQ(host.linkClickMs, 10);
    EXPECT_FALSE(Panel(0).JavaScriptClick);
    EXPECT_EQ(PanelUBound(), 0);
}

TEST_F(SinksTest, AFailedPanelForAWindowCancelsIt) {
    Before(0, "http://www.example.com/page.html");
    // With indices 1 to 200 occupied, adding a panel finds no free control index and fails. The
    // sink must then cancel the window, because a null answer without cancelling would let the
    // engine open one of its own.
    for (int i = 1; i <= 200; ++i) host.controls[i] = com::MakeObject<FakeControl>();  // every index taken
    auto [pp, cancelled] = NewWindow();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pp, nullptr);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "Could Not add New Web Browser Panel instance in NewWindow2"),
              reports.end());
}

TEST_F(SinksTest, TheUpdatePagePassLetsOnlyItsPanelsWindowsThrough) {
    Settings.StopNewWindow = true;
    top->location = menus::kUpdatePageURL;
    Before(0, menus::kUpdatePageURL);
    MainState.ProgramWindowAllowed = true;
    // The pass is tied to the panel's Id and to the page's address, and the program-wide flag
    // above must be on as well. The checks below take away the right panel and then the right
    // address.
    menus::UpdatePagePass().Grant(Panel(0).Id(), menus::kUpdatePageURL);
    // The granted panel's pop-up (no click, no keys) becomes a panel.
    EXPECT_FALSE(NewWindow().second);
    ASSERT_EQ(PanelUBound(), 1);
    // Granted to the other panel: this one's pop-up is blocked again.
    menus::UpdatePagePass().Grant(Panel(1).Id(), menus::kUpdatePageURL);
    EXPECT_TRUE(NewWindow().second);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON*");
    EXPECT_EQ(PanelUBound(), 1);
    // Once the granted panel shows another site, nothing passes and the flag is off.
    menus::UpdatePagePass().Grant(Panel(0).Id(), menus::kUpdatePageURL);
    // Leaving the granted address does more than refuse this window: it withdraws the grant and
    // turns the flag off. Going back to the update page afterwards therefore does not bring the
    // pass back.
    top->location = "http://www.example.com/page.html";
    EXPECT_TRUE(NewWindow().second);
    EXPECT_FALSE(MainState.ProgramWindowAllowed);
    EXPECT_FALSE(menus::UpdatePagePass().Granted());
    top->location = menus::kUpdatePageURL;
    EXPECT_TRUE(NewWindow().second);
    EXPECT_EQ(PanelUBound(), 1);
    // SetUp does not reset MainState, so the test clears it itself for those that follow.
    MainState = MainWindowState{};
}

}  // namespace
}  // namespace tabrelle

namespace tabrelle {
namespace {

// The result is the text between the second opening bracket and the last line feed before it. In
// the third row the line feed before x.y counts and not the one before the brace. In the last row
// the bracket follows the line feed directly, which leaves an empty text.
TEST(UnloadStripping, TheHandlerIsReducedToTheFunctionItCalls) {
    struct Case {
        const char* source;
        const char* reduced;
    } cases[] = {
        {"function onunload(event) {\ndoPop()\n}", "doPop"},
        {"function onunload(event) {\n  doPop(1, 2);\n}", "  doPop"},
        {"FUNCTION anonymous()\n{\nx.y()\n}", "x.y"},
        // no second "(", no "function", no line feed before the call: kept whole
        {"function onunload(event) {\n}", "function onunload(event) {\n}"},
        {"doPop()", "doPop()"},
        {"function f() { g() }", "function f() { g() }"},
        {"function onunload(event) {\n(function(){})()\n}", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReduceHandlerText(c.source), c.reduced) << c.source;
}

// The name must stand alone in the script: in var a=doPop; the signs around it end the word, while
// mydoPop and doPopLater merely contain it. An empty or blank name must be refused first, since an
// empty text is found in every script and would blank them all.
TEST(UnloadStripping, OnlyAScriptHoldingTheWholeNameIsBlanked) {
    struct Case {
        const char* script;
        const char* reduced;
        bool blank;
    } cases[] = {
        {"function doPop() { window.open('/x') }", "doPop", true},
        {"function DOPOP() {}", "  doPop", true},  // indentation and case do not matter
        {"function doPopLater() { window.open('/y') }", "doPop", false},
        {"function mydoPop() {}", "doPop", false},
        {"obj.doPop()", "doPop", false},  // a member of the same name is another function
        {"var a=doPop;", "doPop", true},
        {"anything at all", "", false},
        {"anything at all", "   \t", false},
        {"x = 1; function onunload(event) {\n}", "function onunload(event) {\n}", true},
        {"x = 1;", "function onunload(event) {\n}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptHoldsHandlerCall(c.script, c.reduced), c.blank) << c.script << " / " << c.reduced;
}

// A page element whose attributes the test sets.
class FakeElement final : public com::DispatchObject {
public:
    explicit FakeElement(std::map<std::string, std::string> a) : DispatchObject(IID_IDispatch), attrs(std::move(a)) {
        // Numbering starts at 1 because 0 is the dispatch number reserved for an object's default
        // value.
        DISPID id = 1;
        for (auto& [name, value] : attrs)
            table().get(name, id++, [this, n = name](com::DispCall& c) {
                // The value is looked up when the property is read, so a test may change attrs
                // later. The name is captured by copy, as it has to outlive the loop that
                // registers it.
                c.setResult(Variant(attrs.at(n)));
                return S_OK;
            });
    }
    std::map<std::string, std::string> attrs;
};

TEST(ScriptSink, SearchesTheElementsTextsWithoutRegardToCase) {
    std::vector<std::string> reports;
    SetPanelReport([&](const std::string& t, bool, bool) { reports.push_back(t); });
    cScriptsHTML empty;
    // Starts as True, so the False below shows that the check writes its answer even when no
    // element is set.
    bool r = true;
    empty.CheckIfNewWindow(r);
    EXPECT_FALSE(r);
    empty.CheckFunctionName("pop", r);
    EXPECT_FALSE(r);
    EXPECT_TRUE(empty.IsNothing());
    EXPECT_TRUE(reports.empty()) << "the checks answer False quietly";

    auto el = com::MakeObject<FakeElement>(std::map<std::string, std::string>{
        {"outerHTML", "<script>FUNCTION pop() { Window.Open('/x') } callOther()</script>"},
        {"innerHTML", "FUNCTION pop() { Window.Open('/x') } callOther()"}});
    cScriptsHTML s;
    s.SetScript(ComPtr<IDispatch>(el.get()));
    EXPECT_FALSE(s.IsNothing());
    // The name is accepted because the keyword stands before it, here in capitals. For callOther
    // the text holds just a call, so the answer is False although the name is present.
    s.CheckFunctionName("pop", r);
    EXPECT_TRUE(r);
    s.CheckFunctionName("callOther", r);
    EXPECT_FALSE(r) << "a call without the keyword is no definition";
    s.CheckIfNewWindow(r);
    EXPECT_TRUE(r);
    EXPECT_EQ(s.ScriptOuterHTML(), el->attrs["outerHTML"]);
    EXPECT_FALSE(s.m_scriptHTML_onclick());
    // The element answers no events: hooking it is reported.
    EXPECT_EQ(reports.size(), 1u);
    // A failed EXPECT_EQ does not end the test, so without this check an empty list would be read
    // at index 0.
    if (!reports.empty()) {
        EXPECT_EQ(reports[0].rfind("Error: ScriptsHTML Class SetScript Module\r\nError #: ", 0), 0u);
    }
    // The hook refers to the local list above and there is no fixture to remove it, so it must go
    // before the test returns.
    SetPanelReport(nullptr);
}

// Feeds the sheets elements that lack some properties. A sheet tries a second property where the
// first is missing, such as protocol after protocolLong, and shows an empty value when neither
// exists instead of failing.
TEST(PropertySheets, ValuesFallBackAsTheSheetsExpect) {
    auto area = com::MakeObject<FakeElement>(std::map<std::string, std::string>{
        {"nodeName", "AREA"}, {"coords", "0,0,10,10"}, {"href", "http://h/x"}, {"hostname", "h"}, {"Port", "80"},
        {"protocol", "http:"}, {"outerHTML", "<area>"}, {"constructor", "function HTMLAreaElement() { [native code] }"}});
    ElementSheet s = HyperLinkSheet(area.get());
    EXPECT_EQ(s.title, "HyperLink Properties");
    EXPECT_EQ(s.values[0], "AREA; Coordinates = 0,0,10,10");
    // The class name is cut out of the constructor's text, from between the word function and the
    // brackets.
    EXPECT_EQ(s.values[1], "HTMLAreaElement");
    EXPECT_EQ(s.values[2], "http:");
    EXPECT_EQ(s.values[3], "h");
    EXPECT_EQ(s.values[8], "http://h/x");
    EXPECT_EQ(s.captions[8], "Address:\r\n(URL)");

    auto bare = com::MakeObject<FakeElement>(std::map<std::string, std::string>{{"Name", "q"}, {"tagName", "INPUT"}});
    s = HyperLinkSheet(bare.get());
    EXPECT_EQ(s.values[0], "q");
    EXPECT_EQ(s.values[2], "") << "neither protocolLong nor protocol";
    s = ControlSheet(bare.get());
    EXPECT_EQ(s.title, "Control Properties");
    EXPECT_EQ(s.values[4], "INPUT");
    EXPECT_EQ(s.captions[7], "");
    EXPECT_EQ(s.captions[8], "");
    EXPECT_EQ(s.captions[9], "Outer\r\nHTML:");
    s = ControlSheet(nullptr);
    for (auto& v : s.values) EXPECT_EQ(v, "");

    PageFacts page;
    page.title = "T";
    s = PageSheet(page);
    EXPECT_EQ(s.captions[0], "") << "the title takes the name caption's place";
    EXPECT_EQ(s.values[0], "T");
    // Unknown size and dates show empty, as the other sheets' missing values.
    EXPECT_EQ(s.values[3], "");
    EXPECT_EQ(s.values[4], "");
    EXPECT_EQ(s.values[5], "");
    EXPECT_EQ(s.captions[4], "Created:");
    EXPECT_EQ(s.captions[5], "Modified:");
    page.bytes = 1234;
    // File times count steps of 100 nanoseconds, so 86400 times 10000000 is one day. The large
    // constant is the start of 1970 on that scale, and 365 days later 1971 begins.
    page.modified = 116444736000000000ULL + 86400ULL * 10000000ULL * 365;  // 1971
    s = PageSheet(page);
    EXPECT_EQ(s.values[3], "1234 bytes");
    EXPECT_EQ(s.values[4], "") << "a reply without a Date";
    EXPECT_NE(s.values[5].find("1971"), std::string::npos) << s.values[5];
    // Two years of 365 days and another 100 days lead into April 1972, a different year from the
    // modified date, so that swapped rows would be noticed.
    page.created = 116444736000000000ULL + 86400ULL * 10000000ULL * (365 * 2 + 100);  // 1972
    s = PageSheet(page);
    EXPECT_NE(s.values[4].find("1972"), std::string::npos) << s.values[4];
    EXPECT_EQ(s.values[5].find("1972"), std::string::npos) << "each date in its own row";
}

TEST(PropertiesWindowLayout, SizesFollowTheStripTheButtonAndTheFrame) {
    // The sizes are in twips at 15 to the pixel: the frame of 4 pixels on two sides gives 120 and
    // the 23 pixels give 345. The 375 passed in counts in full for the height and halved, rounded
    // down to 187, for okTop.
    elementprops::FormMetrics m{15, 15, 4, 4, 23, 1, 1};
    elementprops::FormLayout f = elementprops::LayOut(m, 375);
    EXPECT_EQ(f.width, 5292 + 240 + 120);
    EXPECT_EQ(f.height, 4572 + 375 + 240 + 120 + 345);
    EXPECT_EQ(f.okTop, 120 + 4572 + 187);
    EXPECT_EQ(f.pageLeft, 225 + 15);
    EXPECT_EQ(f.pageTop, 750 + 15 + 480);
    elementprops::TwipBox shown = elementprops::NameBox(false), alone = elementprops::NameBox(true);
    EXPECT_EQ(alone.left, 120);
    EXPECT_EQ(alone.left + alone.width, shown.left + shown.width) << "the right edge stays";
}

TEST_F(SinksTest, ProgressKeepsItsFiguresAndRestartsTheBarsClearing) {
    Before(0, "http://www.example.com/page.html");
    cClassOIESink& s = Panel(0).Sink(0);
    host.log.clear();
    // 5 of 8 is 62.5 percent, which goes to the even neighbour 62.
    s.m_oWbSink_ProgressChange(5, 8);
    EXPECT_EQ(s.PercentDone(), 62);
    s.m_oWbSink_ProgressChange(3, 0);
    EXPECT_EQ(s.PercentDone(), 0);
    EXPECT_EQ(s.Progress, 5) << "a report without a maximum keeps the last figures";
    EXPECT_EQ(s.ProgressMax, 8);
    EXPECT_EQ(TimerLog(0), (std::vector<std::string>{"TimerClearPBar(0) off", "TimerClearPBar(0) on",
                                                    "TimerClearPBar(0) off", "TimerClearPBar(0) on"}));
}

TEST_F(SinksTest, AnUnboundSinkAnswersEmptyAndReportsOnlyWhatTheMembersReport) {
    // A sink that was not bound to a browser. State questions answer quietly with a neutral value,
    // -1 for ready state and image count and 0 for scripts, while members that need the object,
    // such as Width, report the failure and return a default.
    cClassOIESink s;
    EXPECT_FALSE(s.Loaded);
    EXPECT_TRUE(s.Is_pDispNothing());
    EXPECT_TRUE(s.IsSinkNothing());
    EXPECT_TRUE(s.IsDocNothing());
    EXPECT_EQ(s.DocURL(), "");
    EXPECT_EQ(s.ReadyState(), -1);
    EXPECT_EQ(s.ImageCount(), -1);
    EXPECT_EQ(s.ScriptCount(), 0);
    EXPECT_FALSE(s.pWBSink());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(s.Width(), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("ClassOIESink: Width Module.\r\nError #: 91\r\n", 0), 0u);
    reports.clear();
    s.PrintFrame();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Error: Print Command...\r\nError #: 91", 0), 0u);
    reports.clear();
    s.SaveImageAs();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Error: Save Image As...Error #: 91", 0), 0u);
    reports.clear();
    // Leaves one empty slot in the array, so ScriptSink(0) can be called although the count is 0.
    s.ResetScriptArray();
    EXPECT_EQ(s.ScriptCount(), 0) << "one empty slot counts as none";
    EXPECT_TRUE(s.ScriptSink(0).IsNothing());
    EXPECT_TRUE(reports.empty());
}

TEST_F(SinksTest, AStopFreezesReBindingUntilTheNextNavigation) {
    Before(0, "http://www.example.com/page.html");
    cClassOIESink& s = Panel(0).Sink(0);
    ASSERT_TRUE(s.Loaded);
    s.m_docHTML_onstop();
    EXPECT_TRUE(s.Stopped);
    EXPECT_TRUE(Panel(0).OnStopFired);
    EXPECT_TRUE(Panel(0).Dying);
    EXPECT_TRUE(Panel(0).DyingResetToggle);
    EXPECT_FALSE(s.IsSinkNothing()) << "a stopped document is kept as it is";
    // Cleared by hand so that the check after the call shows whether updateDocObjects started a
    // re-binding; with Stopped set it must not.
    s.UpdatingDocObjects = false;
    s.updateDocObjects(true);
    EXPECT_FALSE(s.UpdatingDocObjects);
    // No DownloadBegin was fired here, so the mark it would leave is set by hand before the
    // download and the navigation are completed. After both, the sink is no longer stopped and may
    // bind again.
    s.DownloadStarted = true;
    s.m_oWbSink_DownloadComplete();
    s.m_oWbSink_NavigateComplete2();
    EXPECT_FALSE(s.Stopped);
    EXPECT_FALSE(Panel(0).OnStopFired);
    EXPECT_FALSE(s.Navigating);
    Panel(0).Dying = Panel(0).DyingResetToggle = false;
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tabrelle
