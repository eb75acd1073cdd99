// The main window's key table, and the URL box, hot-key and browser-event
// handlers against recording panels and a recording form.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "app/foundation/programstate.h"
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
    int key, shift;
    bool down;
    std::vector<A> actions;
    bool consumed;
};

std::string Describe(const Row& r) {
    const char* f = r.focus == KeyFocus::URLBox ? "box" : r.focus == KeyFocus::Page ? "page" : "other";
    return std::string(f) + " key " + std::to_string(r.key) + " mask " + std::to_string(r.shift) +
           (r.down ? " down" : " up");
}

TEST(KeyTable, EachKeyByFocusModifiersAndDirection) {
    const KeyFocus B = KeyFocus::URLBox, P = KeyFocus::Page, O = KeyFocus::OtherControl;
    const int F1 = kKeyF1, F2 = 113, F4 = kKeyF4, F6 = kKeyF6, F7 = 118, F5 = kKeyF5;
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
        {B, kKeyH, kCtrl, true, {A::AssignHotKey}, true},
        {P, kKeyH, kCtrl, true, {A::AssignHotKey}, false},
        {P, kKeyF, kCtrl, true, {A::ArmFind}, false},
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
    for (const Row& r : rows) {
        const RoutedKey got = RouteKey(r.focus, r.key, r.shift, r.down);
        EXPECT_EQ(r.actions, got.actions) << Describe(r);
        EXPECT_EQ(r.consumed, got.consumed) << Describe(r);
    }
}

TEST(KeyTable, ModifierKeysSwitchTheBarOnlyWhileItsBandShows) {
    EXPECT_EQ(BarLayout::CtrlOnly, RouteKey(KeyFocus::URLBox, kKeyCtrl, kCtrl, true).bar);
    EXPECT_EQ(BarLayout::AltOnly, RouteKey(KeyFocus::Page, kKeyAlt, kAlt, true).bar);
    EXPECT_EQ(BarLayout::Normal, RouteKey(KeyFocus::Page, kKeyCtrl, 0, false).bar);
    EXPECT_EQ(BarLayout::Normal, RouteKey(KeyFocus::OtherControl, kKeyAlt, 0, false).bar);
    EXPECT_EQ(BarLayout::Keep, RouteKey(KeyFocus::URLBox, kKeyCtrl, kCtrl, true, false).bar);
    EXPECT_EQ(BarLayout::Keep, RouteKey(KeyFocus::Page, kKeyAlt, 0, false, false).bar);
    // The Ctrl key-up also runs the hot-key editor's focus timer.
    EXPECT_TRUE(FormKeyUp(kKeyCtrl, 0, false).editorFocus);
    EXPECT_FALSE(FormKeyUp(kKeyAlt, 0, true).editorFocus);
}

TEST(KeyTable, AcceleratorActsOnKeyMessagesOnly) {
    // Character messages (what a key-down not consumed goes on to make) do nothing.
    EXPECT_EQ(KeyDecision{}, Accelerator('D', kWmSysChar, kAlt | kShift));
    EXPECT_EQ(KeyDecision{}, Accelerator(0x0E, kWmChar, kCtrl));
    const KeyDecision f5 = Accelerator(kKeyF5, kWmKeyDown, kCtrl | kShift);
    EXPECT_EQ(A::HotKey, f5.action);
    EXPECT_EQ(5, f5.hotKey);
    EXPECT_EQ(kModCtrl, f5.modifier);
    EXPECT_TRUE(f5.newPanel);
    const KeyDecision f12 = Accelerator(kKeyF12, kWmSysKeyDown, kAlt);
    EXPECT_EQ(12, f12.hotKey);
    EXPECT_EQ(kModAlt, f12.modifier);
    EXPECT_FALSE(f12.newPanel);
}

TEST(KeyTable, ModifierMaskOfAKeyEvent) {
    using winui::KeyMask;
    EXPECT_EQ(kCtrl, KeyMask(kKeyCtrl, false, false, false, true));   // Ctrl's own press
    EXPECT_EQ(0, KeyMask(kKeyCtrl, false, true, false, false));       // and its release
    EXPECT_EQ(kCtrl | kAlt, KeyMask(kKeyAlt, false, true, false, true));
    EXPECT_EQ(kShift | kCtrl, KeyMask(kKeyF5, true, true, false, false));
    EXPECT_EQ(kAlt, KeyMask(kKeyShift, true, false, true, false));
}

TEST(KeyTexts, UnboundCombinationAndRefusals) {
    EXPECT_EQ("You Have Not Associated a Web Page URL with the Hot Key Combination <CTRL><F7> To Associate Hot Keys "
              "go to File|Assign Hotkeys, or press <CTRL><H>...",
              UnboundHotKeyText(kModCtrl, 7));
    EXPECT_EQ(0u, UnboundHotKeyText(kModAlt, 12).find(StringTableText(115) + "<ALT><F12> "));
    EXPECT_EQ(0, ButtonTypeOf(kModCtrl));
    EXPECT_EQ(1, ButtonTypeOf(kModAlt));
    EXPECT_EQ(-1, ButtonTypeOf(3));
}

// ---- the handlers against recording panels ----

class RecordingView : public IKeyView {
public:
    std::vector<std::string> log;
    bool band = true, rotating = false, locked = false, editorLoaded = false, helpShown = true;
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> buttons;  // (type, n) -> caption, url
    std::string text;
    std::vector<std::string> list;
    int index = -1;
    std::deque<std::function<void()>> idle;
    std::string status;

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
    bool BarButtonEnabled(int t, int n) override { return !buttons[{t, n}].second.empty(); }
    std::string BarButtonURL(int t, int n) override { return buttons[{t, n}].second; }
    void SetBarButton(int t, int n, const std::string& c, const std::string& u) override { buttons[{t, n}] = {c, u}; }
    void RefreshCoolBar() override { log.push_back("RefreshCoolBar"); }
    bool RotationRunning() override { return rotating; }
    std::string BoxText() override { return text; }
    void SetBoxText(const std::string& t) override { text = t; }
    int BoxListIndex() override { return index; }
    std::string BoxListItem(int i) override { return list.at(static_cast<size_t>(i)); }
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
    bool OpenHelpTopic(const std::string& topic) override {
        log.push_back("help " + topic);
        return helpShown;
    }
    void RunFileCommand(FileCommand c) override {
        log.push_back(c == FileCommand::SaveCurrentURL ? "save url" : "open all saved");
    }
    void FocusFindDialog() override { log.push_back("find dialog"); }
    void SetStatusText(const std::string& t) override { status = t; }
    void Defer(std::function<void()> fn) override { idle.push_back(std::move(fn)); }
    void DoEvents() override {}
};

struct Seen {
    std::string text;
    bool isError;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << (s.isError ? "error: " : "alert: ") << s.text; }

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        reports.clear();
        host = RecordingPanelHost{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back({t, e}); });
        InitPanelRegistry();
        Control(0).calls.clear();
        Control(0).navigations.clear();
    }
    void TearDown() override {
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    FakeControl& Control(std::int16_t panel) {
        return *host.controls.at(Panels.MapArray.at(static_cast<size_t>(panel)));
    }
    std::int16_t Add(const std::string& url) {
        std::int16_t n = -1;
        EXPECT_TRUE(AddWebBrowser(n, Variant(url), Variant(""), false));
        return n;
    }
    void Bind(int type, int n, const std::string& url) { view.buttons[{type, n}] = {"c", url}; }
    int PanelCount() { return PanelUBound() + 1; }

    RecordingPanelHost host;
    RecordingView view;
    KeyHandling keys{view};
    std::vector<Seen> reports;
};

TEST_F(Handlers, HotKeyNavigateRefusesUnboundAndNewPanelCases) {
    Bind(kTypeCtrl, 2, "http://127.0.0.1/two");
    struct Case {
        const char* name;
        bool rotating, autoLoading, newPanel;
        int modifier, n;
        std::vector<Seen> reports;
        int panelsAfter;
        std::vector<std::string> navigations;  // of panel 0
    };
    const std::string r105 = StringTableText(105), r106 = StringTableText(106);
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
        TearDown();
        SetUp();
        view.log.clear();
        view.rotating = c.rotating;
        Panel(0).AutoLoading = c.autoLoading;
        keys.HotKeyNavigate(c.n, 111 + c.n, c.modifier, c.newPanel);
        EXPECT_EQ(c.reports, reports);
        EXPECT_EQ(c.panelsAfter, PanelCount());
        EXPECT_EQ(c.navigations, Control(0).navigations);
        // The bar goes back to its normal layout first, whatever follows.
        ASSERT_FALSE(view.log.empty());
        EXPECT_EQ("LayoutNormal", view.log.front());
        // Only a started navigation keeps the flag until a page finishes.
        const bool started = c.panelsAfter == 2 || !c.navigations.empty();
        EXPECT_EQ(started, HotKeyNavigating());
    }
}


}  // namespace
}  // namespace tabrelle::keys
