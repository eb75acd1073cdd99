// The browser wrapper's handlers, the document sink's new-window answer and
// the decision behind it, with browser objects whose events the test fires.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/newwindow.h"
#include "platform/winui/keystate.h"

namespace tabrelle {
namespace {

using testing::FakeBrowser;
using testing::FakeControl;
using testing::RecordingPanelHost;
namespace evt = webbrowser::evt;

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
        NewWindowQuery q{r.bypass, r.script, r.shift, r.clicked, r.stop, r.allowed, r.ctrl};
        NewWindowDecision d = DecideNewWindow(q);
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
    };
    for (const Case& c : cases) EXPECT_EQ(BypassListMatches(c.host, c.entry), c.match) << c.host << " / " << c.entry;
}

TEST(DocumentSink, PercentOfProgress) {
    EXPECT_EQ(cClassOIESink::PercentOf(5, 0), 0);
    EXPECT_EQ(cClassOIESink::PercentOf(-1, 10), 100);
    EXPECT_EQ(cClassOIESink::PercentOf(1, 8), 12);  // 12.5 to the even neighbour
    EXPECT_EQ(cClassOIESink::PercentOf(3, 8), 38);  // 37.5
    EXPECT_EQ(cClassOIESink::PercentOf(30, 10), 100);
}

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
        top = host.controls[0]->browser;
        top->location = "http://www.example.com/page.html";
    }
    void TearDown() override {
        winui::ClearKeyStateOverride();
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    // A navigation of panel p's top browser object, as the engine reports it.
    bool Before(std::int16_t p, const std::string& url, const std::string& headers = "", const std::string& post = "") {
        ComPtr<FakeBrowser> b = host.controls.at(Panels.MapArray.at(static_cast<size_t>(p)))->browser;
        Variant u(url), f, t(""), pd(post), h(headers), cancel(false);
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
        Variant pp(static_cast<IDispatch*>(nullptr)), cancel(false);
        std::vector<Variant> args{Variant::ByRef(&pp), Variant::ByRef(&cancel)};
        top->Fire(evt::NewWindow2, args);
        answered = pp.asDispatch();
        return {answered.get(), cancel.asBool()};
    }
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
    EXPECT_EQ(s.UboundSink_Array(), 0);
    EXPECT_EQ(s.checkSinkArray_pDisp(top.get(), 0), 0);
    EXPECT_EQ(host.grid[0], "1. Loading...");
    EXPECT_FALSE(host.enabled.at("Toolbar2:REFRESH"));
    // The same object again gets no second sink; a frame's object gets its own.
    Before(0, "http://www.example.com/b");
    EXPECT_EQ(s.UboundSink_Array(), 0);
    auto frame = com::MakeObject<FakeBrowser>();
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

TEST_F(SinksTest, AShiftClickIsReissuedInANewPanelWithItsHeadersAndPostData) {
    Panel(0).UserClicked = true;
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    EXPECT_TRUE(Before(0, "http://www.example.com/next", "X-B: 2\r\n", "a=1"));
    winui::ClearKeyStateOverride();
    EXPECT_TRUE(Flags.HotKeyNavigating);
    ASSERT_EQ(PanelUBound(), 1);
    FakeControl& c = *host.controls.at(Panels.MapArray[1]);
    EXPECT_EQ(c.navigations.back(), "http://www.example.com/next");
    EXPECT_EQ(c.headers.back(), "X-B: 2\r\n");
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_FALSE(Panel(0).UserClicked);
    // A second Shift-click while the first is still loading stays in its panel.
    Panel(0).UserClicked = true;
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    EXPECT_FALSE(Before(0, "http://www.example.com/again"));
    // A script URL opens no panel here; the window or the navigation's end does.
    Flags.HotKeyNavigating = false;
    EXPECT_FALSE(Before(0, "javascript:window.open('/x')"));
    EXPECT_TRUE(Flags.ScriptNavigationSeen);
    EXPECT_TRUE(Panels.JavaScriptClicked);
}

TEST_F(SinksTest, AScriptNavigationThatAskedForANewPanelGetsItWhenItCompletes) {
    Flags.OpenInNewPanelRequested = true;
    std::int16_t sinks = Panel(0).UboundSink_Array();
    EXPECT_FALSE(Before(0, "javascript:void(window.open('/w'))"));
    EXPECT_FALSE(Flags.OpenInNewPanelRequested);
    EXPECT_TRUE(Flags.ScriptNavigationSeen);
    EXPECT_EQ(Panel(0).UboundSink_Array(), sinks) << "no sink or busy display for it";
    Variant url("http://www.example.com/target.html");
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    EXPECT_FALSE(Flags.ScriptNavigationSeen);
    ASSERT_EQ(PanelUBound(), 1);
    EXPECT_EQ(host.controls.at(Panels.MapArray[1])->navigations.back(), "http://www.example.com/target.html");
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_NE(std::find(host.controls.at(0)->calls.begin(), host.controls.at(0)->calls.end(), "Stop"),
              host.controls.at(0)->calls.end());

    // A request that meets window.close changes nothing else.
    Flags.OpenInNewPanelRequested = true;
    Flags.ScriptNavigationSeen = false;
    Panels.NavigateParmsArray[0].URL = Variant("kept");
    EXPECT_FALSE(Before(0, "JavaScript:Window.Close()"));
    EXPECT_FALSE(Flags.ScriptNavigationSeen);
    EXPECT_EQ(Panels.NavigateParmsArray[0].URL.asString(), "kept");
    EXPECT_EQ(PanelUBound(), 1);
}

TEST_F(SinksTest, PageTimeOutAndPageFinishedFollowTheEvents) {
    Before(0, "http://www.example.com/f.html");
    host.log.clear();
    auto frame = com::MakeObject<FakeBrowser>();
    Variant url("http://www.example.com/f.html");
    Fire(0, evt::DownloadBegin, {});
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(top.get())), Variant::ByRef(&url)});
    EXPECT_FALSE(Panel(0).BrowserWrapper->DocFinished);
    Fire(0, evt::NavigateComplete2, {Variant(static_cast<IDispatch*>(frame.get())), Variant::ByRef(&url)});
    Fire(0, evt::DocumentComplete, {Variant(static_cast<IDispatch*>(frame.get())), Variant::ByRef(&url)});
    Fire(0, evt::DownloadComplete, {});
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
    ComPtr<FakeBrowser> b = host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->browser;
    host.onDoEvents = [&] { DeleteBrowser(n, true, true, true, false); };
    std::vector<Variant> args{Variant(std::int32_t{5}), Variant(std::int32_t{10})};
    b->Fire(evt::ProgressChange, args);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(b->Listeners(), 0u);
}

TEST_F(SinksTest, TypedURLsMoveToTheTopAndTheListKeepsTwentyFive) {
    for (int i = 0; i < 25; ++i) host.urlList.push_back("http://u" + std::to_string(i) + "/");
    auto complete = [&](const std::string& u) {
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
    complete("http://U7/");
    EXPECT_EQ(host.urlList[0], "http://U7/");
    EXPECT_EQ(host.urlList.size(), 25u);
    EXPECT_EQ(host.urlList.back(), "http://u23/");
    EXPECT_FALSE(Panel(0).CheckTypedURL);
    EXPECT_EQ(Panel(0).NavComURL, "http://U7/");
}

TEST_F(SinksTest, BackAndForwardOfABackgroundPanelAreAppliedWhenItIsSelected) {
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), false));
    SelectPanel(0);
    Panel(n).NavigateType = 0;
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{2}), Variant(true)});
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{1}), Variant(false)});
    EXPECT_EQ(host.enabled.count("Toolbar2:BACK"), 0u);
    SelectPanel(n);
    EXPECT_TRUE(host.enabled["Toolbar2:BACK"]);
    EXPECT_FALSE(host.enabled["Toolbar2:FORWARD"]);
    EXPECT_TRUE(Panel(n).BackwardButtonState);
    // The active panel's own report goes straight to the buttons.
    Fire(n, evt::CommandStateChange, {Variant(std::int32_t{2}), Variant(false)});
    EXPECT_FALSE(host.enabled["Toolbar2:BACK"]);
}

TEST_F(SinksTest, DownloadFlagsGoToThePanelsOwnControl) {
    host.controls.at(0)->props.erase("DownloadControl");
    host.checked["omuDisplayImages"] = true;
    host.checked["omuPlayVideos"] = true;
    std::int16_t n = -1;
    ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), false));
    EXPECT_EQ(host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->props["DownloadControl"].asI4(), 0x30);
    EXPECT_EQ(host.controls.at(0)->props.count("DownloadControl"), 0u);
    host.checked["omuPlayVideos"] = false;
    Panel(n).SetDownloadControlFlags();
    EXPECT_EQ(host.controls.at(Panels.MapArray[static_cast<size_t>(n)])->props["DownloadControl"].asI4(), 0x10);
    host.checked["omuPlayBackground"] = true;
    host.checked["omuPlayVideos"] = true;
    SetAllDownloadControlFlags();
    EXPECT_EQ(host.controls.at(0)->props["DownloadControl"].asI4(), 0x70);
}

TEST_F(SinksTest, OneClickLetsOneWindowThrough) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");  // binds the top document's sink
    Panel(0).UserClicked = true;
    auto [first, cancelled] = NewWindow();
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(PanelUBound(), 1);
    EXPECT_EQ(first, static_cast<IDispatch*>(host.controls.at(Panels.MapArray[1])->browser.get()));
    EXPECT_TRUE(Panel(1).JustMade);
    EXPECT_TRUE(Panel(1).UserClicked);
    EXPECT_TRUE(Panel(0).OpenedNewWindow);
    EXPECT_TRUE(host.controls.at(Panels.MapArray[1])->navigations.empty());
    host.RunIdle();
    EXPECT_TRUE(Panel(1).ForceResize);
    // The same click's second window is blocked.
    auto [second, blocked] = NewWindow();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON*");
    EXPECT_EQ(PanelUBound(), 1);
}

TEST_F(SinksTest, ABlockedWindowClearsTheOpenersStopMarks) {
    Settings.StopNewWindow = true;
    Before(0, "http://www.example.com/page.html");
    cSinkArrayClass& s = Panel(0);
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

TEST_F(SinksTest, DocumentCommandsWithoutADocumentReportTheirError) {
    CustomWB& w = *Panel(0).BrowserWrapper;
    w.FindText();
    w.PrintPage();
    ASSERT_EQ(reports.size(), 2u);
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
    winui::OverrideKeyState(winui::VK_CONTROL, true);
    EXPECT_FALSE(NewWindow().second);
    winui::ClearKeyStateOverride();
    SelectPanel(0);
    Flags.NewWindowsAllowed = true;
    EXPECT_FALSE(NewWindow().second);
    EXPECT_FALSE(NewWindow().second);
    EXPECT_EQ(PanelUBound(), 3);
    // Until the next prepared navigation.
    NavigatePanel(0, Variant("http://www.example.com/page.html"), false, false, Variant(""));
    Panel(0).UserClicked = false;
    Before(0, "http://www.example.com/page.html");
    EXPECT_TRUE(NewWindow().second);
    Settings.PopUpBypassURLs = {"", "EXAMPLE.COM"};
    EXPECT_FALSE(NewWindow().second);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON+");
    EXPECT_EQ(PanelUBound(), 4);
}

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
    for (int i = 1; i <= 200; ++i) host.controls[i] = com::MakeObject<FakeControl>();  // every index taken
    auto [pp, cancelled] = NewWindow();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pp, nullptr);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "Could Not add New Web Browser Panel instance in NewWindow2"),
              reports.end());
}

}  // namespace
}  // namespace tabrelle
