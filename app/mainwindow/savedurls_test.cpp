// Saved URLs without a window: captions, what may be saved, the list as the
// registry holds it, and the load that opens the list panel by panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "app/foundation/programstate.h"
#include "app/mainwindow/savedurls_rules.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::savedurls {
namespace {

// Calls the caption, save check and interval rules directly, reads the saved list back from
// kSavedURLsKey, and then drives SavedURLLoad through RecordingHost, which keeps a call log and
// holds the timer as plain fields. OpenSavedURLs arms that timer, and RunTicks or a direct Tick
// takes the place of the timer event, so no test waits for real time. The load, the host and the
// tests share the global Flags, which the Load fixture resets around each test.
TEST(SavedURLCaption, CutsEscapesAndDropsWhatTheMenuWouldMisread) {
    // The prefix has 20 characters, so 20 + 235 makes the longest URL that CheckURLToSave still
    // accepts.
    const std::string long255 = "http://example.test/" + std::string(235, 'a');
    ASSERT_EQ(255u, long255.size());
    struct Case {
        std::string url, caption;
    } cases[] = {
        {long255, long255.substr(0, 75)},
        {"http://a.test/?x=1&y=2", "http://a.test/?x=1&&y=2"},
        {"http://a.test/\tCtrl+Q", "http://a.test/Ctrl+Q"},
        {"http://a.test/\r\nb", "http://a.test/b"},
        // The 75th character is an "&": it still shows as one character.
        {std::string(74, 'x') + "&zzz", std::string(74, 'x') + "&&"},
        // Multi-byte characters count as one and are never cut in half.
        {std::string(74, 'x') + "\xC3\xA9\xC3\xA9", std::string(74, 'x') + "\xC3\xA9"},
        {"", ""},
    };
    // The "&" case fixes the order of the steps: cut to 75 characters, then double, so 74 x's and
    // one "&" give 76 bytes. Doubling first would let the cut leave a lone "&".
    for (const Case& c : cases) EXPECT_EQ(c.caption, MenuCaption(c.url)) << c.url;
}

TEST(SavedURLSave, RefusesBlankAndLongerThan255Characters) {
    EXPECT_EQ(SaveCheck::Blank, CheckURLToSave(""));
    EXPECT_EQ(SaveCheck::Blank, CheckURLToSave("  \t "));
    EXPECT_EQ(SaveCheck::Ok, CheckURLToSave(std::string(255, 'a')));
    EXPECT_EQ(SaveCheck::TooLong, CheckURLToSave(std::string(256, 'a')));
    // 255 two-byte characters are 255 characters.
    std::string wide;
    // Each pass adds the two UTF-8 bytes of one character: 510 bytes in the end, which a limit
    // counted in bytes would refuse.
    for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(SaveCheck::Ok, CheckURLToSave(wide));
    EXPECT_EQ(SaveCheck::TooLong, CheckURLToSave(wide + "a"));
}

TEST(SavedURLLoadInterval, GrowsWithThePanelsOpened) {
    // The rows are the first and last index of each band (0-3, 4-5, 6-9, 10-15), so a step moved
    // by one fails; 200 stands for the open end from 16 on.
    const std::pair<int, int> table[] = {{0, 4000},  {3, 4000},  {4, 5000},  {5, 5000},   {6, 7000},
                                         {9, 7000},  {10, 9000}, {15, 9000}, {16, 11000}, {200, 11000}};
    for (const auto& [index, ms] : table) EXPECT_EQ(ms, NextLoadInterval(index)) << index;
}

class SavedURLsKey : public ::testing::Test {
protected:
    // Without the key at the start, keyOpened and the order of the values depend only on what the
    // test writes.
    void SetUp() override { DeleteRegKey(HKEY_CURRENT_USER, kSavedURLsKey, true); }
    // The URL is both name and data of its value, so a repeated save meets the same value. A
    // failed ASSERT here leaves this helper, not the calling test.
    void Save(const std::string& url) {
        ASSERT_EQ(url, SetRegStr(kSavedURLsKey, url, url, HKEY_CURRENT_USER, true));
    }
};

TEST_F(SavedURLsKey, ListIsTheNonEmptyValuesWithoutGaps) {
    EXPECT_FALSE(ReadSavedURLs().keyOpened);
    Save("http://one.test/");
    // 16 + 239 = 255 characters, beginning with the whole of the next URL saved: the two must stay
    // separate values.
    const std::string long255 = "http://two.test/" + std::string(239, 'x');
    Save(long255);
    Save("http://two.test/");
    // A value with a name but empty data, placed in the middle: the list has to close up over it.
    ASSERT_EQ("", SetRegStr(kSavedURLsKey, "blank", "", HKEY_CURRENT_USER, true));
    Save("http://three.test/");
    // The same URL saved again is one value.
    Save("http://two.test/");
    SavedList list = ReadSavedURLs();
    ASSERT_TRUE(list.keyOpened);
    EXPECT_EQ((std::vector<std::string>{"http://one.test/", long255, "http://two.test/", "http://three.test/"}),
              list.urls);

    for (const std::string& url : {std::string("http://one.test/"), long255, std::string("http://two.test/"),
                                   std::string("http://three.test/"), std::string("blank")})
        ASSERT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, kSavedURLsKey, url));
    list = ReadSavedURLs();
    // A key that exists without values still opens; only a missing key gives false, as at the
    // start of the test.
    EXPECT_TRUE(list.keyOpened);
    EXPECT_TRUE(list.urls.empty());
}

// A host that records what the load asks, in order.
class RecordingHost : public ILoadHost {
public:
    std::vector<std::string> entries{"http://a.test/", "http://b.test/", "http://c.test/"};
    std::vector<std::string> calls, opened;
    bool notice = false;
    bool timerOn = false;
    int interval = 0;
    bool addSucceeds = true;
    // Runs inside AddWebBrowser before it returns, so a test can press stop or throw while a panel
    // is being made.
    std::function<void()> duringAdd;

    // An empty list still counts one entry, whose tag is empty, so the count alone cannot tell the
    // load that nothing is saved.
    int EntryCount() override { return entries.empty() ? 1 : static_cast<int>(entries.size()); }
    std::string EntryTag(int i) override { return entries.empty() ? "" : entries.at(i); }
    void ShowNotice() override {
        notice = true;
        calls.push_back("ShowNotice");
    }
    bool NoticeLoaded() override { return notice; }
    void SetNoticeInfo(const std::string& t) override { calls.push_back("Info:" + t); }
    void NoticeToTop() override { calls.push_back("ToTop"); }
    void UnloadNotice() override {
        notice = false;
        calls.push_back("UnloadNotice");
    }
    void SetModeTitle(const std::string& t) override { calls.push_back("Title:" + t); }
    void SetModeDetail(const std::string& t) override { calls.push_back("Detail:" + t); }
    void ClearModeTitle() override { calls.push_back("ClearTitle"); }
    void ClearModeDetail() override { calls.push_back("ClearDetail"); }
    void ShowRotationStatus() override {
        // Logs the flag as it stands at this call: "Rotation:idle" proves that LoadingURLList was
        // cleared first.
        calls.push_back(std::string("Rotation:") + (Flags.LoadingURLList ? "loading" : "idle"));
    }
    bool AddWebBrowser(const std::string& url) override {
        calls.push_back("Add:" + url);
        // The hook runs before the URL is noted as opened: after a stop the URL still lands in
        // opened, after a throw it does not.
        if (duringAdd) duringAdd();
        if (addSucceeds) opened.push_back(url);
        return addSucceeds;
    }
    void SetLoadTimer(bool enabled, int ms) override {
        // Timer changes stay out of calls; switching off keeps the last interval.
        timerOn = enabled;
        if (enabled) interval = ms;
    }
    void ReportError(const std::string& t) override { calls.push_back("Error:" + t); }
};

class Load : public ::testing::Test {
protected:
    void SetUp() override { Flags = ProgramFlags{}; }
    void TearDown() override { Flags = ProgramFlags{}; }
    RecordingHost host;
    // Holds a reference to host, so it has to be declared after it.
    SavedURLLoad load{host};
    // Ticks until the timer stays off; the intervals between them.
    std::vector<int> RunTicks() {
        std::vector<int> intervals;
        // The limit of 50 ends a load that never turns its timer off. The interval is noted before
        // Tick, which may set the next one.
        for (int i = 0; host.timerOn && i < 50; ++i) {
            intervals.push_back(host.interval);
            load.Tick();
        }
        return intervals;
    }
};

TEST_F(Load, ThreeURLsOpenOnePerTickAndTheNoticeClosesAfterTheThird) {
    load.OpenSavedURLs(100, 0);
    EXPECT_TRUE(Flags.LoadingURLList);
    EXPECT_FALSE(Flags.StopLoadingURLs);
    // 100 is the delay passed in; NextLoadInterval gives 4000 for the low indexes. The third tick
    // leaves the timer off, so no fourth interval appears.
    EXPECT_EQ((std::vector<int>{100, 4000, 4000}), RunTicks());
    EXPECT_EQ(host.entries, host.opened);
    EXPECT_FALSE(Flags.LoadingURLList);
    EXPECT_FALSE(host.notice);
    const std::vector<std::string> expected = {
        "ShowNotice", "Title:Opening Saved URLS",
        "ToTop", "Detail:Opening Saved URL 1 of 3", "Info:Opening Saved URL 1 of 3", "Add:http://a.test/", "ToTop",
        "ToTop", "Detail:Opening Saved URL 2 of 3", "Info:Opening Saved URL 2 of 3", "Add:http://b.test/", "ToTop",
        "ToTop", "Detail:Opening Saved URL 3 of 3", "Info:Opening Saved URL 3 of 3", "Add:http://c.test/", "ToTop",
        "ClearTitle", "ClearDetail", "Rotation:idle", "UnloadNotice"};
    EXPECT_EQ(expected, host.calls);
}

TEST_F(Load, AStopWhileAPanelIsMadeOpensNoFurtherPanelAndNeverBringsTheNoticeBack) {
    // The stop button, pressed during the new panel's pumps, closes the notice.
    host.duringAdd = [this] {
        Flags.StopLoadingURLs = true;
        Flags.LoadingURLList = false;
        host.SetLoadTimer(false, 0);
        host.UnloadNotice();
        host.duringAdd = nullptr;
        host.calls.push_back("--stopped--");
    };
    load.OpenSavedURLs(100, 0);
    RunTicks();
    EXPECT_EQ((std::vector<std::string>{"http://a.test/"}), host.opened);
    EXPECT_FALSE(host.timerOn);
    EXPECT_FALSE(Flags.LoadingURLList);
    const auto stop = std::find(host.calls.begin(), host.calls.end(), "--stopped--");
    ASSERT_NE(stop, host.calls.end());
    // From the marker on, the interrupted Tick may only tidy up: raising or filling the notice
    // would bring back what the stop had closed.
    for (auto it = stop; it != host.calls.end(); ++it) {
        EXPECT_NE("ShowNotice", *it);
        EXPECT_NE("ToTop", *it);
        EXPECT_EQ(std::string::npos, it->find("Info:"));
    }
    EXPECT_EQ("ClearTitle", *(stop + 1));
}

TEST_F(Load, AStopBetweenTicksEndsTheLoadAtTheNextTick) {
    load.OpenSavedURLs(100, 0);
    load.Tick();
    // Only the flag is set and the timer keeps running, so the next Tick itself has to notice the
    // stop and end the load.
    Flags.StopLoadingURLs = true;
    load.Tick();
    EXPECT_EQ(1u, host.opened.size());
    EXPECT_FALSE(host.timerOn);
    EXPECT_FALSE(Flags.LoadingURLList);
}

TEST_F(Load, StartUpFromTheSecondEntryOfAOneEntryListOpensNothing) {
    host.entries = {"http://only.test/"};
    // Index 1 is already past a list whose only index is 0, so the load must end without an Add
    // and leave neither flag nor notice behind.
    load.OpenSavedURLs(100, 1);
    RunTicks();
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(Flags.LoadingURLList);
    EXPECT_FALSE(host.notice);
}

TEST_F(Load, AnEmptyListIsReportedAndStartsNothing) {
    host.entries.clear();
    load.OpenSavedURLs(100, 0);
    // The error is the whole log, so not even the notice was shown.
    EXPECT_EQ((std::vector<std::string>{std::string("Error:") + kNoSavedURLs}), host.calls);
    EXPECT_FALSE(host.timerOn);
    EXPECT_FALSE(Flags.LoadingURLList);
}

TEST_F(Load, APanelThatCannotBeMadeIsReportedAndTheLoadGoesOn) {
    host.addSucceeds = false;
    load.OpenSavedURLs(100, 0);
    RunTicks();
    EXPECT_EQ(3, std::count(host.calls.begin(), host.calls.end(), std::string("Error:") + kCouldNotAddPanel));
    EXPECT_FALSE(Flags.LoadingURLList);
}

TEST_F(Load, AnErrorInATickIsReportedAndLeavesTheTimerOff) {
    // Tick catches the exception and reports it as error 9, "Subscript out of range", instead of
    // letting it reach the caller.
    host.duringAdd = [] { throw std::out_of_range("gone"); };
    load.OpenSavedURLs(100, 0);
    load.Tick();
    EXPECT_FALSE(host.timerOn);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ("Error:TimerLoadSavedURLs_Timer Module Error #: 9\r\nSubscript out of range", host.calls.back());
}

}  // namespace
}  // namespace tabrelle::savedurls
