// The main window's key table, and the URL box, hot-key and browser-event
// handlers against recording panels and a recording form.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/programstate.h"
#include "app/foundation/stringtable.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/keys_handling.h"
#include "app/mainwindow/keys_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/keystate.h"

namespace tabrelle::keys {
namespace {

using A = KeyAction;
using testing::FakeControl;
using testing::RecordingPanelHost;

// ---- the key table ----

struct Row {
    KeyFocus focus;
    // shift is the mask of kShift, kCtrl and kAlt as the event carries it, not the state before
    // it.
    int key, shift;
    bool down;
    // Compared as a whole, so order counts. An empty list with consumed true is a key that is
    // taken but does nothing, such as the second half of a page's Ctrl+O.
    std::vector<A> actions;
    bool consumed;
};

// The rows share two EXPECT lines, so a failure needs this text to tell which one it was: Ctrl+F2
// released in the box reads "box key 113 mask 2 up".
std::string Describe(const Row& r) {
    const char* f = r.focus == KeyFocus::URLBox ? "box" : r.focus == KeyFocus::Page ? "page" : "other";
    return std::string(f) + " key " + std::to_string(r.key) + " mask " + std::to_string(r.shift) +
           (r.down ? " down" : " up");
}

TEST(KeyTable, EachKeyByFocusModifiersAndDirection) {
    const KeyFocus B = KeyFocus::URLBox, P = KeyFocus::Page, O = KeyFocus::OtherControl;
    const int F1 = kKeyF1, F2 = 113, F4 = kKeyF4, F6 = kKeyF6, F7 = 118, F5 = kKeyF5;
    // Columns are focus, key, mask, down, actions, consumed. A row with two actions shows a key
    // that both the form and the box answered: Shift's release in the box gives ClearShiftOpen
    // once from FormKeyUp and once from URLBoxKey, as neither consumes it.
    const std::vector<Row> rows = {
        // Enter in the box: armed on key-down, acted on (and consumed) at key-up.
        {B, kKeyEnter, 0, true, {A::ArmEnter}, false},
        {B, kKeyEnter, 0, false, {A::EnterNavigate}, true},
        {B, kKeyEnter, kShift, false, {A::EnterNavigate}, true},
        {O, kKeyEnter, 0, false, {}, false},
        {B, kKeyLF, 0, true, {A::SwallowKey}, true},
        {B, kKeyDown, 0, true, {A::SkipListClick}, false},
        {B, kKeyPageUp, 0, true, {A::SkipListClick}, false},
        {B, kKeyEsc, 0, false, {A::RestoreAddress}, false},
        {P, kKeyEsc, 0, false, {}, false},
        {B, kKeyShift, 0, false, {A::ClearShiftOpen, A::ClearShiftOpen}, false},
        {B, kKeyV, kCtrl, true, {A::RefocusActiveElement, A::RefocusURLBox}, false},
        {P, kKeyV, kCtrl, true, {A::RefocusActiveElement}, false},
        // Ctrl+F2: on key-up in the form's windows, on key-down in a page; the
        // other half is consumed in a page and left alone in the form.
        {B, F2, kCtrl, true, {}, false},
        {B, F2, kCtrl, false, {A::HotKey}, true},
        {O, F2, kCtrl | kShift, false, {A::HotKey}, true},
        {P, F2, kCtrl, true, {A::HotKey}, true},
        {P, F2, kCtrl, false, {}, true},
        // Alt+F4 is never consumed anywhere.
        {B, F4, kAlt, true, {}, false},
        {B, F4, kAlt, false, {}, false},
        {P, F4, kAlt, true, {}, false},
        {P, F4, kAlt, false, {}, false},
        // Alt+F6 on key-down in the form, other Alt+F keys on key-up.
        {B, F6, kAlt, true, {A::HotKey}, true},
        {B, F6, kAlt, false, {}, false},
        {O, F7, kAlt, true, {}, false},
        {O, F7, kAlt, false, {A::HotKey}, true},
        {O, F1, kAlt, false, {A::HotKey}, true},
        {P, F7, kAlt, true, {A::HotKey}, true},
        {P, F6, kAlt, true, {A::HotKey}, true},
        // Ctrl+N: panel 0's address from the form at key-down; the active
        // page's at a page's key-up, both halves consumed.
        {B, kKeyN, kCtrl, true, {A::NewPanelFromPanel0}, true},
        {P, kKeyN, kCtrl, true, {}, true},
        {P, kKeyN, kCtrl, false, {A::NewPanelFromActive}, true},
        // Ctrl+O and Ctrl+S; Ctrl+H is the menu's shortcut in the form.
        {O, kKeyO, kCtrl, false, {A::OpenAllSavedURLs}, false},
        {P, kKeyO, kCtrl, true, {A::OpenAllSavedURLs}, true},
        {P, kKeyO, kCtrl, false, {}, true},
        {B, kKeyS, kCtrl, false, {A::SaveCurrentURL}, true},
        // In a page Ctrl+S saves as in the form, at its key-down.
        {P, kKeyS, kCtrl, true, {A::SaveCurrentURL}, true},
        {P, kKeyS, kCtrl, false, {}, true},
        {B, kKeyH, kCtrl, true, {A::AssignHotKey}, true},
        {P, kKeyH, kCtrl, true, {A::AssignHotKey}, false},
        {P, kKeyF, kCtrl, true, {A::ArmFind}, false},
        // Ctrl+I, the Mark Images item's: acts on key-down and is consumed
        // wherever the focus is; with Alt it is no shortcut.
        {B, kKeyI, kCtrl, true, {A::MarkImages}, true},
        {O, kKeyI, kCtrl | kShift, true, {A::MarkImages}, true},
        {B, kKeyI, kCtrl, false, {}, false},
        {P, kKeyI, kCtrl, true, {A::MarkImages}, true},
        {P, kKeyI, kCtrl, false, {}, true},
        {B, kKeyI, kCtrl | kAlt, true, {}, false},
        {B, kKeyI, 0, true, {}, false},
        {B, kKeyF, kCtrl, true, {A::FindInPage}, false},
        // Plain function keys.
        {B, F1, 0, true, {}, false},
        {B, F1, 0, false, {A::Help}, false},
        {P, F1, 0, false, {A::Help}, false},
        {P, F1, kShift, false, {}, false},
        {O, F4, 0, true, {A::FocusURLBox}, false},
        {O, F5, 0, true, {A::Reload}, false},
        {P, F5, 0, true, {}, false},
        {O, F6, 0, true, {A::RelayFocusURLBox}, false},
        {P, F6, 0, false, {A::RelayFocusURLBox}, false},
        {O, kKeyF3, 0, true, {}, false},
        {O, kKeyD, kAlt, false, {A::GridThenURLBox}, false},
        {P, kKeyD, kAlt, true, {A::GridThenURLBox}, true},
        {P, kKeyD, kAlt | kShift, false, {}, true},
        // Shift alone with a letter does nothing anywhere.
        {P, kKeyN, kShift, true, {}, false},
        {B, kKeyN, kShift, true, {}, false},
    };
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the ones after it. The band counts
    // as shown by RouteKey's default; the bar itself is checked in the next test.
    for (const Row& r : rows) {
        const RoutedKey got = RouteKey(r.focus, r.key, r.shift, r.down);
        EXPECT_EQ(r.actions, got.actions) << Describe(r);
        EXPECT_EQ(r.consumed, got.consumed) << Describe(r);
    }
}

// Covers the part of RoutedKey that the table leaves out. A press carries its own bit in the mask,
// a release no longer does, which is why the release lines pass 0.
TEST(KeyTable, ModifierKeysSwitchTheBarOnlyWhileItsBandShows) {
    EXPECT_EQ(BarLayout::CtrlOnly, RouteKey(KeyFocus::URLBox, kKeyCtrl, kCtrl, true).bar);
    EXPECT_EQ(BarLayout::AltOnly, RouteKey(KeyFocus::Page, kKeyAlt, kAlt, true).bar);
    EXPECT_EQ(BarLayout::Normal, RouteKey(KeyFocus::Page, kKeyCtrl, 0, false).bar);
    EXPECT_EQ(BarLayout::Normal, RouteKey(KeyFocus::OtherControl, kKeyAlt, 0, false).bar);
    // The last argument hides the band: the same press that gave CtrlOnly above must now give
    // Keep, which asks for no layout at all.
    EXPECT_EQ(BarLayout::Keep, RouteKey(KeyFocus::URLBox, kKeyCtrl, kCtrl, true, false).bar);
    EXPECT_EQ(BarLayout::Keep, RouteKey(KeyFocus::Page, kKeyAlt, 0, false, false).bar);
    // The Ctrl key-up also runs the hot-key editor's focus timer.
    EXPECT_TRUE(FormKeyUp(kKeyCtrl, 0, false).editorFocus);
    // The band is shown here and hidden in the Ctrl check, so the two results can come from the
    // key alone and not from the band.
    EXPECT_FALSE(FormKeyUp(kKeyAlt, 0, true).editorFocus);
}

// Calls Accelerator directly, since RouteKey drops the hot-key number, modifier and new-panel flag
// that are checked here, and has no way to pass a character message.
TEST(KeyTable, AcceleratorActsOnKeyMessagesOnly) {
    // Character messages (what a key-down not consumed goes on to make) do nothing.
    EXPECT_EQ(KeyDecision{}, Accelerator('D', kWmSysChar, kAlt | kShift));
    // 0x0E is the control character that Ctrl+N types, 78 - 64 = 14. The 'D' above is 68, equal to
    // kKeyD, so there the kind of message is what keeps Alt+D from acting.
    EXPECT_EQ(KeyDecision{}, Accelerator(0x0E, kWmChar, kCtrl));
    // Mask 3 is Ctrl with Shift: Ctrl picks the modifier and Shift the new panel. The number is
    // 116 - 111 = 5.
    const KeyDecision f5 = Accelerator(kKeyF5, kWmKeyDown, kCtrl | kShift);
    EXPECT_EQ(A::HotKey, f5.action);
    EXPECT_EQ(5, f5.hotKey);
    EXPECT_EQ(kModCtrl, f5.modifier);
    EXPECT_TRUE(f5.newPanel);
    // The upper end of the range, 123 - 111 = 12, and without Shift, so no new panel.
    const KeyDecision f12 = Accelerator(kKeyF12, kWmSysKeyDown, kAlt);
    EXPECT_EQ(12, f12.hotKey);
    EXPECT_EQ(kModAlt, f12.modifier);
    EXPECT_FALSE(f12.newPanel);
}

// KeyMask is given the key, then whether Shift, Ctrl and Alt were held, then whether the key goes
// down. The key's own change is counted in the result, and the rules in RouteKey depend on that.
TEST(KeyTable, ModifierMaskOfAKeyEvent) {
    using winui::KeyMask;
    EXPECT_EQ(kCtrl, KeyMask(kKeyCtrl, false, false, false, true));   // Ctrl's own press
    EXPECT_EQ(0, KeyMask(kKeyCtrl, false, true, false, false));       // and its release
    // Alt pressed while Ctrl is held: the held 2 and the key's own 4 make 6.
    EXPECT_EQ(kCtrl | kAlt, KeyMask(kKeyAlt, false, true, false, true));
    EXPECT_EQ(kShift | kCtrl, KeyMask(kKeyF5, true, true, false, false));
    // Shift let go while Alt is held: Shift's own bit goes although it was held before, and 4
    // remains.
    EXPECT_EQ(kAlt, KeyMask(kKeyShift, true, false, true, false));
}

TEST(KeyTexts, UnboundCombinationAndRefusals) {
    // Spelled out in full instead of built from the string table, so a changed table entry or a
    // lost space around the key name fails here.
    EXPECT_EQ("You Have Not Associated a Web Page URL with the Hot Key Combination <CTRL><F7> To Associate Hot Keys "
              "go to File|Assign Hotkeys, or press <CTRL><H>...",
              UnboundHotKeyText(kModCtrl, 7));
    // Position 0 means the text starts with this; what follows, entry 116, is already covered
    // above.
    EXPECT_EQ(0u, UnboundHotKeyText(kModAlt, 12).find(StringTableText(115) + "<ALT><F12> "));
    EXPECT_EQ(0, ButtonTypeOf(kModCtrl));
    EXPECT_EQ(1, ButtonTypeOf(kModAlt));
    // 3 is both modifier values or'ed together, and still is neither of them.
    EXPECT_EQ(-1, ButtonTypeOf(3));
}

// ---- the handlers against recording panels ----

class RecordingView : public IKeyView {
public:
    // Calls in the order they came, as short texts, so a test can check sequence as well as
    // presence. Calls that store a value, such as SetBoxText or SetStatusText, leave their trace
    // in the fields below instead.
    std::vector<std::string> log;
    // Answers the handlers get when they ask the view; a test sets them before the call it checks.
    bool band = true, rotating = false, locked = false, editorLoaded = false, helpShown = true;
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> buttons;  // (type, n) -> caption, url
    std::string text;
    std::vector<std::string> list;
    // -1 while no entry is selected.
    int index = -1;
    // Work handed to Defer waits here until a test calls Flush, which plays the part of the next
    // idle turn.
    std::deque<std::function<void()>> idle;
    std::string status;

    // Taken off the queue before it runs, so work that defers more work can add to the queue
    // safely for the loop, and the addition runs in this same Flush.
    void Flush() {
        while (!idle.empty()) {
            auto fn = std::move(idle.front());
            idle.pop_front();
            fn();
        }
    }

    bool HotKeyBandVisible() override { return band; }
    void LayoutBar(BarLayout l) override {
        log.push_back(l == BarLayout::Normal ? "LayoutNormal" : l == BarLayout::CtrlOnly ? "LayoutCTRL_Only" : "LayoutALT_Only");
    }
    // The map's operator[] makes an empty pair for a button nobody bound, so an unbound button
    // reads as disabled with an empty URL.
    bool BarButtonEnabled(int t, int n) override { return !buttons[{t, n}].second.empty(); }
    std::string BarButtonURL(int t, int n) override { return buttons[{t, n}].second; }
    void SetBarButton(int t, int n, const std::string& c, const std::string& u) override { buttons[{t, n}] = {c, u}; }
    void RefreshCoolBar() override { log.push_back("RefreshCoolBar"); }
    bool RotationRunning() override { return rotating; }
    std::string BoxText() override { return text; }
    void SetBoxText(const std::string& t) override { text = t; }
    int BoxListIndex() override { return index; }
    // at() throws on a bad index, and -1 turns into a huge size_t, so reading an entry while none
    // is selected fails the test instead of passing unseen.
    std::string BoxListItem(int i) override { return list.at(static_cast<size_t>(i)); }
    // Removing drops the selection, so a handler that moves an entry has to read its text and
    // index first, and a test has to select again before its next pick.
    void BoxListRemove(int i) override {
        list.erase(list.begin() + i);
        index = -1;
    }
    void BoxListInsert(const std::string& t, int i) override { list.insert(list.begin() + i, t); }
    bool BoxLocked() override { return locked; }
    void SetBoxLocked(bool l) override {
        locked = l;
        log.push_back(l ? "lock" : "unlock");
    }
    void SelectAllBoxText() override { log.push_back("select all"); }
    void FocusBox() override { log.push_back("focus box"); }
    void FocusGrid() override { log.push_back("focus grid"); }
    void FocusForm() override { log.push_back("focus form"); }
    void SetFocusRelayEnabled(bool e) override { log.push_back(std::string("relay ") + (e ? "on" : "off")); }
    void SetHotKeyMgtRelayEnabled(bool e) override { log.push_back(std::string("mgt relay ") + (e ? "on" : "off")); }
    void PopUpHotKeyMenu() override { log.push_back("hot-key menu"); }
    bool HotKeyEditorLoaded() override { return editorLoaded; }
    void FireHotKeyEditorFocusTimer() override { log.push_back("editor focus timer"); }
    void OpenHotKeyEditor(const std::string& url) override { log.push_back("editor " + url); }
    void ShowHotKeyList() override { log.push_back("hot-key list"); }
    // A false answer stands for a help book that can't be opened; the caller is then expected to
    // report it.
    bool OpenHelpTopic(const std::string& topic) override {
        log.push_back("help " + topic);
        return helpShown;
    }
    // The form runs the other commands' rows; the tests give their handlers.
    std::function<void(KeyCommand)> runRow;
    // The two saved-URL commands are just logged. Others go to runRow, which the fixture fills
    // with calls back into the handlers under test; with no runRow set the log gets "command".
    void RunCommand(KeyCommand c) override {
        if (c == KeyCommand::SaveCurrentURL || c == KeyCommand::OpenAllSavedURLs)
            log.push_back(c == KeyCommand::SaveCurrentURL ? "save url" : "open all saved");
        else if (runRow)
            runRow(c);
        else
            log.push_back("command");
    }
    void FocusFindDialog() override { log.push_back("find dialog"); }
    void MarkImages() override { log.push_back("mark images"); }
    void SetStatusText(const std::string& t) override { status = t; }
    // Nothing runs here at once, so an expectation placed before Flush proves that the work was
    // not done inside the event.
    void Defer(std::function<void()> fn) override { idle.push_back(std::move(fn)); }
    // Empty on purpose of the fake: it doesn't drain the idle queue, so deferred work stays put
    // until Flush.
    void DoEvents() override {}
};

// One message given to the user: its text and whether it came as an error or as a plain alert.
struct Seen {
    std::string text;
    bool isError;
    // Lets a test compare the whole list of reports at once, which also catches one too many.
    bool operator==(const Seen&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen;
// without it a failed comparison would print raw bytes.
void PrintTo(const Seen& s, std::ostream* os) { *os << (s.isError ? "error: " : "alert: ") << s.text; }

// Starts a test with a program of one panel, number 0, on a fake control. The panel registry,
// flags and settings are globals that outlive a test, so they are put back here and not left to
// the fixture's own construction.
class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before InitPanelRegistry runs, so it starts from default flags, settings and an
        // empty registry.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        reports.clear();
        host = RecordingPanelHost{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        // Collects what would have been shown to the user. The third argument isn't kept, so no
        // test here can check it.
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
        // Whatever the set-up made the control record is dropped; a test's own calls and
        // navigations then start from empty lists.
        Control(0).calls.clear();
        Control(0).navigations.clear();
        // As the form's rows do.
        view.runRow = [this](KeyCommand c) {
            if (c == KeyCommand::AssignHotKey) keys.fnmAssignHotKey_Click();
            if (c == KeyCommand::ReadHelpFile) keys.hmuHelpHelpFile_Click();
            if (c == KeyCommand::FindInPage) view.log.push_back("find");
        };
    }
    void TearDown() override {
        Panels.SinkArray.clear();
        // The reporter captures this and the host is a member, so both are unhooked before the
        // fixture is destroyed; the globals would otherwise point into a dead object.
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    // A panel number is not a control number: MapArray translates it. Both lookups use at(), so a
    // wrong panel throws instead of making a new entry.
    FakeControl& Control(std::int16_t panel) {
        return *host.controls.at(Panels.MapArray.at(static_cast<size_t>(panel)));
    }
    // Returns the number AddWebBrowser put into n. The -1 shows through if the panel could not be
    // added, along with a failed expectation.
    std::int16_t Add(const std::string& url) {
        std::int16_t n = -1;
        EXPECT_TRUE(AddWebBrowser(n, Variant(url), Variant(""), false));
        return n;
    }
    // Puts the binding straight into the fake bar, past the store. The caption "c" is a filler
    // that the navigation tests don't look at.
    void Bind(int type, int n, const std::string& url) { view.buttons[{type, n}] = {"c", url}; }
    // PanelUBound is the highest panel number and numbering starts at 0, so one panel gives 0 + 1.
    int PanelCount() { return PanelUBound() + 1; }

    RecordingPanelHost host;
    RecordingView view;
    // Built on a reference to view, so it must stay declared after it: members are made in this
    // order and destroyed in the reverse one.
    KeyHandling keys{view};
    std::vector<Seen> reports;
};

// Runs HotKeyNavigate through its refusals and its two ways of succeeding, with the same
// expectations for each: reports, panel count, navigations of panel 0, and the flag left behind.
TEST_F(Handlers, HotKeyNavigateRefusesUnboundAndNewPanelCases) {
    Bind(kTypeCtrl, 2, "http://127.0.0.1/two");
    struct Case {
        const char* name;
        bool rotating, autoLoading, newPanel;
        int modifier, n;
        std::vector<Seen> reports;
        // Stays 1 unless the key opened a panel, since a case starts with panel 0 alone.
        int panelsAfter;
        std::vector<std::string> navigations;  // of panel 0
    };
    // 105 is the refusal while rotation runs, 106 the one while the panel is auto-loading.
    const std::string r105 = StringTableText(105), r106 = StringTableText(106);
    // Rotation refuses a new panel too, whereas auto-loading refuses just a navigation in the same
    // panel. An unknown modifier ends without a report. A new panel leaves panel 0's navigations
    // empty, because the address goes to the new one.
    const std::vector<Case> cases = {
        {"rotation", true, false, false, kModCtrl, 2, {{r105, false}}, 1, {}},
        {"rotation, new panel", true, false, true, kModCtrl, 2, {{r105, false}}, 1, {}},
        {"auto-loading", false, true, false, kModCtrl, 2, {{r106, false}}, 1, {}},
        {"auto-loading, new panel", false, true, true, kModCtrl, 2, {}, 2, {}},
        {"unbound Ctrl+F7", false, false, false, kModCtrl, 7, {{UnboundHotKeyText(kModCtrl, 7), false}}, 1, {}},
        {"unknown modifier", false, false, false, 3, 2, {}, 1, {}},
        {"bound, same panel", false, false, false, kModCtrl, 2, {}, 1, {"http://127.0.0.1/two"}},
        {"bound, new panel", false, false, true, kModCtrl, 2, {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's functions are run by hand to give the case a fresh registry and empty
        // reports. view is not rebuilt, so the Ctrl+F2 binding made at the top is still there, and
        // its log has to be cleared separately.
        TearDown();
        SetUp();
        view.log.clear();
        view.rotating = c.rotating;
        Panel(0).AutoLoading = c.autoLoading;
        // 111 + n is the key code that belongs to the hot-key number: 2 gives 113, F2.
        keys.HotKeyNavigate(c.n, 111 + c.n, c.modifier, c.newPanel);
        EXPECT_EQ(c.reports, reports);
        EXPECT_EQ(c.panelsAfter, PanelCount());
        EXPECT_EQ(c.navigations, Control(0).navigations);
        // The bar goes back to its normal layout first, whatever follows.
        ASSERT_FALSE(view.log.empty());
        // The ASSERT above has to stop the test on an empty log, as front() of an empty vector is
        // undefined.
        EXPECT_EQ("LayoutNormal", view.log.front());
        // Only a started navigation keeps the flag until a page finishes.
        const bool started = c.panelsAfter == 2 || !c.navigations.empty();
        // A refusal that left this set would look like a navigation still under way.
        EXPECT_EQ(started, HotKeyNavigating());
    }
}



// Follows the two guard flags over several keys without resetting the fixture, so the order of the
// steps matters: what one key leaves behind decides what the next may do.
TEST_F(Handlers, AShiftHotKeyOpensOnePanelUntilAPageFinishesAndARefusedKeyBlocksNothing) {
    Bind(kTypeCtrl, 2, "http://127.0.0.1/two");
    Bind(kTypeAlt, 3, "http://127.0.0.1/three");
    keys.HotKeyNavigate(2, 113, kModCtrl, true);
    EXPECT_EQ(2, PanelCount());
    // This is the flag that stops the repeat below: the binding, the key and the mask are the
    // same, and still no third panel appears.
    EXPECT_TRUE(ShiftOpenHandled());
    // A second Shift request before the page finished opens nothing.
    keys.HotKeyNavigate(2, 113, kModCtrl, true);
    EXPECT_EQ(2, PanelCount());
    // The page finishing lets the next one through.
    HotKeyNavigating() = ShiftOpenHandled() = false;
    // An unbound key is refused and leaves the flag clear, so a bound one works.
    keys.HotKeyNavigate(7, 118, kModCtrl, false);
    EXPECT_FALSE(HotKeyNavigating());
    keys.HotKeyNavigate(3, 114, kModAlt, false);
    // Asked for rather than assumed, since opening a panel above may have changed which one is
    // active.
    const std::int16_t active = Panels.ActivePanel;
    EXPECT_EQ("http://127.0.0.1/three", Control(active).navigations.back());
    // back() alone would not notice a page navigated twice, hence the count.
    EXPECT_EQ(1, std::count(Control(active).navigations.begin(), Control(active).navigations.end(),
                            "http://127.0.0.1/three"));
    // The active panel's own control took the focus first.
    EXPECT_NE(host.log.end(), std::find(host.log.begin(), host.log.end(),
                                        "focus " + std::to_string(Panels.MapArray[active])));
    // The one report is the unbound Ctrl+F7; the ignored second Shift request was silent.
    EXPECT_EQ(1u, reports.size());
}

// A click on the bar doesn't go through the checks that HotKeyNavigate makes: with rotation
// running and both flags already set it still navigates.
TEST_F(Handlers, HotKeyBarButtonsSkipTheKeyGuards) {
    view.rotating = true;
    HotKeyNavigating() = ShiftOpenHandled() = true;
    keys.HotKeyBar1_ButtonClicked(kTypeCtrl, 4, "http://127.0.0.1/bar");
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1/bar"}, Control(0).navigations);
    {
        winui::ScopedKeyState k;
        // ButtonClicked has no mask argument, so Shift has to be given through the key state. The
        // block keeps k to this one click.
        k.Set(winui::VK_SHIFT, true);
        keys.HotKeyBar1_ButtonClicked(kTypeAlt, 1, "http://127.0.0.1/shift");
    }
    EXPECT_EQ(2, PanelCount());
    // Button 0 and an empty URL are both dropped without a report and without a new panel.
    keys.HotKeyBar1_ButtonClicked(kTypeAlt, 0, "http://127.0.0.1/none");
    keys.HotKeyBar1_ButtonClicked(kTypeAlt, 5, "");
    EXPECT_EQ(2, PanelCount());
    EXPECT_TRUE(reports.empty());
    keys.HotKeyBar1_OnError(380, "Invalid property value");
    // Pins the layout of the error text, with its line breaks, and that it comes as an error and
    // not as an alert.
    EXPECT_EQ((std::vector<Seen>{{"Error in HotKeyBar,\r\nError #: 380\r\nInvalid property value", true}}), reports);
}

// Follows one Enter through its two halves, then two more that must not navigate: a key-up with no
// key-down, and a full press while the guard from the first is still up.
TEST_F(Handlers, EnterInTheBoxNavigatesTheActivePanelOnceAndUnlocks) {
    view.text = "127.0.0.1:8080/a.html";
    view.locked = true;
    // Variables and not constants, because the handlers take the key by reference and consume it
    // by setting it to 0.
    int code = kKeyEnter, shift = 0;
    keys.tbURL_KeyDown(code, shift);
    // The press just prepares: it arms the release and sets the Shift guard. The navigation
    // belongs to the key-up.
    EXPECT_TRUE(URLBoxEnterArmed());
    EXPECT_TRUE(ShiftOpenHandled());
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ(0, code);
    // The box sends the text as typed; the engine resolves it.
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1:8080/a.html"}, Control(0).navigations);
    EXPECT_EQ("127.0.0.1:8080/a.html", Panel(0).LoadedURL);
    EXPECT_TRUE(Panel(0).CheckTypedURL);
    EXPECT_FALSE(URLBoxEnterArmed());
    EXPECT_FALSE(view.locked);
    // Tells tbURL_LostFocus that the box gave the focus away itself, so that loss isn't taken for
    // a page grabbing it.
    EXPECT_TRUE(keys.URLBoxFocusHandOff);
    // A key-up without its key-down in the box does nothing.
    code = kKeyEnter;
    // The first release disarmed Enter, so this one finds nothing to act on. code had to be filled
    // again because the first release set it to 0.
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ(1u, Control(0).navigations.size());
    // Nor does a new Enter while the Shift guard of the first is still set.
    code = kKeyEnter;
    // No page has finished in this test, so ShiftOpenHandled is still true from the first press
    // and keeps this one from navigating.
    keys.tbURL_KeyDown(code, shift);
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ(1u, Control(0).navigations.size());
}

// A refusal has to undo what the key-down set. The second Enter here comes without the test
// touching any flag, so it would be blocked if the first had left its guard up.
TEST_F(Handlers, ARefusedEnterLeavesTheNextEnterFree) {
    view.text = "http://127.0.0.1/x";
    view.rotating = true;
    int code = kKeyEnter, shift = 0;
    keys.tbURL_KeyDown(code, shift);
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ((std::vector<Seen>{{StringTableText(105), false}}), reports);
    EXPECT_TRUE(Control(0).navigations.empty());
    // The typed address stays in the box, ready for another try.
    EXPECT_EQ("http://127.0.0.1/x", view.text);
    view.rotating = false;
    code = kKeyEnter;
    keys.tbURL_KeyDown(code, shift);
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1/x"}, Control(0).navigations);
    // about:blank navigates but is not a typed check.
    Panel(0).CheckTypedURL = false;
    // Done by hand in place of a finishing page; the Enter that just navigated left the guard set
    // and the next one would be ignored.
    ShiftOpenHandled() = false;
    view.text = "about:blank";
    code = kKeyEnter;
    keys.tbURL_KeyDown(code, shift);
    keys.tbURL_KeyUp(code, shift);
    EXPECT_FALSE(Panel(0).CheckTypedURL);
    // Two navigations show that about:blank did go out, so the false above isn't simply the result
    // of nothing having happened.
    EXPECT_EQ(2u, Control(0).navigations.size());
}

// Rotation stops a plain Enter, as the test before shows, but not one that opens its own panel.
TEST_F(Handlers, ShiftEnterOpensANewPanelEvenWhileRotating) {
    view.text = "http://127.0.0.1/new";
    view.rotating = true;
    int code = kKeyEnter, shift = kShift;
    keys.tbURL_KeyDown(code, shift);
    {
        winui::ScopedKeyState k;
        // Shift is given both in the mask and in the key state while the release is handled.
        k.Set(winui::VK_SHIFT, true);
        keys.tbURL_KeyUp(code, shift);
    }
    EXPECT_EQ(2, PanelCount());
    EXPECT_EQ(1, Panels.ActivePanel);
    EXPECT_TRUE(reports.empty());
    // The address went to the new panel; the one that was showing isn't navigated.
    EXPECT_TRUE(Control(0).navigations.empty());
    // Releasing Shift before the page finished clears the Shift guard only
    // while Enter is armed.
    EXPECT_TRUE(ShiftOpenHandled());
    code = kKeyShift;
    keys.tbURL_KeyUp(code, shift);
    EXPECT_TRUE(ShiftOpenHandled());
    // Set by hand, since Enter's own release has already disarmed the box. With it set, the same
    // Shift release now clears the guard.
    URLBoxEnterArmed() = true;
    // code still holds kKeyShift here, because the release of Shift isn't consumed.
    keys.tbURL_KeyUp(code, shift);
    EXPECT_FALSE(ShiftOpenHandled());
}

// Esc acts on its release, so no key-down is sent. The address comes from the control, not from
// the text the user was editing.
TEST_F(Handlers, EscPutsTheActivePagesAddressBack) {
    Control(0).browser->location = "http://127.0.0.1/page";
    view.text = "typed half";
    int code = kKeyEsc, shift = 0;
    keys.tbURL_KeyUp(code, shift);
    EXPECT_EQ("http://127.0.0.1/page", view.text);
    // The remembered box text has to follow the box, or the two would disagree after a restore.
    EXPECT_EQ("http://127.0.0.1/page", LastURLBoxText());
}

// Checks the list and the navigations side by side, because they are independent: a refused pick
// moves its entry and doesn't navigate, and a pick without an entry navigates and moves nothing.
TEST_F(Handlers, APickMovesToTheTopAndNavigates) {
    view.list = {"http://a/", "http://b/", "http://c/"};
    view.index = 2;
    view.text = "http://c/";
    keys.tbURL_Click();
    // Entry 2 is taken out and put in at 0, so a, b, c becomes c, a, b; the others keep their
    // order.
    EXPECT_EQ((std::vector<std::string>{"http://c/", "http://a/", "http://b/"}), view.list);
    EXPECT_EQ(std::vector<std::string>{"http://c/"}, Control(0).navigations);
    // A refused pick still moved.
    view.rotating = true;
    // Selected anew, as the first move reset the index to -1. Entry 2 of c, a, b is b, which gives
    // b, c, a.
    view.index = 2;
    view.text = "http://b/";
    keys.tbURL_Click();
    EXPECT_EQ((std::vector<std::string>{"http://b/", "http://c/", "http://a/"}), view.list);
    // Still the one from the first pick: rotation refused the second.
    EXPECT_EQ(1u, Control(0).navigations.size());
    // A pick with no selected entry moves nothing; about:blank never moves.
    view.rotating = false;
    view.index = -1;
    view.text = "http://typed/";
    keys.tbURL_Click();
    view.list.push_back("about:blank");
    view.index = 3;
    view.text = "about:blank";
    keys.tbURL_Click();
    EXPECT_EQ((std::vector<std::string>{"http://b/", "http://c/", "http://a/", "about:blank"}), view.list);
    // The refused b is missing, while the typed address and about:blank both went out.
    EXPECT_EQ((std::vector<std::string>{"http://c/", "http://typed/", "about:blank"}), Control(0).navigations);
}

// The toolkit raises the same pick event for a list key as for a mouse choice, so the key-down
// leaves a flag that marks the next pick as the keyboard's.
TEST_F(Handlers, ListKeysSwallowOnlyThePickTheyMade) {
    view.list = {"http://a/", "http://b/"};
    view.index = 0;
    view.text = "http://a/";
    int code = kKeyDown, shift = 0;
    keys.tbURL_KeyDown(code, shift);
    EXPECT_TRUE(keys.SkipNextURLClick);
    // The toolkit moves the selection and raises its pick: swallowed.
    view.index = 1;
    // Comes before the idle turn, while the flag still stands; that order is what makes the pick
    // count as the key's own.
    keys.tbURL_Click();
    view.Flush();
    EXPECT_TRUE(Control(0).navigations.empty());
    // At the end of the list Down moves nothing and raises no pick: the next
    // real pick navigates.
    code = kKeyDown;
    keys.tbURL_KeyDown(code, shift);
    // No pick took the flag this time, so the idle turn has to drop it. If it stayed, the user's
    // next real choice would be swallowed.
    view.Flush();
    EXPECT_FALSE(keys.SkipNextURLClick);
    view.text = "http://b/";
    keys.tbURL_Click();
    EXPECT_EQ(std::vector<std::string>{"http://b/"}, Control(0).navigations);
}

// A pick in a locked box has to stop before the step that moves the entry, so both the list and
// the navigations stay as they were.
TEST_F(Handlers, ALockedBoxPickOnlyHandsTheFocusBack) {
    view.locked = true;
    view.list = {"http://a/", "http://b/"};
    view.index = 1;
    keys.tbURL_Click();
    EXPECT_EQ((std::vector<std::string>{"http://a/", "http://b/"}), view.list);
    EXPECT_TRUE(Control(0).navigations.empty());
    // Focus in: nothing selected while locked.
    keys.tbURL_GotFocus();
    view.locked = false;
    keys.tbURL_GotFocus();
    // Two focus-ins but one selection: the locked one must have left the text unselected.
    EXPECT_EQ(1, std::count(view.log.begin(), view.log.end(), "select all"));
}

// URLBoxNavigating is the outcome: true asks for the focus to be given back to the box. It takes a
// navigating panel, no hand-off by the box itself and no panel being added; the calls remove one
// condition at a time.
TEST_F(Handlers, FocusLostWhileAPanelLoadsIsGivenBack) {
    keys.URLBoxFocusHandOff = true;  // the box moved the focus itself
    Panel(0).Navigating = true;
    keys.tbURL_LostFocus();
    EXPECT_FALSE(URLBoxNavigating());
    // The hand-off covers one loss and is used up by it, so the identical call that follows gives
    // the opposite answer.
    EXPECT_FALSE(keys.URLBoxFocusHandOff);
    keys.tbURL_LostFocus();  // the page took it
    EXPECT_TRUE(URLBoxNavigating());
    Flags.AddingWebBrowser = true;
    keys.tbURL_LostFocus();
    // It was true a moment ago, so this shows that a loss writes the flag anew and doesn't just
    // leave it alone.
    EXPECT_FALSE(URLBoxNavigating());
    Flags.AddingWebBrowser = false;
    Panel(0).Navigating = false;
    keys.tbURL_LostFocus();
    EXPECT_FALSE(URLBoxNavigating());
}

// URLBoxFocusOut defers the work that tbURL_LostFocus does. The panel's state has to be read when
// the focus goes, because by the idle turn it may have changed in either direction.
TEST_F(Handlers, FocusLostIsJudgedByThePanelsAsTheyWereWhenItWent) {
    // The navigation's end takes the focus and clears Navigating in one
    // turn; the work runs after.
    Panel(0).Navigating = true;
    // Navigating is true at this moment and false when the work runs; the true one must win.
    keys.URLBoxFocusOut();
    Panel(0).Navigating = false;
    view.Flush();
    EXPECT_TRUE(URLBoxNavigating());
    // The focus went while a panel was being added, which then navigates.
    URLBoxNavigating() = false;
    Flags.AddingWebBrowser = true;
    // The reverse case: a panel was being added at the moment of the loss, so the later Navigating
    // must not count.
    keys.URLBoxFocusOut();
    Flags.AddingWebBrowser = false;
    Panel(0).Navigating = true;
    view.Flush();
    EXPECT_FALSE(URLBoxNavigating());
    // The box's own hand-off is read in turn with the box's other work.
    keys.URLBoxFocusOut();
    // Set after the focus went, yet it still counts: the hand-off is read when the deferred work
    // runs, unlike the panel's state. Without it the result would be true, as panel 0 is
    // navigating.
    keys.URLBoxFocusHandOff = true;
    view.Flush();
    EXPECT_FALSE(URLBoxNavigating());
    EXPECT_FALSE(keys.URLBoxFocusHandOff);
}

// Ctrl and S let go together, Ctrl first (as a chord sent at once comes):
// the S key-up still counts with the Ctrl it went down with, once.
TEST_F(Handlers, ACtrlSWhoseCtrlComesUpFirstSavesOnce) {
    // Run once as a key of the box and once as a key of another control, with the log cleared for
    // the second pass.
    for (bool inBox : {true, false}) {
        view.log.clear();
        int code = kKeyCtrl, shift = kCtrl;
        keys.FormKeyEvent(inBox, code, shift, true);
        code = kKeyS, shift = kCtrl;
        keys.FormKeyEvent(inBox, code, shift, true);
        code = kKeyCtrl, shift = 0;
        keys.FormKeyEvent(inBox, code, shift, false);
        // FormKeyUp gives nothing for S with mask 0, so the save can come only from the mask
        // remembered at S's key-down.
        code = kKeyS, shift = 0;
        keys.FormKeyEvent(inBox, code, shift, false);
        EXPECT_EQ(0, code) << "consumed";
        view.Flush();
        EXPECT_EQ(1, std::count(view.log.begin(), view.log.end(), "save url")) << inBox;
        // A later plain S is a plain S.
        code = kKeyS, shift = 0;
        keys.FormKeyEvent(inBox, code, shift, true);
        keys.FormKeyEvent(inBox, code, shift, false);
        view.Flush();
        // Still one: the remembered Ctrl was used up by the first release and must not stick to a
        // later S.
        EXPECT_EQ(1, std::count(view.log.begin(), view.log.end(), "save url")) << inBox;
    }
}

// Ticks are called by hand. A tick switches the relay's timer off and serves at most one request,
// in the order box, element, find dialog.
TEST_F(Handlers, FocusRelayTakesOneRequestPerTickAndWaitsForTheEditor) {
    keys.FocusURLBoxPending = keys.FocusFindPending = true;
    keys.FocusElementPending = true;
    // A target of the box with no page element, so serving the element request logs "focus box" a
    // second time.
    keys.PendingFocusElement = KeyHandling::FocusTarget{true, nullptr};
    view.editorLoaded = true;
    keys.timerTBURLFocus_Timer();
    // While the hot-key editor is loaded it gets the tick, and the three requests stay pending for
    // later ones.
    EXPECT_EQ((std::vector<std::string>{"relay off", "editor focus timer"}), view.log);
    EXPECT_TRUE(keys.FocusURLBoxPending && keys.FocusElementPending && keys.FocusFindPending);
    view.editorLoaded = false;
    view.log.clear();
    // One tick for each pending request; the log then shows which was served first.
    for (int i = 0; i < 3; ++i) keys.timerTBURLFocus_Timer();
    EXPECT_EQ((std::vector<std::string>{"relay off", "focus box", "relay off", "focus box", "relay off",
                                        "find dialog"}),
              view.log);
    EXPECT_FALSE(keys.FocusURLBoxPending || keys.FocusElementPending || keys.FocusFindPending);
    // The bar's normal layout starts the relay.
    view.log.clear();
    keys.HotKeyBar1_FinishedNormalLayout();
    keys.HotKeyBar1_ManageHotKeys();
    keys.TimerHotKeyMgtRelay_Timer();
    // The two relays are separate timers, and the one for managing hot keys switches itself off
    // before the menu opens, so it doesn't fire again meanwhile.
    EXPECT_EQ((std::vector<std::string>{"relay on", "mgt relay on", "mgt relay off", "hot-key menu"}), view.log);
}

TEST_F(Handlers, FormKeysAreDecidedAtOnceAndWorkedAtTheNextIdleTurnWithShiftAsItWas) {
    Bind(kTypeCtrl, 2, "http://127.0.0.1/two");
    // The release of F2 with mask 3, Ctrl and Shift.
    int code = 113, shift = kCtrl | kShift;
    keys.FormKeyEvent(true, code, shift, false);
    EXPECT_EQ(0, code);                // consumed now
    EXPECT_EQ(1, PanelCount());        // worked later
    view.Flush();
    // No key state was set in this test, so the new panel can come only from the mask kept since
    // the event; by the idle turn the user may have let go of Shift.
    EXPECT_EQ(2, PanelCount());        // Shift held: a new panel
    // Ctrl+H in the form is the menu's shortcut: the editor for the box's text.
    view.text = "http://127.0.0.1/h";
    code = kKeyH;
    shift = kCtrl;
    // Not a key of the box, yet the editor opens with the box's text.
    keys.FormKeyEvent(false, code, shift, true);
    EXPECT_EQ(0, code);
    view.Flush();
    EXPECT_EQ("editor http://127.0.0.1/h", view.log.back());
    // F1 up: help, the form takes the focus; a missing book is reported.
    view.helpShown = false;
    code = kKeyF1;
    shift = 0;
    keys.FormKeyEvent(false, code, shift, false);
    // F1 acts but isn't consumed, so the key code is left as it was.
    EXPECT_EQ(kKeyF1, code);
    view.Flush();
    // Second from the end, as the focus change is logged after it.
    EXPECT_EQ("help intro.htm", view.log[view.log.size() - 2]);
    EXPECT_EQ("focus form", view.log.back());
    EXPECT_EQ((Seen{"Unable to load help file.", true}), reports.back());
}

// cancel is the answer to the engine and has to be set before the call returns, while the work
// itself waits for the idle turn. The checks before and after Flush tell the two apart.
TEST_F(Handlers, AcceleratorSetsCancelAtOnceAndConsumesTheKeyUpOfItsKey) {
    // Builds the bytes of a 32-bit Windows MSG: the message number at offset 4 and the key at
    // offset 8, lowest byte first. kWmKeyUp, 0x0101, becomes 01 01 00 00.
    auto msg = [](std::uint32_t message, std::uint32_t key) {
        std::vector<std::uint8_t> m(28, 0);
        for (int i = 0; i < 4; ++i) {
            m[4 + i] = static_cast<std::uint8_t>(message >> (8 * i));
            m[8 + i] = static_cast<std::uint8_t>(key >> (8 * i));
        }
        return m;
    };
    Control(0).browser->location = "http://127.0.0.1/active";
    bool cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmKeyDown, kKeyN), kCtrl, cancel);
    EXPECT_TRUE(cancel);
    view.Flush();
    // Even after the idle turn the press has opened nothing: Ctrl+N acts on its release.
    EXPECT_EQ(1, PanelCount());
    cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmKeyUp, kKeyN), kCtrl, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(1, PanelCount());  // not inside the engine's signal
    view.Flush();
    EXPECT_EQ(2, PanelCount());
    // The new panel, number 1, is sent to the address that the active page had.
    EXPECT_EQ("http://127.0.0.1/active", Control(1).navigations.back());
    // Ctrl+O once per press: its key-up is consumed and does nothing.
    cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmKeyDown, kKeyO), kCtrl, cancel);
    EXPECT_TRUE(cancel);
    cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmKeyUp, kKeyO), kCtrl, cancel);
    EXPECT_TRUE(cancel);
    view.Flush();
    // One entry for a press and a release, both of which were cancelled.
    EXPECT_EQ(1, std::count(view.log.begin(), view.log.end(), "open all saved"));
    // Alt+F4 is the browser's.
    cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmSysKeyDown, kKeyF4), kAlt, cancel);
    EXPECT_FALSE(cancel);
    // Ctrl+V arms the relay with the page's element and leaves the paste to the browser.
    cancel = false;
    keys.WebBrowser1_TranslateAccelerator(0, msg(kWmKeyDown, kKeyV), kCtrl, cancel);
    EXPECT_FALSE(cancel);
    view.Flush();
    EXPECT_TRUE(keys.FocusElementPending);
    // The request is for an element of the page; a true here would send the focus to the URL box.
    EXPECT_FALSE(keys.PendingFocusElement.urlBox);
}

// The events name a control, not a panel, so the handler has to translate the number and compare
// it with the active panel.
TEST_F(Handlers, StatusTextOfABackgroundPanelNeverReachesTheStatusBar) {
    const std::int16_t p1 = Add("http://127.0.0.1/1");
    // Kept as a control number, since that is what the event carries; it need not equal the panel
    // number.
    const std::int16_t c1 = Panels.MapArray[p1];
    keys.WebBrowser1_StatusTextChange(c1, "active text");
    EXPECT_EQ("active text", view.status);
    keys.WebBrowser1_StatusTextChange(Panels.MapArray[0], "background");
    // A control number without a panel has to be ignored, and must not be taken for the active
    // one.
    keys.WebBrowser1_StatusTextChange(77, "no panel");
    EXPECT_EQ("active text", view.status);
}

// One registry is carried through all the steps, so the panel counts build on each other: 1, then
// 3, 2, 3 again, and 2 to the end.
TEST_F(Handlers, WindowClosingDeletesThePanelAtTheNextIdleTurn) {
    // The only panel stays.
    keys.WebBrowser1_WindowClosing(0);
    view.Flush();
    EXPECT_EQ(1, PanelCount());
    // The active panel 2 closing: the previously active panel 1 comes back.
    const std::int16_t p1 = Add("http://127.0.0.1/1");
    const std::int16_t p2 = Add("http://127.0.0.1/2");
    // The steps below rely on these two, hence ASSERT: with another panel active, the wrong one
    // would be tested for coming back.
    ASSERT_EQ(2, Panels.ActivePanel);
    ASSERT_EQ(p1, PreviousPanel());
    keys.WebBrowser1_WindowClosing(Panels.MapArray[p2]);
    EXPECT_EQ(3, PanelCount());  // not inside the engine's signal
    view.Flush();
    EXPECT_EQ(2, PanelCount());
    EXPECT_EQ(p1, Panels.ActivePanel);
    // A background panel closing leaves the active one alone.
    Add("http://127.0.0.1/3");
    // Makes panel 0 active so that panel 1, closed next, is in the background.
    SelectPanel(0);
    keys.WebBrowser1_WindowClosing(Panels.MapArray[1]);
    view.Flush();
    EXPECT_EQ(2, PanelCount());
    EXPECT_EQ(0, Panels.ActivePanel);
    // During DeleteBrowser the event changes nothing and leaves its flag set.
    Flags.DeletingBrowser = true;
    keys.WebBrowser1_WindowClosing(Panels.MapArray[1]);
    view.Flush();
    // The flag belongs to the deletion already under way; a handler that cleared it on leaving
    // would end that protection early.
    EXPECT_TRUE(Flags.DeletingBrowser);
    EXPECT_EQ(2, PanelCount());
    // Put back so that the next step is stopped by AbortLoops alone.
    Flags.DeletingBrowser = false;
    // Shutting down: nothing either.
    Flags.AbortLoops = true;
    keys.WebBrowser1_WindowClosing(Panels.MapArray[1]);
    view.Flush();
    EXPECT_EQ(2, PanelCount());
    // The streamed text is evaluated just when the check fails, and then there is a first report
    // to show.
    EXPECT_TRUE(reports.empty()) << reports.front().text;
}

// Three events are queued before one Flush, so the log also shows that their work runs in the
// order in which they came.
TEST_F(Handlers, BrowserKeyUpsRunHelpAndTheRelayLater) {
    keys.WebBrowser1_KeyDown(0, kKeyCtrl, kCtrl);
    keys.WebBrowser1_KeyUp(0, kKeyF6, 0);
    keys.WebBrowser1_KeyUp(0, kKeyF1, 0);
    EXPECT_TRUE(view.log.empty());
    view.Flush();
    EXPECT_EQ((std::vector<std::string>{"LayoutCTRL_Only", "focus box", "help intro.htm", "focus form"}), view.log);
    // F6 focuses the box at once and also leaves a request for the relay, which sets the focus
    // again at its tick.
    EXPECT_TRUE(keys.FocusURLBoxPending);
    view.log.clear();
    // The timer is fired only for a loaded editor, which is why the Ctrl release needs this to
    // show up in the log.
    view.editorLoaded = true;
    keys.WebBrowser1_KeyUp(0, kKeyCtrl, 0);
    view.Flush();
    EXPECT_EQ((std::vector<std::string>{"LayoutNormal", "editor focus timer"}), view.log);
}

// The first argument of the store's functions picks the set: false comes out on the Ctrl buttons,
// true on the Alt ones. The cases are a URL without a caption, a text that is no URL, and a URL
// with its own caption.
TEST_F(Handlers, EnumHotKeyArrayFillsTheBarFromTheStore) {
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(false, 2, "http://www.example.com/path"));
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(true, 5, "not a url"));
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(true, 6, "http://x.example/"));
    ASSERT_TRUE(hotkeys::WriteHotKeyCaption(true, 6, "Mine"));
    keys.EnumHotKeyArray();
    // Counts the bound URLs; the caption written for Alt+F6 adds nothing to it.
    EXPECT_EQ(3, keys.HotKeyCount);
    auto button = [&](int type, int n) { return view.buttons[std::make_pair(type, n)]; };
    using P = std::pair<std::string, std::string>;
    // With no stored caption the button shows the host part of the URL. The text below has no host
    // to take, so it is shown whole.
    EXPECT_EQ(P("www.example.com", "http://www.example.com/path"), button(kTypeCtrl, 2));
    EXPECT_EQ(P("not a url", "not a url"), button(kTypeAlt, 5));
    EXPECT_EQ("Mine", button(kTypeAlt, 6).first);
    // A key with nothing stored ends up with an empty caption and URL, which the fake reports as
    // disabled.
    EXPECT_EQ(P(), button(kTypeCtrl, 12));
    // The refresh has to come after the buttons are filled, so it is the last entry.
    EXPECT_EQ("RefreshCoolBar", view.log.back());
}
}  // namespace
}  // namespace tabrelle::keys
