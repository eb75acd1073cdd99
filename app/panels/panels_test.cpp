// The panel registry and procedures against a recording main window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "platform/registry/winreg.h"
#include "shared/modRegFunctions.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::RecordingPanelHost;

struct Report {
    std::string text;
    bool isError;
};

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.StopPopUps = true;
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
    }
    void TearDown() override {
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    std::int16_t Add(const std::string& url = "http://127.0.0.1/a") {
        std::int16_t n = -1;
        EXPECT_TRUE(AddWebBrowser(n, Variant(url), Variant(""), false));
        return n;
    }
    // A fresh window and registry, for a table of cases.
    void Restart() {
        TearDown();
        host = RecordingPanelHost{};
        reports.clear();
        SetUp();
    }
    FakeControl& Control(std::int16_t panel) { return *host.controls.at(Panels.MapArray.at(static_cast<size_t>(panel))); }

    RecordingPanelHost host;
    std::vector<Report> reports;
};

TEST_F(PanelsTest, NewPanelsTakeTheLowestFreeIndexAndShiftDownOnDeletion) {
    for (int i = 0; i < 3; ++i) Add("http://127.0.0.1/p" + std::to_string(i + 1));
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 1, 2, 3}));
    std::uint64_t third = Panel(3).Id();
    DeleteBrowser(2, true, true, true, true);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 1, 3}));
    EXPECT_EQ(Panel(2).Id(), third);
    EXPECT_EQ(Panel(2).ElemNum, 2);
    EXPECT_EQ(Panel(2).BrowserWrapper->ElemNum, 2);
    EXPECT_EQ(host.grid.size(), 3u);
    EXPECT_EQ(host.menu.size(), 3u);
    std::int16_t n = Add("http://127.0.0.1/p4");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 1, 3, 2}));
    EXPECT_EQ(FindPanelByControlIndex(2), 3);
    EXPECT_EQ(FindPanelByControlIndex(7), -1);
    EXPECT_EQ(Control(3).navigations.back(), "http://127.0.0.1/p4");
    // Selection relabels the row and entry from the panel's title (none yet:
    // no navigation event came from the fake browser).
    EXPECT_EQ(host.grid[3], "4. ");
    EXPECT_EQ(host.menu[3], "4. ");
}

TEST_F(PanelsTest, TwoHundredAndOnePanelsAtMost) {
    for (int i = 1; i <= 200; ++i) {
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant("about:blank"), Variant(""), true)) << i;
    }
    EXPECT_EQ(Panels.MapArray.back(), 200);
    std::int16_t n = -7;
    EXPECT_FALSE(AddWebBrowser(n, Variant("about:blank"), Variant(""), true));
    EXPECT_EQ(n, -7);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().text, "Could Not AddWB_Control in AddWebBrowser");
    // Nothing of the refused panel stays: row, state object, map and menu agree.
    EXPECT_EQ(PanelUBound(), 200);
    EXPECT_EQ(host.grid.size(), 201u);
    EXPECT_EQ(Panels.MapArray.size(), 201u);
    EXPECT_EQ(host.menu.size(), 201u);
}

TEST_F(PanelsTest, AFailedBrowserLoadUndoesThatIndexAndTriesTheNext) {
    host.failBrowserAt = 1;
    std::int16_t n = Add();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 2}));
    EXPECT_EQ(host.thumbs.count(1), 0u);
    EXPECT_FALSE(host.timers.count({1, 0}));
    EXPECT_EQ(host.menu.size(), 2u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].rfind("Error in AddWb_Control\r\nError #: 5\r\n", 0), 0u);
}

TEST_F(PanelsTest, AFailureAfterTheElementsExistTakesTheWholePanelAway) {
    Add();
    SelectPanel(0);
    host.failWebBrowserAt = 2;
    std::int16_t n = -1;
    EXPECT_FALSE(AddWebBrowser(n, Variant("http://127.0.0.1/b"), Variant(""), false));
    EXPECT_EQ(PanelUBound(), 1);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0, 1}));
    EXPECT_EQ(host.controls.size(), 2u);
    EXPECT_EQ(host.thumbs.count(2), 0u);
    EXPECT_FALSE(host.timers.count({2, static_cast<int>(PanelTimer::PageTimeout)}));
    EXPECT_EQ(host.grid.size(), 2u);
    EXPECT_EQ(host.menu.size(), 2u);
    EXPECT_FALSE(Flags.AddingWebBrowser);
    EXPECT_LE(Panels.ActivePanel, 1);
    // The index is free again for the next panel.
    host.failWebBrowserAt = -1;
    EXPECT_EQ(Add(), 2);
    EXPECT_EQ(Panels.MapArray.back(), 2);
}

TEST_F(PanelsTest, ANewPanelWhoseHeadersAreRefusedIsNotLeftBehind) {
    Add("http://127.0.0.1/one");
    SelectPanel(0);
    std::int16_t n = -1;
    EXPECT_FALSE(AddWebBrowser(n, Variant("http://127.0.0.1/two"), Variant("X-A: 1\nInjected: 2"), false));
    EXPECT_EQ(PanelUBound(), 1);
    EXPECT_EQ(host.controls.size(), 2u);
    EXPECT_EQ(host.grid.size(), 2u);
    EXPECT_EQ(host.menu.size(), 2u);
    EXPECT_EQ(Panels.ActivePanel, 0);
    EXPECT_EQ(host.FrontControl(), 0);
}

TEST_F(PanelsTest, TheFillerRowMakesWayAndAnExistingRowIsRefused) {
    host.grid.push_back("");  // the layout's filler row after panel 0
    host.gridTag = "dummy";
    std::int16_t n = Add();
    EXPECT_EQ(host.gridTag, "");
    EXPECT_EQ(host.grid, (std::vector<std::string>{"1. Loading...", "2. "}));
    EXPECT_EQ(n, 1);
    // A row for the next panel is there already: nothing is made.
    host.grid.push_back("stray");
    std::int16_t m = -1;
    EXPECT_FALSE(AddWebBrowser(m, Variant("http://127.0.0.1/x"), Variant(""), false));
    EXPECT_EQ(reports.back().text, "Could Not Add Flex Grid Row in AddWebBrowser");
    EXPECT_EQ(PanelUBound(), 1);
    EXPECT_EQ(host.controls.size(), 2u);
    EXPECT_FALSE(Flags.AddingWebBrowser);
    // The mismatch between loaded elements and the map is refused too.
    host.grid.pop_back();
    host.controls[9] = com::MakeObject<FakeControl>();
    EXPECT_FALSE(AddWebBrowser(m, Variant("http://127.0.0.1/x"), Variant(""), false));
    EXPECT_EQ(reports.back().text, "Upper Bounds of Map Array not equal to WebBrowser Control Count in AddWebBrowser");
}

TEST_F(PanelsTest, WaitingForABrowserThatNeverFinishesEnds) {
    Panels.ReadyStateTimeOut = 1;
    host.newReadyState = 1;
    auto start = std::chrono::steady_clock::now();
    std::int16_t n = Add();
    EXPECT_EQ(n, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(PanelsTest, CreationSelectsTheNewPanelAndWiresItsControl) {
    std::int16_t n = Add("http://127.0.0.1/x");
    EXPECT_EQ(Panels.ActivePanel, n);
    EXPECT_EQ(PreviousPanel(), 0);
    FakeControl& c = Control(n);
    EXPECT_TRUE(c.props["WBVisible"].asBool());
    EXPECT_TRUE(c.props["RegisterAsBrowser"].asBool());
    EXPECT_EQ(c.props["HostInfoFlags"].asI4(), 0x4000);
    // about:blank while its browser was made, then the page.
    EXPECT_EQ(c.navigations, (std::vector<std::string>{"about:blank", "http://127.0.0.1/x"}));
    EXPECT_EQ(Panel(n).NavigateType, 99);
    EXPECT_EQ(Panel(n).LoadedURL, "http://127.0.0.1/x");
    EXPECT_EQ(host.urlBox, "http://127.0.0.1/x");
    EXPECT_TRUE(host.enabled["cbCloseAllPanels"]);
    EXPECT_TRUE(host.enabled["cbRightBoxClose"]);
    EXPECT_TRUE(host.enabled["Toolbar1:StartRotating"]);
    EXPECT_EQ(host.front.back(), Panels.MapArray[static_cast<size_t>(n)]);
    EXPECT_EQ(Control(n).browser->Listeners(), 1u);  // its wrapper hears its browser

    // No navigation at all for a window's panel.
    std::int16_t w = -1;
    ASSERT_TRUE(AddWebBrowser(w, Variant(""), Variant(""), true));
    EXPECT_TRUE(Control(w).navigations.empty());
}

TEST_F(PanelsTest, SelectionFollowsTheActivePanel) {
    Add("http://127.0.0.1/one");
    Add("http://127.0.0.1/two");
    SelectPanel(1);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_EQ(PreviousPanel(), 2);
    EXPECT_EQ(host.urlBox, "http://127.0.0.1/one");
    SelectPanel(9);
    EXPECT_EQ(Panels.ActivePanel, 2);
    EXPECT_EQ(host.urlBox, "http://127.0.0.1/two");
    Panel(2).StatusBarOn = true;
    host.log.clear();
    Flags.MarkImagesMode = true;
    SelectPanel(2);
    EXPECT_EQ(PreviousPanel(), 2);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "StartDownloadAnimation"), host.log.end());
    EXPECT_EQ(host.modeTitle, "Mark Images Mode - ACTIVE: ");
}

TEST_F(PanelsTest, DeletionKeepsActiveAndPreviousOnTheirPages) {
    for (int i = 0; i < 4; ++i) Add("http://127.0.0.1/p" + std::to_string(i + 1));
    SelectPanel(2);
    SelectPanel(4);  // active 4, previous 2
    std::uint64_t active = Panel(4).Id(), previous = Panel(2).Id();
    DeleteBrowser(1, true, true, true, true);
    EXPECT_EQ(Panel(Panels.ActivePanel).Id(), active);
    EXPECT_EQ(Panel(PreviousPanel()).Id(), previous);
    EXPECT_EQ(Panels.ActivePanel, 3);
    EXPECT_EQ(PreviousPanel(), 1);
    // Deleting the active panel selects the previous one.
    DeleteBrowser(3, true, true, true, true);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_EQ(Panel(1).Id(), previous);
}

TEST_F(PanelsTest, WhenThePreviousPanelIsTheDeletedOneItsNumberOrTheLastIsSelected) {
    for (int i = 0; i < 3; ++i) Add();
    SelectPanel(1);
    SelectPanel(1);  // active and previous both 1
    std::uint64_t next = Panel(2).Id();
    DeleteBrowser(1, true, true, true, true);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_EQ(Panel(1).Id(), next);
    SelectPanel(2);
    SelectPanel(2);
    DeleteBrowser(2, true, true, true, true);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_EQ(PreviousPanel(), 0);
    EXPECT_EQ(host.FrontControl(), Panels.MapArray[1]);
}

TEST_F(PanelsTest, TheLastPanelStaysAndPanelZeroTakesPanelOnesPage) {
    DeleteBrowser(0, true, true, true, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Cannot Remove ALL Browser Panels; One Browser Instance MUST remain at all times.");
    EXPECT_FALSE(reports[0].isError);

    Add("http://127.0.0.1/second");
    host.rotation = true;
    reports.clear();
    DeleteBrowser(0, true, true, true, true);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].text.rfind("NOTE: The First Browser Panel cannot be removed... \r\nStandby", 0), 0u);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_EQ(Panels.ActivePanel, 0);
    EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/second");
    EXPECT_FALSE(host.enabled["cbCloseAllPanels"]);
    EXPECT_FALSE(host.enabled["Toolbar1:StartRotating"]);
    EXPECT_FALSE(host.rotation);
    EXPECT_EQ(host.controls.size(), 1u);
}

TEST_F(PanelsTest, ExitDeletesFromTheLastDownAndThenReleasesEverything) {
    for (int i = 0; i < 4; ++i) Add();
    SelectPanel(2);
    std::uint64_t zeroId = Panel(0).Id();
    std::vector<ComPtr<testing::FakeBrowser>> browsers;
    for (std::int16_t p = 1; p <= 4; ++p) browsers.push_back(Control(p).browser);
    for (std::int16_t c = 0; c <= 4; ++c) host.SetTimerEnabled(c, PanelTimer::PageTimeout, true);
    DisablePanelControls();
    for (auto& [key, on] : host.timers) EXPECT_FALSE(on) << key.first << "/" << key.second;
    ClosePanelsOnExit();
    EXPECT_EQ(host.unloaded, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(Panels.ActivePanel, 0);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_EQ(Panels.MapArray, (std::vector<std::int16_t>{0}));
    EXPECT_EQ(Panel(0).Id(), zeroId);
    for (auto& b : browsers) EXPECT_EQ(b->Listeners(), 0u);  // their wrappers let go
    std::weak_ptr<cSinkArrayClass> zero = Panels.SinkArray[0];
    ReleaseSinkArray();
    EXPECT_EQ(PanelUBound(), -1);
    EXPECT_EQ(FindPanelByControlIndex(0), -1);
    EXPECT_TRUE(zero.expired());
}

TEST_F(PanelsTest, DeferredWorkForADeletedPanelDoesNothing) {
    Add();
    std::int16_t n = Add();
    int ran = 0;
    AfterIdleForPanel(Panel(n), [&](std::int16_t) { ++ran; });
    AfterIdleForPanel(Panel(1), [&](std::int16_t p) { ran += 10 * (p + 1); });
    DeleteBrowser(n, true, true, true, true);
    host.RunIdle();
    EXPECT_EQ(ran, 20);
}

// Panel 0 takes panel 1's page and becomes the active panel: the pane and
// the address box then show panel 0, whichever panel was in front before.
TEST_F(PanelsTest, DeletingPanelZeroShowsPanelZeroWhileAnotherWasInFront) {
    for (bool reselect : {true, false}) {
        SCOPED_TRACE(reselect ? "close command" : "page closed its window");
        Restart();
        Add("http://127.0.0.1/p1");
        Add("http://127.0.0.1/p2");
        SelectPanel(2);
        const std::uint64_t shown = Panel(2).Id();
        DeleteBrowser(0, true, true, reselect, true);
        ASSERT_EQ(PanelUBound(), 1);
        EXPECT_EQ(Panels.ActivePanel, 0);
        EXPECT_EQ(host.FrontControl(), Panels.MapArray[0]);
        EXPECT_EQ(host.urlBox, "http://127.0.0.1/p1");
        EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/p1");
        // The page that was in front is the previous panel.
        EXPECT_EQ(Panel(1).Id(), shown);
        EXPECT_EQ(PreviousPanel(), 1);
        // The next typed address goes to the panel shown.
        NavigatePanel(Panels.ActivePanel, Variant("http://127.0.0.1/typed"), false, false, Variant(""));
        EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/typed");
    }
}

// A deleted panel that its own work still holds lets go of its timers when
// that work ends; the panel that moved into its number keeps its own.
TEST_F(PanelsTest, ADeletedPanelHeldByItsWorkLeavesTheNextPanelsTimersAlone) {
    Settings.SingleModeTimer = 60;
    Add();
    Add();
    StartAutoLoading(2);
    Panel(2).FireResetUserClickedTimer();
    const std::int16_t neighbour = Panels.MapArray[2];
    ASSERT_TRUE(host.On(neighbour, PanelTimer::SingleMode));
    ASSERT_TRUE(host.On(neighbour, PanelTimer::ResetUserClicked));
    std::weak_ptr<cSinkArrayClass> gone;
    {
        // A thumbnail draw or a tick of panel 1 is under way.
        std::shared_ptr<cSinkArrayClass> held = Panels.SinkArray[1];
        gone = held;
        DeleteBrowser(1, true, true, true, true);
        EXPECT_EQ(Panels.MapArray[1], neighbour);
        EXPECT_EQ(held->ElemNum, -1);
    }
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(host.On(neighbour, PanelTimer::SingleMode));
    EXPECT_TRUE(host.On(neighbour, PanelTimer::ResetUserClicked));
    // The countdown goes on: its ticks still come.
    const std::int16_t before = Panel(1).SecondTimer;
    host.Advance(3000, [](int c, PanelTimer t) {
        const std::int16_t p = FindPanelByControlIndex(static_cast<std::int16_t>(c));
        if (p >= 0 && t == PanelTimer::SingleMode) Panel(p).Timer_SingleMode();
    });
    EXPECT_LT(Panel(1).SecondTimer, before);
    EXPECT_TRUE(Panel(1).AutoLoading);
}

// A deletion asked for while a panel is being made (its waits let the
// close command or a page's window.close() in) runs once the new panel is
// complete, on the panel it was asked for.
TEST_F(PanelsTest, ADeletionDuringCreationWaitsForTheNewPanel) {
    struct Case {
        const char* name;
        std::int16_t victim;  // 3: the panel being made
    };
    for (const Case& c : {Case{"an older panel", 1}, Case{"panel zero", 0}, Case{"the new panel", 3}}) {
        SCOPED_TRACE(c.name);
        Restart();
        Add("http://127.0.0.1/p1");
        Add("http://127.0.0.1/p2");
        const std::uint64_t victim = c.victim < 3 ? Panel(c.victim).Id() : 0;
        int asked = 0;
        host.onDoEvents = [&] {
            ++asked;
            DeleteBrowser(c.victim, true, true, true, true);
        };
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant("http://127.0.0.1/new"), Variant(""), false));
        ASSERT_EQ(asked, 1);
        ASSERT_EQ(n, 3);
        const std::uint64_t made = Panel(n).Id();
        EXPECT_EQ(PanelUBound(), 3);  // nothing deleted yet
        host.RunIdle();
        EXPECT_EQ(PanelUBound(), 2);
        EXPECT_EQ(Panels.MapArray.size(), Panels.SinkArray.size());
        EXPECT_EQ(host.grid.size(), Panels.SinkArray.size());
        EXPECT_EQ(host.menu.size(), Panels.SinkArray.size());
        EXPECT_EQ(host.controls.size(), Panels.SinkArray.size());
        if (victim) {
            EXPECT_EQ(FindPanelById(victim), c.victim == 0 ? 0 : -1);
        }
        const std::int16_t p = FindPanelById(made);
        if (c.victim == 3) {
            EXPECT_EQ(p, -1);
        } else {
            ASSERT_EQ(p, 2);
            EXPECT_EQ(Panel(p).ElemNum, 2);
            // Its browser is the one of its own control.
            EXPECT_EQ(Panel(p).WebBrowser().get(), static_cast<IDispatch*>(Control(p).browser.get()));
            EXPECT_EQ(Control(p).navigations.back(), "http://127.0.0.1/new");
        }
        for (std::int16_t q = 0; q <= PanelUBound(); ++q) EXPECT_TRUE(host.Browser(Panels.MapArray[q])) << q;
        EXPECT_GE(Panels.ActivePanel, 0);
        EXPECT_LE(Panels.ActivePanel, PanelUBound());
        for (const Report& r : reports) EXPECT_EQ(r.text.find("unstable"), std::string::npos) << r.text;
    }
}

// Two deletions asked for at once: the second waits for the first.
TEST_F(PanelsTest, ADeletionDuringADeletionRunsAfterIt) {
    for (int i = 0; i < 3; ++i) Add("http://127.0.0.1/p" + std::to_string(i + 1));
    const std::uint64_t keep = Panel(3).Id();
    bool asked = false;
    host.onDoEvents = [&] {
        asked = true;
        DeleteBrowser(2, true, true, true, true);
    };
    DeleteBrowser(1, true, true, true, true);
    ASSERT_TRUE(asked);
    EXPECT_EQ(PanelUBound(), 2);
    host.RunIdle();
    // Panel 2 of the moment it was asked for (the page of p2) went; p3 stays.
    ASSERT_EQ(PanelUBound(), 1);
    EXPECT_EQ(Panel(1).Id(), keep);
    EXPECT_EQ(Panels.MapArray.size(), 2u);
    EXPECT_EQ(host.grid.size(), 2u);
}

// A creation asked for while a deletion is half done (its waits let the
// user's Shift+Enter or a menu in) is made once the deletion has finished,
// with its own address; before, it met the half-changed registry and was
// refused.
TEST_F(PanelsTest, ACreationDuringADeletionIsMadeAfterIt) {
    for (std::int16_t victim : {1, 0, 2}) {
        SCOPED_TRACE("deleting panel " + std::to_string(victim));
        Restart();
        Add("http://127.0.0.1/p1");
        Add("http://127.0.0.1/p2");
        const std::uint64_t gone = Panel(victim == 0 ? 1 : victim).Id();
        bool asked = false, ok = false;
        std::int16_t n = 7;
        // Lands in the first wait where the state and map arrays differ.
        std::function<void()> hook = [&] {
            if (Panels.SinkArray.size() == Panels.MapArray.size()) {
                host.onDoEvents = hook;
                return;
            }
            asked = true;
            ok = AddWebBrowser(n, Variant("http://127.0.0.1/new"), Variant("X-A: 1"), false);
        };
        host.onDoEvents = hook;
        DeleteBrowser(victim, true, true, true, true);
        host.onDoEvents = nullptr;
        ASSERT_TRUE(asked);
        EXPECT_TRUE(ok);
        EXPECT_EQ(n, -1);  // not made yet
        EXPECT_EQ(PanelUBound(), 1);
        host.RunIdle();
        ASSERT_EQ(PanelUBound(), 2);
        EXPECT_EQ(FindPanelById(gone), -1);
        EXPECT_EQ(Panels.MapArray.size(), 3u);
        EXPECT_EQ(host.grid.size(), 3u);
        EXPECT_EQ(host.menu.size(), 3u);
        EXPECT_EQ(host.controls.size(), 3u);
        EXPECT_EQ(Panel(2).ElemNum, 2);
        EXPECT_EQ(Panel(2).WebBrowser().get(), static_cast<IDispatch*>(Control(2).browser.get()));
        ASSERT_FALSE(Control(2).navigations.empty());
        EXPECT_EQ(Control(2).navigations.back(), "http://127.0.0.1/new");
        EXPECT_NE(Control(2).headers.back().find("X-A: 1"), std::string::npos);
        EXPECT_EQ(Panels.ActivePanel, 2);
        EXPECT_EQ(Panels.Changing, 0);
        for (const Report& r : reports) EXPECT_FALSE(r.isError) << r.text;
    }
}

// A creation asked for while another is half made follows it.
TEST_F(PanelsTest, ACreationDuringACreationIsMadeAfterIt) {
    bool ok = false;
    std::int16_t second = 7;
    host.onDoEvents = [&] { ok = AddWebBrowser(second, Variant("http://127.0.0.1/b"), Variant(""), false); };
    std::int16_t first = -1;
    ASSERT_TRUE(AddWebBrowser(first, Variant("http://127.0.0.1/a"), Variant(""), false));
    EXPECT_TRUE(ok);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, -1);
    host.RunIdle();
    ASSERT_EQ(PanelUBound(), 2);
    EXPECT_EQ(Control(1).navigations.back(), "http://127.0.0.1/a");
    EXPECT_EQ(Control(2).navigations.back(), "http://127.0.0.1/b");
    EXPECT_EQ(Panels.ActivePanel, 2);
    for (const Report& r : reports) EXPECT_FALSE(r.isError) << r.text;
}

// Focusing the page of a panel that is deleted while its page is read (page
// statistics, the URL box hand-off) leaves the gone panel alone.
TEST_F(PanelsTest, APanelDeletedWhileItsActiveElementIsReadIsLeftAlone) {
    for (bool documentRead : {false, true}) {
        SCOPED_TRACE(documentRead ? "during the document read" : "during the active element read");
        Restart();
        Add("http://127.0.0.1/p1");
        Add("http://127.0.0.1/p2");
        ASSERT_EQ(Panels.ActivePanel, 2);
        auto doc = com::MakeObject<testing::FakeDocument>();
        Control(2).document = doc;
        auto remove = [] { DeleteBrowser(2, true, true, true, true); };
        if (documentRead)
            Control(2).onDocument = remove;
        else
            doc->onActiveElement = remove;
        FocusActiveElement(2);
        EXPECT_EQ(PanelUBound(), 1);
        EXPECT_EQ(doc->focused, 0);
        // The panel in front now was never touched.
        EXPECT_FALSE(Panel(Panels.ActivePanel).ActiveElementTracker);
    }
}

TEST_F(PanelsTest, NavigationPreparesThePanelAndRefusesHeaderInjection) {
    std::int16_t n = Add();
    Flags.NewWindowsAllowed = true;
    NavigatePanel(n, Variant("http://127.0.0.1/h"), false, false, Variant("X-One: 1\r\n"));
    EXPECT_FALSE(Flags.NewWindowsAllowed);
    EXPECT_EQ(Control(n).headers.back(), "X-One: 1\r\n");
    EXPECT_EQ(Panel(n).NavigateType, 0);
    EXPECT_EQ(host.status[6], "Stop PopUps: ON");
    EXPECT_EQ(Panel(n).UboundSink_Array(), 0);  // one fresh sink for the new page

    size_t before = Control(n).navigations.size();
    for (const char* bad : {"X-A: 1\r\nEvil", "X-A: 1\nX-B: 2", "X-A: a\rb", ": nameless", "Bad Name: 1"})
        EXPECT_THROW(NavigatePanel(n, Variant("http://127.0.0.1/h"), false, false, Variant(bad)), VbError) << bad;
    EXPECT_EQ(Control(n).navigations.size(), before);

    // Slide show: only its own navigations, without history.
    Flags.SlideShowRunning = true;
    NavigatePanel(n, Variant("http://127.0.0.1/s"), false, false, Variant(""));
    EXPECT_EQ(Control(n).navigations.size(), before);
}

TEST_F(PanelsTest, URLBoxIsWrittenOnlyWhenItWouldChange) {
    host.log.clear();
    SetURLBoxText(Variant(""));
    SetURLBoxText(Variant("http://a/"));
    SetURLBoxText(Variant("http://a/"));
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "url http://a/"), 1);
    host.urlBox = "typed";
    SetURLBoxText(Variant("http://a/"));
    EXPECT_EQ(host.urlBox, "http://a/");
}

TEST_F(PanelsTest, NavigateParmsRecordGrowsOrIsCleared) {
    CheckNavigateParmsElement(3);
    EXPECT_EQ(Panels.NavigateParmsArray.size(), 4u);
    Panels.NavigateParmsArray[3].URL = Variant("x");
    CheckNavigateParmsElement(3);
    EXPECT_EQ(Panels.NavigateParmsArray[3].URL.asString(), "");
}

TEST_F(PanelsTest, DocumentForwardsMakeEmptySlotsAndReportBadNumbers) {
    cSinkArrayClass& s = Panel(0);
    s.ClearSinkArray(0);
    EXPECT_TRUE(s.oIESinkIsNothing(0));
    EXPECT_EQ(s.UboundSink_Array(), 0);
    EXPECT_EQ(s.oIESinkTitle(4), "");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Error: SinkArrayClass SinkTitle Module\r\nError #: 9\r\nSubscript out of range");
    EXPECT_TRUE(reports[0].isError);
    // A caller's panel number that differs is reported and taken.
    s.ClearSinkArray(3);
    EXPECT_EQ(reports.back().text, "Error - Index and MyElemNum not equal in ClearSinkArray");
    EXPECT_EQ(s.ElemNum, 3);
    s.ElemNum = 0;
}

TEST_F(PanelsTest, HomeGoesToTheStartPageOrTheBrowsersOwnHome) {
    FakeControl& c = Control(0);
    SetRegStr(kIEMainKey, "Start Page", "http://127.0.0.1/home", HKEY_CURRENT_USER, true);
    GoHomePage();
    EXPECT_EQ(c.navigations.back(), "http://127.0.0.1/home");
    EXPECT_EQ(Panel(0).NavigateType, 99);

    SetRegStr(kIEMainKey, "Start Page", "", HKEY_CURRENT_USER, true);
    c.calls.clear();
    GoHomePage();
    EXPECT_EQ(c.calls, (std::vector<std::string>{"Stop", "Stop", "Stop", "Home"}));
    EXPECT_EQ(Panel(0).NavigateType, 99);
}

TEST_F(PanelsTest, ReloadUsesTheLoadedURLUnlessTheUserTypedAnother) {
    std::int16_t n = Add("http://127.0.0.1/loaded");
    Control(n).browser->location = "http://127.0.0.1/moved";
    host.urlBox = "http://127.0.0.1/loaded";
    std::int16_t p = -1;
    ReloadPanel(p);
    EXPECT_EQ(p, n);
    EXPECT_EQ(Control(n).navigations.back(), "http://127.0.0.1/loaded");
    EXPECT_EQ(Panel(n).NavigateType, 99);
    EXPECT_TRUE(Panel(n).BeforeNavLogicOverRide);
    Control(n).browser->location = "http://127.0.0.1/moved";
    host.urlBox = "typed over";
    ReloadPanel(p);
    EXPECT_EQ(Control(n).navigations.back(), "http://127.0.0.1/moved");
}

// A browser object of a frame: with or without a document and an address.
ComPtr<testing::FakeBrowser> Frame(const std::string& url, bool document = true) {
    auto b = com::MakeObject<testing::FakeBrowser>();
    b->location = url;
    if (document) b->document = com::MakeObject<testing::FakeBrowser>();
    return b;
}

TEST_F(PanelsTest, CleanUpDropsDeadAndDuplicateSinksAndRenumbersTheRest) {
    cSinkArrayClass& s = Panel(0);
    auto a = Frame("http://h/a"), b = Frame("http://h/b", false), c = Frame("http://h/c"), d = Frame("http://h/d");
    s.ClearSinkArray(0);
    for (auto& f : {a, b, c, d, a}) ASSERT_TRUE(s.Add_oIESink(ComPtr<IDispatch>(f.get()), 0, Variant(""), 0));
    ASSERT_EQ(s.UboundSink_Array(), 4);  // the second a is appended: the caller did not look first
    s.UpdateSinkArray_Sub(false, true);
    ASSERT_EQ(s.UboundSink_Array(), 2);
    EXPECT_EQ(s.checkSinkArray_pDisp(a.get(), 0), 0);
    EXPECT_EQ(s.checkSinkArray_pDisp(c.get(), 0), 1);
    EXPECT_EQ(s.checkSinkArray_pDisp(d.get(), 0), 2);
    EXPECT_EQ(s.checkSinkArray_pDisp(b.get(), 0), -1);
    for (std::int16_t i = 0; i <= 2; ++i) {
        EXPECT_EQ(s.Sink(i).WebNum, i);
        EXPECT_FALSE(s.Sink(i).Hurt);
    }
    EXPECT_FALSE(s.UpdatingSinkArray);
    EXPECT_EQ(s.ArrayCount(), 3);

    // Every sink after the first survivor fails: the list ends before it.
    c->location.clear();
    d->document = nullptr;
    s.UpdateSinkArray_Sub(false, true);
    EXPECT_EQ(s.UboundSink_Array(), 0);

    // The top document fails: one fresh unbound sink is left.
    s.Add_oIESink(ComPtr<IDispatch>(c.get()), 0, Variant(""), 0);
    a->location.clear();
    s.UpdateSinkArray_Sub(false, true);
    EXPECT_EQ(s.UboundSink_Array(), 0);
    EXPECT_TRUE(s.oIESinkIsNothing(0));
    EXPECT_FALSE(s.GetOIEDoc(5));
}

TEST_F(PanelsTest, ASecondListOperationStopsARebuildOrKeepsACleanUpRequest) {
    cSinkArrayClass& s = Panel(0);
    std::int16_t c = Panels.MapArray[0];
    s.UpdatingSinkArray = true;
    s.SinkRefreshRunning = true;
    s.UpdateSinkArray_Sub(true, true);
    EXPECT_FALSE(s.UpdatingSinkArray);
    EXPECT_FALSE(s.SinkRefreshRunning);
    // A clean-up that meets a running operation is tried again on the next tick.
    s.UpdatingSinkArray = true;
    s.UpdateSinkarrayCull = true;
    s.Timer_UpdateSinkArray();
    EXPECT_TRUE(host.On(c, PanelTimer::UpdateSinkArray));
    EXPECT_TRUE(s.UpdateSinkarrayCull);
    // A plain one is dropped.
    s.UpdateSinkarrayCull = false;
    s.Timer_UpdateSinkArray();
    EXPECT_FALSE(host.On(c, PanelTimer::UpdateSinkArray));
    s.UpdatingSinkArray = false;
    // kill_oIE_Element(0) leaves one empty slot whatever the list held.
    s.Add_oIESink(ComPtr<IDispatch>(Frame("http://h/x").get()), 0, Variant(""), 0);
    s.Add_oIESink(ComPtr<IDispatch>(Frame("http://h/y").get()), 0, Variant(""), 0);
    s.kill_oIE_Element(0);
    EXPECT_EQ(s.UboundSink_Array(), 0);
    EXPECT_TRUE(s.oIESinkIsNothing(0));
}

// A read of the page lets events run, and one of them (a close, a new
// navigation) may empty the panel's list while a sink of it is being read:
// that sink lives until its read returns, and goes then.
TEST_F(PanelsTest, ASinkBeingReadOutlivesTheListEmptiedMeanwhile) {
    cSinkArrayClass& s = Panel(0);
    const std::vector<std::pair<const char*, std::function<void()>>> readers{
        {"clean-up", [&] { s.UpdateSinkArray_Sub(false, true); }},
        {"rebinding", [&] { s.UpdateSinkArray_Sub(true, false); }},
        {"image sinks", [&] { s.enumImagesSinkArray(); }},
        {"document count", [&] { s.ArrayCount(); }},
        {"title", [&] { s.oIESinkTitle(0); }},
        {"validity", [&] { s.IsSinkValid(0); }},
        {"page size", [&] {
             // The measure of a list emptied meanwhile is no size of the page.
             std::int32_t total = -1, text = -1;
             bool ok = true;
             s.GetPageTotalSizeFromArray(total, text, ok);
             EXPECT_FALSE(ok);
             EXPECT_EQ(total, 0);
             EXPECT_EQ(text, 0);
         }},
    };
    Control(0).browser->location = "http://h/a";
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        auto a = Frame("http://h/a"), b = Frame("http://h/b");
        s.ClearSinkArray(0);
        for (auto& f : {a, b}) ASSERT_TRUE(s.Add_oIESink(ComPtr<IDispatch>(f.get()), 0, Variant(""), 0));
        std::weak_ptr<cClassOIESink> first = s.oIESinkArray[0];
        bool emptied = false, aliveThen = false;
        a->onRead = [&] {
            if (emptied) return;
            emptied = true;
            s.Kill_oIE_Array();
            aliveThen = !first.expired();
        };
        read();
        EXPECT_TRUE(emptied);
        EXPECT_TRUE(aliveThen);
        EXPECT_TRUE(first.expired());
        EXPECT_EQ(s.UboundSink_Array(), -1);
    }
    // The same while a new sink binds to its browser object.
    auto c = Frame("http://h/c");
    s.ClearSinkArray(0);
    std::weak_ptr<cClassOIESink> binding;
    bool aliveThen = false, emptied = false;
    c->onRead = [&] {
        if (emptied) return;
        emptied = true;
        binding = s.oIESinkArray.back();
        s.Kill_oIE_Array();
        aliveThen = !binding.expired();
    };
    s.Add_oIESink(ComPtr<IDispatch>(c.get()), 0, Variant(""), 0);
    EXPECT_TRUE(aliveThen);
    EXPECT_TRUE(binding.expired());
}

// A sink's own event handler reads the page, and an event that runs then
// (a close, a new navigation) empties the panel's list: the sink lives
// until its handler is over.
TEST_F(PanelsTest, ASinkOutlivesTheListEmptiedDuringItsOwnEvent) {
    cSinkArrayClass& s = Panel(0);
    auto a = Frame("http://h/a");
    s.ClearSinkArray(0);
    ASSERT_TRUE(s.Add_oIESink(ComPtr<IDispatch>(a.get()), 0, Variant(""), 0));
    std::weak_ptr<cClassOIESink> sink = s.oIESinkArray[0];
    bool emptied = false, aliveThen = false;
    a->onRead = [&] {
        if (emptied) return;
        emptied = true;
        s.Kill_oIE_Array();
        aliveThen = !sink.expired();
    };
    std::vector<Variant> args{Variant(static_cast<IDispatch*>(a.get())), Variant(std::string("http://h/a"))};
    a->Fire(webbrowser::evt::NavigateComplete2, args);
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(aliveThen);
    EXPECT_TRUE(sink.expired());
}

// The clean-up's checks read the page: a navigation meanwhile empties the
// list, and the clean-up stops instead of moving a sink that is gone.
TEST_F(PanelsTest, ACleanUpStopsWhenItsChecksEmptyTheList) {
    cSinkArrayClass& s = Panel(0);
    auto a = Frame("http://h/a"), b = Frame("http://h/b", false), c = Frame("http://h/c");
    s.ClearSinkArray(0);
    for (auto& f : {a, b, c}) ASSERT_TRUE(s.Add_oIESink(ComPtr<IDispatch>(f.get()), 0, Variant(""), 0));
    ASSERT_EQ(s.UboundSink_Array(), 2);
    bool emptied = false;
    c->onRead = [&] {
        if (emptied) return;
        emptied = true;
        s.Kill_oIE_Array();
    };
    s.UpdateSinkArray_Sub(false, true);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(s.UboundSink_Array(), -1);
}

TEST(PanelStateObject, FreshObjectAndTexts) {
    Settings = SettingsValues{};
    Settings.TextSizeChangeOnly = true;
    Settings.SingleModeTimer = 300;
    cSinkArrayClass s;
    EXPECT_EQ(s.UboundBackwardURLs_Array(), 0);
    EXPECT_EQ(s.UboundForwardURLs_Array(), 0);
    EXPECT_EQ(s.UboundSink_Array(), -1);
    EXPECT_EQ(s.UboundLinksArray(), -1);
    EXPECT_EQ(s.ArrayCount(), 0);
    EXPECT_EQ(s.ChangeMode, ", Mode: Text Only");
    EXPECT_EQ(s.SecondTimer, 300);
    s.ReloadCounter = 3;
    s.ReloadInterval = 75;
    EXPECT_EQ(s.ReloadSuffix(), ", Reloads = 3 | Timer = 01:15 (Min:Sec) ");
    s.KillMe();
    s.KillMe();
    EXPECT_EQ(s.UboundBackwardURLs_Array(), -1);
}

}  // namespace
}  // namespace tabrelle
