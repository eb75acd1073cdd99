// A panel's back and forward lists, user-click window, row label,
// page-finished step and page-change check, against a recording main
// window whose timers run on a clock the test drives.
#include <gtest/gtest.h>

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "app/sinks/CustomWB.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::FakeDocument;
using testing::RecordingPanelHost;

// One call to the report callback. The callback's third argument is not kept.
struct Report {
    std::string text;
    bool isError;
};

// The program's flags, settings and panel registry are globals, so each test has to start from
// fresh ones and must not leave them pointing into a destroyed fixture.
class PageWork : public ::testing::Test {
protected:
    // The globals are emptied before the host is installed and the registry is initialised, so
    // nothing from an earlier test survives. Control 0, its grid row and its menu entry are put in
    // place by hand for the panel that is there from the start.
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
        // Whatever InitPanelRegistry reported is dropped, so a test that expects no reports judges
        // its own steps only.
        reports.clear();
    }
    // The panels go first, while the host and the report callback are still installed. Both are
    // then cleared because the globals outlive the fixture: the host pointer refers to a member,
    // and the lambda holds this.
    void TearDown() override {
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    // AddWebBrowser writes the new panel's number into n. If it writes nothing the result stays
    // -1, and the expectation records a failed call without stopping the test.
    std::int16_t Add(const std::string& url = "http://127.0.0.1/a") {
        std::int16_t n = -1;
        EXPECT_TRUE(AddWebBrowser(n, Variant(url), Variant(""), false));
        return n;
    }
    // Panels and controls are numbered separately, and MapArray leads from the first to the
    // second. The at() calls throw on a number with no entry instead of reading past the end.
    FakeControl& Control(std::int16_t panel) { return *host.controls.at(Panels.MapArray.at(static_cast<size_t>(panel))); }
    // Sets what the browser reports without running a navigation. The document is made once and
    // reused, so scroll values a test has set on it survive a second call. The domain is reset on
    // each call; a test that needs another one assigns it through the returned reference.
    FakeDocument& Page(std::int16_t panel, const std::string& url, const std::string& title) {
        FakeControl& c = Control(panel);
        if (!c.document) c.document = com::MakeObject<FakeDocument>();
        c.browser->location = url;
        c.document->title = title;
        c.document->domain = "127.0.0.1";
        return *c.document;
    }
    // The main window's tick handler: disable, find the panel, run its work.
    void Tick(int c, PanelTimer t) {
        // The countdown repeats; the others tick once per start.
        if (t != PanelTimer::SingleMode) host.SetTimerEnabled(static_cast<std::int16_t>(c), t, false);
        // Timers are kept by control index, so the panel is looked up when the tick arrives, not
        // when the timer was started. A panel deleted in between gives a negative number and the
        // tick is dropped.
        const std::int16_t p = FindPanelByControlIndex(static_cast<std::int16_t>(c));
        if (p < 0) return;
        if (t == PanelTimer::ResetUserClicked) Panel(p).Timer_ResetUserClicked();
        if (t == PanelTimer::PageTimeout) Panel(p).Timer_PageTimeOut();
        if (t == PanelTimer::SingleMode) Panel(p).Timer_SingleMode();
    }
    // Moves the host's clock and passes the ticks that fall due to Tick, so no test waits in real
    // time.
    void Advance(std::int64_t ms) {
        host.Advance(ms, [this](int c, PanelTimer t) { Tick(c, t); });
    }
    // One recorded navigation away from the current page.
    void Leave(cSinkArrayClass& p, const std::string& url, const std::string& title, std::int16_t type = 0) {
        // The toggle is set again on each call because recording uses it up; without it the second
        // call would record nothing. Type 0 goes to the back list and type 1 to the forward list.
        p.CurrentPageURL = url;
        p.CurrentPageTitle = title;
        p.ForwardBackToggle = true;
        p.FWBK_DropDown(type, 0);
    }

    RecordingPanelHost host;
    std::vector<Report> reports;
};

// ---- back and forward lists ----

TEST(BackForwardList, AppendUsesTheEmptyEntryKeepsTwentySixAndDropsTheOldest) {
    // One blank entry is how a panel's list starts out. The first page fills that entry, so the
    // size stays 1.
    std::vector<FWBKEntry> list(1);
    EXPECT_FALSE(AppendPageLeft(list, {"u0", "t0"}, 25));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].PageURL, "u0");
    // The 25 is the highest index, not a count: u0 to u25 fill 26 entries before anything is
    // dropped.
    for (int i = 1; i < 26; ++i) AppendPageLeft(list, {"u" + std::to_string(i), "t"}, 25);
    ASSERT_EQ(list.size(), 26u);
    AppendPageLeft(list, {"u26", "t"}, 25);
    ASSERT_EQ(list.size(), 26u);
    EXPECT_EQ(list.front().PageURL, "u1");
    EXPECT_EQ(list.back().PageURL, "u26");

    // A list without even the blank entry is accepted too and simply grows to one.
    std::vector<FWBKEntry> none;
    AppendPageLeft(none, {"x", "t"}, 25);
    EXPECT_EQ(none.size(), 1u);

    // A list longer than allowed is cut back, then takes the new page last.
    std::vector<FWBKEntry> over(30, FWBKEntry{"old", "t"});
    over[1].PageURL = "second";
    // The surplus comes off the end, not the front: of 30 entries the first 26 stay, the first of
    // those makes room, and the new page goes last. That is why "second", once at index 1, is now
    // in front. The call returns true here, where the plain first append returned false.
    EXPECT_TRUE(AppendPageLeft(over, {"new", "t"}, 25));
    ASSERT_EQ(over.size(), 26u);
    EXPECT_EQ(over.front().PageURL, "second");
    EXPECT_EQ(over.back().PageURL, "new");
}

TEST_F(PageWork, TheActivePanelsDropDownShowsTheNewestTwentySixFirstAndEnablesItsButton) {
    cSinkArrayClass& p = Panel(0);
    // Pages 0 to 26 are 27 records, one more than fits, so page 0 falls out. The list is stored
    // oldest first, while the drop-down is filled in reverse, from 26 down to 1.
    for (int i = 0; i < 27; ++i) Leave(p, "http://h/" + std::to_string(i), "Page " + std::to_string(i));
    const auto& back = host.dropDowns["BACK"];
    ASSERT_EQ(back.size(), 26u);
    EXPECT_EQ(back.front(), (std::pair<std::string, std::string>{"Page 26", "http://h/26"}));
    EXPECT_EQ(back.back(), (std::pair<std::string, std::string>{"Page 1", "http://h/1"}));
    EXPECT_TRUE(host.enabled["Toolbar2:BACK"]);
    EXPECT_TRUE(p.BackwardButtonState);
    // Reading a missing key from this map yields false, so this line holds whether the button was
    // disabled or never touched.
    EXPECT_FALSE(host.enabled["Toolbar2:FORWARD"]);

    // The 60-character title is cut to 50 both in the panel's own field and in the recorded entry.
    Leave(p, "http://h/f", std::string(60, 'x'), 1);
    EXPECT_EQ(p.CurrentPageTitle, std::string(50, 'x'));
    ASSERT_EQ(p.ForwardURLsArray.size(), 1u);
    EXPECT_EQ(p.ForwardURLsArray[0].PageTitle, std::string(50, 'x'));
    EXPECT_TRUE(host.enabled["Toolbar2:FORWARD"]);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PageWork, RecordingRulesForTheToggleTheKindAndTheSlideShow) {
    cSinkArrayClass& p = Panel(0);
    // 99 refreshes the buttons only and keeps the toggle.
    p.ForwardBackToggle = true;
    // Drop-down pairs hold title then address, while FWBKEntry holds address then title, so the
    // same page is written in opposite order on these two lines.
    host.dropDowns["BACK"] = {{"a", "b"}};
    p.BackwardURLsArray[0] = {"b", "a"};  // the list the drop-down shows
    p.FWBK_DropDown(99, 0);
    EXPECT_TRUE(p.ForwardBackToggle);
    EXPECT_TRUE(host.enabled["Toolbar2:BACK"]);
    EXPECT_EQ(p.BackwardURLsArray.size(), 1u);
    // The empty entry a list is made with gives an item but no page to go to.
    p.BackwardURLsArray[0] = {};
    host.dropDowns["BACK"] = {{"", ""}};
    host.dropDowns["FORWARD"] = {{"", ""}};
    p.FWBK_DropDown(99, 0);
    EXPECT_FALSE(host.enabled["Toolbar2:BACK"]);
    EXPECT_FALSE(host.enabled["Toolbar2:FORWARD"]);
    EXPECT_FALSE(p.BackwardButtonState);

    // No toggle: nothing at all, not even the buttons.
    p.ForwardBackToggle = false;
    // With the map emptied first, a still empty map after the call proves that no button was set
    // either way.
    host.enabled.clear();
    p.FWBK_DropDown(0, 0);
    EXPECT_TRUE(host.enabled.empty());

    // An unknown kind uses up the toggle and says so.
    p.ForwardBackToggle = true;
    p.FWBK_DropDown(2, 0);
    EXPECT_FALSE(p.ForwardBackToggle);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Error in FWBK_DropDown, Invalid Parameter Passed! (2)");
    EXPECT_TRUE(host.enabled.empty());

    // While the slide show runs nothing is recorded and the toggle waits.
    Flags.SlideShowRunning = true;
    p.ForwardBackToggle = true;
    p.CurrentPageURL = "http://h/s";
    p.FWBK_DropDown(0, 0);
    EXPECT_TRUE(p.ForwardBackToggle);
    EXPECT_EQ(p.BackwardURLsArray[0].PageURL, "");
    Flags.SlideShowRunning = false;
    // The same call now records the page, because the toggle was left set while the show was
    // running.
    p.FWBK_DropDown(0, 0);
    EXPECT_EQ(p.BackwardURLsArray[0].PageURL, "http://h/s");
}

TEST_F(PageWork, ABackgroundPanelRecordsButLeavesTheToolbarUntilItIsActive) {
    const std::int16_t n = Add();
    // Panel 0 is put in front explicitly, and what adding the panel wrote to the host is cleared,
    // so the checks below see only the effect of the recording.
    Panels.ActivePanel = 0;
    host.dropDowns.clear();
    host.enabled.clear();
    Leave(Panel(n), "http://h/bg", "Background");
    EXPECT_TRUE(host.dropDowns.empty());
    EXPECT_TRUE(host.enabled.empty());
    EXPECT_EQ(Panel(n).BackwardURLsArray[0].PageURL, "http://h/bg");

    Panel(n).BackwardButtonState = true;
    // The call fills both drop-downs from the panel it is made on, even though panel 0 is still
    // the active one. Forward stays disabled although its drop-down has an item, as that item is
    // blank.
    Panel(n).EnumDropFWBKDropDowns();
    EXPECT_EQ(host.dropDowns["BACK"], (std::vector<std::pair<std::string, std::string>>{{"Background", "http://h/bg"}}));
    // A fresh list gives one empty item.
    EXPECT_EQ(host.dropDowns["FORWARD"], (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    EXPECT_TRUE(host.enabled["Toolbar2:BACK"]);
    EXPECT_FALSE(host.enabled["Toolbar2:FORWARD"]);
}

// ---- user-click window ----

TEST_F(PageWork, UserClickWindowRunsTwoHundredFiftyMillisecondsFromTheLatestClick) {
    cSinkArrayClass& p = Panel(0);
    p.sub_bUserClicked();
    // The second click comes at 200 ms and restarts the window, so it ends at 450 ms. At 449 ms
    // the flags still hold, and one millisecond later they are gone.
    Advance(200);
    EXPECT_TRUE(p.UserClicked);
    p.sub_bUserClicked();
    Advance(249);  // 449 ms after the first click
    EXPECT_TRUE(p.UserClicked);
    Advance(1);
    EXPECT_FALSE(p.UserClicked);
    EXPECT_FALSE(p.UserClickedToggle);
    EXPECT_TRUE(p.PopUpWindow);
    // One tick per start.
    EXPECT_FALSE(host.On(0, PanelTimer::ResetUserClicked));

    // A navigation under way holds the flags past the window.
    p.sub_bUserClicked();
    // The tick does arrive at 250 ms and switches its timer off, but it leaves the flags alone. No
    // further tick is pending that would clear them.
    p.Navigating = true;
    Advance(300);
    EXPECT_TRUE(p.UserClicked);
    EXPECT_FALSE(host.On(0, PanelTimer::ResetUserClicked));

    // Program-started timer switches.
    p.FireResetUserClickedTimer();
    EXPECT_TRUE(host.On(0, PanelTimer::ResetUserClicked));
    p.StopResetUserClickedTimer();
    EXPECT_FALSE(host.On(0, PanelTimer::ResetUserClicked));
}

TEST_F(PageWork, ATickForADeletedPanelsIndexDoesNothing) {
    const std::int16_t n = Add();
    // The control index is saved before the deletion, since the panel's number no longer leads to
    // it afterwards.
    const std::int16_t c = Panels.MapArray[static_cast<size_t>(n)];
    Panel(n).sub_bUserClicked();
    DeleteBrowser(n, true, true, true, true);
    // Panel 0's flag acts as a marker: had the late tick been handed to the wrong panel, it would
    // have been cleared.
    Panel(0).UserClicked = true;
    Advance(300);
    EXPECT_EQ(FindPanelByControlIndex(c), -1);
    EXPECT_TRUE(Panel(0).UserClicked);
}

// ---- row label ----

TEST_F(PageWork, RowLabelAndTitles) {
    const std::int16_t n = Add();
    Page(0, "http://127.0.0.1/home", "Home");
    Panel(0).NavComURL = "http://127.0.0.1/home";
    // The title is fetched before the label is built. The label's number is the panel number plus
    // one, so panel 0 becomes "1. Home", and an empty title is replaced by the address.
    Panel(0).GetDocName_Title();
    Panel(0).FixGridLabel();
    EXPECT_EQ(host.grid[0], "1. Home");
    EXPECT_EQ(host.menu[0], "1. Home");

    Page(n, "http://127.0.0.1/untitled", "");
    Panel(n).GetDocName_Title();
    Panel(n).FixGridLabel();
    EXPECT_EQ(host.grid[static_cast<size_t>(n)], "2. http://127.0.0.1/untitled");

    // No document yet: the location stands in.
    Control(n).document = nullptr;
    Control(n).browser->location = "http://127.0.0.1/next";
    Panel(n).GetDocName_Title();
    EXPECT_EQ(Panel(n).DocTitle, "http://127.0.0.1/next");
    EXPECT_TRUE(reports.empty());

    // A stopped page keeps its label and recorded page; the title still moves.
    Page(n, "http://127.0.0.1/b", "B");
    Panel(n).OnStopFired = true;
    Panel(n).GetDocName_Title();
    Panel(n).FixGridLabel();
    Panel(n).assignURL_Titles(n);
    EXPECT_EQ(Panel(n).DocTitle, "B");
    EXPECT_EQ(host.grid[static_cast<size_t>(n)], "2. http://127.0.0.1/untitled");
    EXPECT_EQ(Panel(n).CurrentPageURL, "");

    Panel(n).OnStopFired = false;
    reports.clear();
    // The index passed in has to equal the panel's own ElemNum; 7 does not, so the mismatch is
    // reported. Setting ElemNum to n below lets the same call go through.
    Panel(n).assignURL_Titles(7);
    EXPECT_EQ(reports.at(0).text, "Error - Index and MyElemNum not equal in assignURL_Titles");
    Panel(n).ElemNum = n;
    Panel(n).assignURL_Titles(n);
    EXPECT_EQ(Panel(n).CurrentPageURL, "http://127.0.0.1/b");
    EXPECT_EQ(Panel(n).CurrentPageTitle, "B");
}

TEST_F(PageWork, ACompletedNavigationRecordsThePageLeftUnlessItIsBlank) {
    cSinkArrayClass& p = Panel(0);
    Page(0, "http://127.0.0.1/next", "Next");
    p.CurrentPageURL = "http://127.0.0.1/first";
    p.CurrentPageTitle = "First";
    p.ForwardBackToggle = true;
    p.NavigateType = 0;
    p.NavComURL = "about:blank";
    p.GetDocName_Title();
    // The blank page neither records anything nor uses up the toggle, which is why the second call
    // can still record the page left.
    EXPECT_EQ(p.BackwardURLsArray[0].PageURL, "");
    p.NavComURL = "http://127.0.0.1/next";
    p.GetDocName_Title();
    EXPECT_EQ(p.BackwardURLsArray[0].PageURL, "http://127.0.0.1/first");
}

// ---- page finished ----

TEST_F(PageWork, PageFinishedClosesTheLoadAndArmsTheThumbnail) {
    const std::int16_t n = Add();
    Panels.ActivePanel = n;
    FakeDocument& d = Page(n, "http://127.0.0.1/done", "Done");
    Panel(n).DocTitle = "Done";
    // These put the program in the middle of a load: navigation flags set, address box locked and
    // time-out running. Finishing the page has to undo all of them.
    Flags.URLBoxNavigating = Flags.HotKeyNavigating = true;
    host.urlBoxLocked = true;
    host.SetTimerEnabled(Panels.MapArray[static_cast<size_t>(n)], PanelTimer::PageTimeout, true);
    Panel(n).ForceResize = true;
    Panel(n).PageFinishedLoading();
    // The message after the assertion is evaluated only when it fails, so reports[0] is not read
    // while the list is empty.
    ASSERT_TRUE(reports.empty()) << reports[0].text;
    cSinkArrayClass& p = Panel(n);
    const std::int16_t c = Panels.MapArray[static_cast<size_t>(n)];
    EXPECT_TRUE(p.PageFinished);
    EXPECT_TRUE(p.SinkRefreshDue);
    EXPECT_FALSE(p.ForceResize);
    EXPECT_EQ(p.LoadedURL, "http://127.0.0.1/done");
    EXPECT_EQ(p.CurrentPageURL, "http://127.0.0.1/done");
    EXPECT_EQ(host.grid[static_cast<size_t>(n)], "2. Done");
    EXPECT_FALSE(Flags.URLBoxNavigating || Flags.HotKeyNavigating);
    EXPECT_FALSE(host.urlBoxLocked);
    EXPECT_FALSE(host.On(c, PanelTimer::PageTimeout));
    EXPECT_TRUE(host.On(c, PanelTimer::DrawThumb));
    EXPECT_EQ(host.Interval(c, PanelTimer::DrawThumb), 125);
    EXPECT_EQ(d.scrollTop, -1);  // not auto-loading: the browser keeps its own position

    // Mark-images mode arms the thumbnail sooner; auto-loading restores the scroll position.
    Flags.MarkImagesMode = true;
    p.AutoLoading = true;
    p.ScrollX = 5;
    p.ScrollY = 700;
    // Finishing an already finished page runs the whole step again, so the thumbnail timer gets
    // its new interval, 100 in place of 125.
    p.PageFinishedLoading();
    EXPECT_EQ(host.Interval(c, PanelTimer::DrawThumb), 100);
    EXPECT_EQ(d.scrollTop, 700);
    EXPECT_EQ(d.scrollLeft, 5);
}

TEST_F(PageWork, AStoppedPageWaitsForTheTimeOutWhichAlwaysFinishesIt) {
    cSinkArrayClass& p = Panel(0);
    Page(0, "http://127.0.0.1/s", "S");
    p.OnStopFired = true;
    // The stop flag makes this call return with the page unfinished. Only the time-out tick below
    // clears the stop, dying and navigating flags and finishes the page.
    p.PageFinishedLoading();
    EXPECT_FALSE(p.PageFinished);
    p.Dying = p.DyingResetToggle = true;
    p.Navigating = true;
    host.SetTimerEnabled(0, PanelTimer::PageTimeout, true);
    Advance(1500);
    EXPECT_TRUE(p.PageFinished);
    EXPECT_FALSE(p.OnStopFired || p.Dying || p.Navigating);
    EXPECT_TRUE(p.ReloadTrigger);
    EXPECT_TRUE(p.BrowserWrapper->DocFinished);
}

TEST_F(PageWork, ABackgroundPanelFinishesWithoutTouchingTheActivePanelsBar) {
    const std::int16_t n = Add();
    Panels.ActivePanel = 0;
    Page(n, "http://127.0.0.1/bg", "Bg");
    // The log is emptied so that the count below covers this call alone. The width is read
    // beforehand because finishing the page changes it.
    host.log.clear();
    host.urlBoxLocked = true;
    const std::int32_t width = host.BrowserWidth(Panels.MapArray[static_cast<size_t>(n)]);
    Panel(n).ForceResize = true;
    Panel(n).PageFinishedLoading();
    EXPECT_TRUE(Panel(n).PageFinished);
    // The resize request stays pending for a background panel, whereas the active panel's was used
    // up on finishing.
    EXPECT_TRUE(Panel(n).ForceResize);
    EXPECT_TRUE(host.urlBoxLocked);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "StartDownloadAnimation"), 0);
    // The size nudge: ten pixels narrower.
    EXPECT_EQ(host.widths[Panels.MapArray[static_cast<size_t>(n)]], width - 150);
}

TEST_F(PageWork, AFailureInTheScrollRestoreIsReportedWithItsStep) {
    const std::int16_t n = Add();
    Add();
    // The scroll position is restored only while auto-loading, so both settings are needed: the
    // flag to reach that step and the missing body to make it fail.
    Page(n, "http://127.0.0.1/x", "X").noBody = true;
    Panel(n).AutoLoading = true;
    Panel(n).PageFinishedLoading();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& t = reports[0].text;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The error number that follows is left unchecked.
    EXPECT_EQ(t.rfind("Error: SinkArrayClass, PageFinishedLoading Module.\r\nError #: ", 0), 0u) << t;
    EXPECT_NE(t.find("\r\nElement: 1\r\n Deleting = False\r\nDebug Code: 1050"), std::string::npos) << t;
    // The failure does not leave the page hanging; it still counts as finished.
    EXPECT_TRUE(Panel(n).PageFinished);
}

TEST_F(PageWork, TheSlideShowsImagePageRestartsOrPausesTheShow) {
    Page(0, "http://127.0.0.1/img", "Image");
    Flags.SlideShowRunning = true;
    // In mode 0 the show's timer restarts, unless the Pause button carries the tag "X": then the
    // show pauses, the blinker starts and the tag is cleared. In mode 1 neither timer runs, and
    // the tag makes no difference to the status text.
    struct Case {
        short mode;
        const char* pauseTag;
        std::vector<std::string> status;
        bool showTimer, blinker;
    } cases[] = {{0, "", {"Image Loaded."}, true, false},
                 {0, "X", {"Image Loaded.", "Paused"}, false, true},
                 {1, "X", {"Image Loaded."}, false, false}};
    for (const Case& c : cases) {
        Settings.SlideShowMode = c.mode;
        // The rounds share one host, so its records are cleared before each; otherwise a timer
        // started in the first round would still show in the second.
        host.slideStatus.clear();
        host.singleTimers.clear();
        host.enabled.clear();
        host.tags["Toolbar3:Pause"] = c.pauseTag;
        Panel(0).PageFinishedLoading();
        EXPECT_EQ(host.slideStatus, c.status) << c.mode << c.pauseTag;
        EXPECT_TRUE(host.enabled["Toolbar3:Save"]);
        EXPECT_EQ(host.singleTimers["TimerSlideShow"].first, c.showTimer) << c.mode << c.pauseTag;
        EXPECT_EQ(host.singleTimers["TimerSlideShowInfoCaptionBlinker"].first, c.blinker) << c.mode << c.pauseTag;
        if (c.showTimer) {
            EXPECT_EQ(host.singleTimers["TimerSlideShow"].second, 10);
            EXPECT_EQ(host.slideElapsed, 0);
        }
        if (c.mode == 0 && std::string(c.pauseTag) == "X") {
            EXPECT_EQ(host.tags["Toolbar3:Pause"], "");
            EXPECT_FALSE(host.enabled["Toolbar3:Stop"]);
        }
    }
    for (const auto& r : reports) ADD_FAILURE() << "reported: [" << r.text << "] " << r.isError;
}

TEST_F(PageWork, ButtonsAndMenusFollowAutoLoadingAndTheSlideShow) {
    cSinkArrayClass& p = Panel(0);
    p.ResetButtons_and_Menus();
    for (const char* k : {"Toolbar2:REFRESH", "fmuFileSaveURL", "vmuViewLinks", "Toolbar1:StartAutoLoad", "fmuFilePrint"})
        EXPECT_TRUE(host.enabled[k]) << k;
    EXPECT_FALSE(host.enabled["Toolbar2:STOP"]);
    p.AutoLoading = true;
    p.ResetButtons_and_Menus();
    for (const char* k : {"Toolbar2:REFRESH", "fmuFileSaveURL", "vmuViewLinks"}) EXPECT_FALSE(host.enabled[k]) << k;
    host.enabled.clear();
    Flags.SlideShowRunning = true;
    p.ResetButtons_and_Menus();
    // The whole map is compared, so printing is the only item touched during the slide show, even
    // though auto-loading is still on.
    EXPECT_EQ(host.enabled, (std::map<std::string, bool>{{"fmuFilePrint", true}}));
}

TEST_F(PageWork, PadlockFollowsTheEnginesAnswerForTheConnection) {
    cSinkArrayClass& p = Panel(0);
    auto doc = com::MakeObject<FakeDocument>();
    p.BrowserWrapper->SetBrowser(Control(0).browser, 0);
    Control(0).browser->document = doc;
    Control(0).secure = true;
    p.CheckProtocolSecurity(0);
    EXPECT_EQ(host.padlock, 16);
    EXPECT_EQ(host.padlockTip, "Secure Page");
    // An https page the engine does not vouch for (a certificate error) is not secure.
    doc->protocol = "HyperText Transfer Protocol with Privacy";
    Control(0).secure = false;
    p.CheckProtocolSecurity(0);
    EXPECT_EQ(host.padlock, 0);
    EXPECT_EQ(host.padlockTip, "Non-Secure Page");
    Control(0).browser->document = nullptr;
    Control(0).secure = true;
    // The 99 is a marker that the check itself does not set, so finding it again shows that the
    // padlock was not written.
    host.padlock = 99;
    p.CheckProtocolSecurity(0);
    EXPECT_EQ(host.padlock, 99) << "without a document the padlock stays";

    // A background panel's secure page leaves the padlock to the page in front
    // until it is selected; 120 dots per inch take the taller picture.
    Control(0).browser->document = doc;
    Control(0).secure = false;
    p.CheckProtocolSecurity(0);
    const std::int16_t n = Add();
    auto secure = com::MakeObject<FakeDocument>();
    Control(n).browser->document = secure;
    Control(n).secure = true;
    // Panel 0 is brought to the front before the check on panel n, whose secure page must then
    // leave the padlock at 0.
    SelectPanel(0);
    Panel(n).CheckProtocolSecurity(n);
    EXPECT_EQ(host.padlock, 0);
    // At 120 dots per inch a pixel is 12 twips (1440 / 120), and the secure picture becomes 21
    // instead of 16.
    host.twips = 12;
    SelectPanel(n);
    EXPECT_EQ(host.padlock, 21);
    EXPECT_EQ(host.padlockTip, "Secure Page");
    SelectPanel(0);
    EXPECT_EQ(host.padlock, 0);

    // Inside an engine notification the page is read at the next idle turn.
    {
        // The braces end the notification before the check. Leaving it does not read the page by
        // itself: the padlock stays at 0 until RunIdle.
        EngineNotificationScope inside;
        SelectPanel(n);
    }
    EXPECT_EQ(host.padlock, 0);
    host.RunIdle();
    EXPECT_EQ(host.padlock, 21);
}

// ---- auto-loading and rotation ----

TEST_F(PageWork, AutoLoadingReloadsOneTickAfterTheCountdownKeepingScrollAndNoHistory) {
    Settings.SingleModeTimer = 300;
    Settings.SizeChangeThreshold = 100;
    cSinkArrayClass& p = Panel(0);
    FakeDocument& d = Page(0, "http://127.0.0.1/watch", "Watched");
    p.DocTitle = "Watched";
    p.LoadedURL = "http://127.0.0.1/watch";
    d.scrollTop = 640;
    d.scrollLeft = 8;
    StartAutoLoading(0);
    EXPECT_TRUE(p.AutoLoading);
    EXPECT_TRUE(host.urlBoxLocked);
    EXPECT_EQ(host.modeTitle, "Auto Loading - Active: ");
    EXPECT_EQ(host.modeDetail, "Starting...");
    EXPECT_FALSE(host.enabled["Toolbar2:REFRESH"]);
    EXPECT_TRUE(host.enabled["fmuFileStop"]);

    // Counted after the start, so only navigations caused by the countdown are measured.
    const size_t before = Control(0).navigations.size();
    // The timer is in seconds. After 300 ticks the countdown reads 00:00 but nothing has reloaded;
    // the next tick does that and sets it back to 05:00. A full round therefore takes 301 seconds,
    // which is the span advanced for the second reload.
    Advance(300 * 1000);
    EXPECT_EQ(Control(0).navigations.size(), before);
    EXPECT_EQ(host.modeDetail,
              "Countdown = 00:00, Reloads = 0 | Timer = 05:00 (Min:Sec)  | Alert Threshold=100, Mode: Complete");
    EXPECT_EQ(host.windowTitle, "00:00 Watched   : Tabrelle by Corvalen");
    Advance(1000);
    ASSERT_EQ(Control(0).navigations.size(), before + 1);
    EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/watch");
    EXPECT_TRUE(p.AutoReloaded);
    // Kind 99 only refreshes the buttons in FWBK_DropDown, so repeated reloads do not fill the
    // back list with the same page.
    EXPECT_EQ(p.NavigateType, 99);
    EXPECT_EQ(p.ScrollY, 640);
    EXPECT_EQ(p.ScrollX, 8);
    EXPECT_EQ(p.LoadedURL, "http://127.0.0.1/watch");
    EXPECT_EQ(host.modeDetail,
              "Countdown = 05:00, Reloads = 1 | Timer = 05:00 (Min:Sec)  | Alert Threshold=100, Mode: Complete");
    Advance(301 * 1000);
    EXPECT_EQ(Control(0).navigations.size(), before + 2);
    EXPECT_TRUE(reports.empty()) << reports[0].text;

    StopAutoLoading(0);
    EXPECT_FALSE(p.AutoLoading);
    EXPECT_FALSE(host.On(0, PanelTimer::SingleMode));
    EXPECT_TRUE(host.On(0, PanelTimer::DrawThumb));
    EXPECT_EQ(host.Interval(0, PanelTimer::DrawThumb), 25);
    EXPECT_FALSE(host.urlBoxLocked);
    EXPECT_EQ(host.modeTitle, "");
    EXPECT_FALSE(host.enabled["fmuFileURLs"]);  // no saved URL
    EXPECT_TRUE(host.enabled["Toolbar2:REFRESH"]);
    EXPECT_EQ(host.windowTitle, "Watched   : Tabrelle by Corvalen");
}

TEST_F(PageWork, TheReloadGoesBackToTheLoadedPageNotToTheLoadingText) {
    // With a countdown of zero the very first tick reloads.
    Settings.SingleModeTimer = 0;
    cSinkArrayClass& p = Panel(0);
    Page(0, "", "");  // the browser reports no location
    p.LoadedURL = "http://127.0.0.1/kept";
    StartAutoLoading(0);
    Advance(1000);
    ASSERT_TRUE(reports.empty()) << reports[0].text;
    EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/kept");
    EXPECT_EQ(p.LoadedURL, "http://127.0.0.1/kept");
    // A second reload shows that the first one did not overwrite LoadedURL, which would send this
    // one to the wrong address.
    Advance(1000);
    EXPECT_EQ(Control(0).navigations.back(), "http://127.0.0.1/kept");
}

TEST_F(PageWork, CountdownTextsBelongToTheActivePanelAndRotationShowsItsPosition) {
    const std::int16_t n = Add();
    Add();
    Settings.SingleModeTimer = 60;
    Panels.ActivePanel = 0;
    host.windowTitle = "unchanged";
    // Panel n is in the background, so its auto-loading runs without changing the window title or
    // locking the address box.
    StartAutoLoading(n);
    EXPECT_EQ(host.windowTitle, "unchanged");
    EXPECT_FALSE(host.urlBoxLocked);
    StopAutoLoading(n);
    EXPECT_FALSE(Panel(n).AutoLoading);
    EXPECT_EQ(host.windowTitle, "unchanged");

    Panels.ActivePanel = 1;
    // This button's checked state decides which text ShowRotationStatus writes. The position
    // counts from one, so active panel 1 of three is "2 of 3".
    host.checked["Toolbar1:StartRotating"] = true;
    host.rotationCountdown = 29;
    ShowRotationStatus();
    EXPECT_EQ(host.modeTitle, "Panel Rotation - Active: ");
    EXPECT_EQ(host.modeDetail, "Rotating in : 00:29, Browser Panel 2 of 3");
    EXPECT_EQ(host.windowTitle, "unchanged");
    host.checked["Toolbar1:StartRotating"] = false;
    ShowRotationStatus();
    EXPECT_EQ(host.modeTitle, " Browser Panel 2 of 3 ");
    EXPECT_EQ(host.modeDetail, " Hold down <Shift> key when clicking to open links in new Panel.");
    EXPECT_TRUE(host.modeDetailItalic);

    // An auto-loading page without a title.
    Panel(1).DocTitle.clear();
    StartAutoLoading(1);
    Advance(1000);
    EXPECT_EQ(host.windowTitle, "00:59    : Tabrelle by Corvalen");
}

// ---- page-change check ----

TEST(PageChange, ThresholdAndZeroSizes) {
    // The difference has to exceed the threshold, in either direction: 1100 against 1000 is
    // exactly 100 and stays quiet, while 1101 or 899 alerts. A zero on either side means no alert,
    // however large the difference.
    struct Case {
        std::int32_t current, base, threshold;
        bool alert;
    } cases[] = {{1100, 1000, 100, false}, {1101, 1000, 100, true}, {899, 1000, 100, true}, {900, 1000, 100, false},
                 {0, 5000, 100, false},    {5000, 0, 100, false},   {7, 5, 1, true},        {5, 5, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeChangeAlerts(c.current, c.base, c.threshold), c.alert) << c.current << " vs " << c.base;
}

TEST_F(PageWork, AnAlertRebasesAndShowsTheDomainInTheAlarmDialog) {
    cSinkArrayClass& p = Panel(0);
    Page(0, "http://127.0.0.1/w", "W").domain = "watch.example";
    Settings.SizeChangeThreshold = 100;
    p.BaseSize = 1000;
    p.BaseTextSize = 10;
    p.CurrentSize = 1100;
    p.CurrentTextSize = 500;
    // The page sizes differ by exactly the threshold, and the text difference of 490 is not
    // considered in this mode, so there is no alert and the base stays.
    p.CheckPageSize(p.BaseSize, p.BaseTextSize);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(p.BaseSize, 1000);

    // Text-only mode compares the texts.
    Settings.TextSizeChangeOnly = true;
    Settings.DialogBoxAlerts = true;
    // Now 500 against 10 exceeds 100. Only the texts are compared, yet both bases move to the
    // current values, so the same change does not alert again.
    p.CheckPageSize(p.BaseSize, p.BaseTextSize);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].isError);
    EXPECT_EQ(reports[0].text, "The Web Page Monitored at watch.example, has Changed Size.");
    EXPECT_EQ(p.BaseSize, 1100);
    EXPECT_EQ(p.BaseTextSize, 500);

    // Both alert kinds off: still re-based.
    Settings.DialogBoxAlerts = false;
    p.CurrentTextSize = 800;
    p.CheckPageSize(p.BaseSize, p.BaseTextSize);
    EXPECT_EQ(p.BaseTextSize, 800);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PageWork, AnAlertThatLetsEventsRunStartsNoSecondAlertOfThatPanel) {
    cSinkArrayClass& p = Panel(0);
    Page(0, "http://127.0.0.1/w", "W").domain = "watch.example";
    Settings.DialogBoxAlerts = true;
    // The alarm dialog runs a second alert of the same panel meanwhile.
    int inner = 0;
    // Replaces the fixture's callback for this test. The counter lets only the first report start
    // a nested alert.
    SetPanelReport([&](const std::string& t, bool e, bool) {
        reports.push_back({t, e});
        if (inner++ == 0) {
            p.CurrentSize = 9000;
            p.SoundAlarms();
        }
    });
    p.CurrentSize = 5000;
    p.SoundAlarms();
    EXPECT_EQ(reports.size(), 1u);
    // The nested call reported nothing, but its size still counts: the base ends at 9000, not at
    // the 5000 the outer alert began with.
    EXPECT_EQ(p.BaseSize, 9000);
    // Once the first alert is over the panel can alert again, so the block lasts no longer than
    // the alert itself.
    p.SoundAlarms();
    EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace tabrelle
