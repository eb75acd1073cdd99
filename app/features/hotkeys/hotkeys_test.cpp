// The hot-key decisions without a window: the recorder's key rules, the
// toolkit's keys as the windows see them, the store, the bar search, the
// list rows and the list layout.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>

#include "app/features/hotkeys/hotkey_host.h"
#include "app/features/hotkeys/hotkey_rules.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "shared/modRegFunctions.h"
#include "shared/reghelpers_error.h"

using namespace tabrelle;
using namespace tabrelle::hotkeys;

namespace {

// The codes of the function keys follow one another, so F12 + 1 in the table is F13, the first one
// past the range that can be bound.
constexpr int F1 = 112, F4 = 115, F5 = 116, F6 = 117, F12 = 123;
// Shift states are sums of these bits, so C | A means that Ctrl and Alt are both held.
constexpr int S = kShiftBit, C = kCtrlBit, A = kAltBit;

// One key press and the decision expected for it. The last two members matter only when the action
// is Record; in the other rows they are not compared.
struct RuleCase {
    const char* what;
    int code, shift;
    bool recorded;
    KeyAction action;
    bool isAlt;
    int n;
};

// The rows show which rule goes first. Plain F1 opens help even after a recording, while
// everything else is then passed on. Alt+F4 is refused before it could be recorded, also with Ctrl
// held. When both modifiers are down Alt wins, and Shift next to either is ignored: code 116 with
// Ctrl and Alt gives Alt and 116 - 111 = 5.
TEST(RecorderKeys, RulesInOrder) {
    const RuleCase cases[] = {
        {"plain F1 opens help", F1, 0, false, KeyAction::Help, false, 0},
        {"plain F1 after recording still opens help", F1, 0, true, KeyAction::Help, false, 0},
        {"plain letter", 'A', 0, false, KeyAction::PassOn, false, 0},
        {"plain F5", F5, 0, false, KeyAction::PassOn, false, 0},
        {"plain Esc goes to the cancel button", kKeyEscape, 0, false, KeyAction::PassOn, false, 0},
        {"Ctrl alone", kKeyCtrl, C, false, KeyAction::PassOn, false, 0},
        {"Alt alone", kKeyAlt, A, false, KeyAction::PassOn, false, 0},
        {"Alt+F4", F4, A, false, KeyAction::RefuseAltF4, true, 0},
        {"Ctrl+Alt+F4 is still Alt+F4", F4, A | C, false, KeyAction::RefuseAltF4, true, 0},
        {"Ctrl+F4", F4, C, false, KeyAction::Record, false, 4},
        {"Alt+F6", F6, A, false, KeyAction::Record, true, 6},
        {"Ctrl+F1", F1, C, false, KeyAction::Record, false, 1},
        {"Alt+F12", F12, A, false, KeyAction::Record, true, 12},
        {"Ctrl+Alt+F5 as Alt+F5", F5, C | A, false, KeyAction::Record, true, 5},
        {"Shift+Ctrl+F5 as Ctrl+F5", F5, S | C, false, KeyAction::Record, false, 5},
        {"Shift alone", kKeyShift, S, false, KeyAction::RefuseCombination, false, 0},
        {"Shift+letter", 'Q', S, false, KeyAction::RefuseCombination, false, 0},
        {"Ctrl+A", 'A', C, false, KeyAction::RefuseCombination, false, 0},
        {"Ctrl pressed under Alt", kKeyCtrl, C | A, false, KeyAction::RefuseCombination, true, 0},
        {"Ctrl+F13 is no hot key", F12 + 1, C, false, KeyAction::RefuseCombination, false, 0},
        {"Shift+Esc closes", kKeyEscape, S, false, KeyAction::Close, false, 0},
        {"after a recording: Ctrl+F5", F5, C, true, KeyAction::PassOn, false, 0},
        {"after a recording: Alt+F4", F4, A, true, KeyAction::PassOn, false, 0},
        {"after a recording: Shift+letter types", 'Q', S, true, KeyAction::PassOn, false, 0},
        {"after a recording: Shift+Esc", kKeyEscape, S, true, KeyAction::PassOn, false, 0},
    };
    for (const auto& c : cases) {
        const KeyDecision d = DecideRecorderKey(c.code, c.shift, c.recorded);
        EXPECT_EQ(c.action, d.action) << c.what;
        // Combination, number and text are defined by the recording alone. The text is the
        // modifier without the key, in capitals.
        if (c.action == KeyAction::Record) {
            EXPECT_EQ(c.isAlt, d.isAlt) << c.what;
            EXPECT_EQ(c.n, d.n) << c.what;
            EXPECT_EQ(c.isAlt ? "<ALT>" : "<CTRL>", d.comboText) << c.what;
        }
    }
    // The key stops at the window exactly when something was done with it.
    EXPECT_FALSE(Consumes(KeyAction::PassOn));
    // Shift+Esc closes the window but is not held back from the control, so Close stands with
    // PassOn here.
    EXPECT_FALSE(Consumes(KeyAction::Close));
    for (auto a : {KeyAction::Help, KeyAction::RefuseAltF4, KeyAction::Record, KeyAction::RefuseCombination})
        EXPECT_TRUE(Consumes(a));
}

// Each case gives a wx key with its three modifier flags, then the code and the bits that the
// recorder's rules are to receive. Small letters come out as capitals, so 'a' with Ctrl is 'A',
// and the F keys land on 112 to 123. The media key's 255 lies outside that range and cannot be
// taken for a function key.
TEST(RecorderKeys, ToolkitKeysWithTheModifierBeingPressed) {
    struct {
        int wx;
        bool shift, ctrl, alt;
        int code, state;
    } cases[] = {
        // A modifier's own press counts it as held, as the toolkit's state
        // before the press does not.
        {WXK_SHIFT, false, false, false, kKeyShift, S},
        {WXK_CONTROL, false, false, false, kKeyCtrl, C},
        {WXK_ALT, false, false, false, kKeyAlt, A},
        {WXK_CONTROL, false, false, true, kKeyCtrl, C | A},
        {WXK_F1, false, false, false, F1, 0},
        {WXK_F5, false, true, false, F5, C},
        {WXK_F12, true, false, true, F12, S | A},
        {'a', false, true, false, 'A', C},
        {'7', false, false, false, '7', 0},
        {WXK_ESCAPE, true, false, false, kKeyEscape, S},
        {WXK_HOME, false, true, false, 36, C},
        {WXK_MEDIA_PLAY_PAUSE, false, true, false, 255, C},
    };
    for (const auto& c : cases) {
        // The result has the form that DecideRecorderKey takes. Counting a modifier's own press as
        // held is what lets the rule for Ctrl alone or Alt alone see the bit it looks for.
        const KeyPress p = KeyPressOf(c.wx, c.shift, c.ctrl, c.alt);
        EXPECT_EQ(c.code, p.code) << c.wx;
        EXPECT_EQ(c.state, p.shift) << c.wx;
    }
}

TEST(HotKeyStore, ValuesUnderEachKindAndWhatTheBarShows) {
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
    // The paths are spelled out on purpose. If StoreKey built them differently, keys that users
    // have already saved would no longer be found.
    EXPECT_EQ("Software\\Corvalen\\Tabrelle\\URLHotKeys\\CTRL", StoreKey(false));
    EXPECT_EQ("Software\\Corvalen\\Tabrelle\\URLHotKeys\\ALT", StoreKey(true));
    EXPECT_EQ("", ReadHotKeyURL(true, 3));  // nothing stored yet

    ASSERT_TRUE(WriteHotKeyURL(false, 5, "http://www.example.org/a?b"));
    // The same number under the other kind, and only a caption, so a read that mixed up the two
    // kinds would find something where nothing is expected.
    ASSERT_TRUE(WriteHotKeyCaption(true, 5, "Alt caption"));
    EXPECT_EQ("http://www.example.org/a?b",
              GetRegStr(StoreKey(false), "F5", HKEY_CURRENT_USER, true, "missing"));
    EXPECT_EQ("Alt caption", GetRegStr(StoreKey(true), "F5Caption", HKEY_CURRENT_USER, true, "missing"));
    EXPECT_EQ("", ReadHotKeyURL(true, 5));  // the kinds do not mix
    EXPECT_EQ("", ReadHotKeyCaption(false, 5));

    // A caption outlives its address; the bar shows nothing for the key.
    EXPECT_EQ("", ReadBarEntry(true, 5).text);
    EXPECT_EQ("", ReadBarEntry(true, 5).url);
    BarEntry e = ReadBarEntry(false, 5);
    EXPECT_EQ("www.example.org", e.text);
    EXPECT_EQ("http://www.example.org/a?b", e.url);

    // Address, stored caption and the text the button is to show. The caption goes first, then the
    // host, then the address as it stands. An empty address gives no text even with a caption
    // stored, and an address that reads "Error" is treated like an empty one.
    struct {
        const char* url;
        const char* caption;
        const char* text;
    } cases[] = {
        {"http://host.example/x", "Mine", "Mine"},
        {"http://host.example/x", "", "host.example"},
        {"not a url", "", "not a url"},
        {"file:///tmp/page.htm", "", "file:///tmp/page.htm"},  // no host: the address
        {"", "Orphan", ""},
        {"Error", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, BarEntryFor(c.url, c.caption).text) << c.url << "|" << c.caption;
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
}

TEST(HotKeyStore, AWriteTheStoreRefusesIsReportedAsFailed) {
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
    // A value of another type is left alone and the write fails.
    HKEY key = nullptr;
    // The store's own functions write strings, so the number has to be put there through the
    // registry interface itself.
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, StoreKey(false).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr));
    const DWORD number = 7;
    ASSERT_EQ(0, RegSetValueExA(key, "F2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number));
    RegCloseKey(key);
    EXPECT_FALSE(WriteHotKeyURL(false, 2, "http://a/"));
    // Reading the number as an address gives an empty text, so to the reader the key looks
    // unbound.
    EXPECT_EQ("", ReadHotKeyURL(false, 2));
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
}

TEST(HotKeyStore, FillsTheBarAltThenCtrlForEachKeyAndCountsTheBound) {
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
    ASSERT_TRUE(WriteHotKeyURL(false, 1, "http://one.example/"));
    ASSERT_TRUE(WriteHotKeyURL(true, 12, "http://twelve.example/"));
    ASSERT_TRUE(WriteHotKeyCaption(true, 12, "Twelve"));
    // A caption on its own, so the count must stay at 2 and the button must stay blank.
    ASSERT_TRUE(WriteHotKeyCaption(false, 2, "Orphan caption"));
    std::vector<std::string> calls;
    const auto count = FillBarFromStore([&](int type, int n, const std::string& text, const std::string& url) {
        // Each call becomes one line with type, number, text and address, parted by blanks. A
        // button with nothing on it therefore ends in two blanks, as in "1 1  ".
        calls.push_back(std::to_string(type) + " " + std::to_string(n) + " " + text + " " + url);
    });
    EXPECT_EQ(2, count);
    // All 24 buttons are set, also the empty ones, so a reload clears what was there before.
    // Alt+Fn is call 2(n-1) and Ctrl+Fn is call 2n-1, counted from 0: Ctrl+F2 is call 3 and
    // Alt+F12 is call 22.
    ASSERT_EQ(24u, calls.size());
    EXPECT_EQ("1 1  ", calls[0]);
    EXPECT_EQ("0 1 one.example http://one.example/", calls[1]);
    EXPECT_EQ("0 2  ", calls[3]);  // a caption without an address shows nothing
    EXPECT_EQ("1 12 Twelve http://twelve.example/", calls[22]);
    EXPECT_EQ("0 12  ", calls[23]);
    DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
}

TEST(BarSearch, AltBeforeCtrlAndF1First) {
    // Keyed by type and number, with 1 for Alt. The texts x and y each stand on two buttons, so
    // the search order decides which of them is found.
    std::map<std::pair<int, int>, std::string> bar{
        {{0, 2}, "x"}, {{1, 3}, "x"}, {{0, 1}, "y"}, {{1, 1}, "y"}, {{0, 9}, "z"}};
    auto value = [&](int type, int n) {
        auto it = bar.find({type, n});
        // A button that is not in the map reads as empty, like an unbound one on the real bar.
        return it == bar.end() ? std::string() : it->second;
    };
    auto found = FindOnBar("x", value);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->isAlt);
    EXPECT_EQ(2, found->n);  // Ctrl+F2 comes before Alt+F3
    found = FindOnBar("y", value);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isAlt);  // Alt+F1 before Ctrl+F1
    EXPECT_EQ(1, found->n);
    EXPECT_FALSE(FindOnBar("w", value));
    EXPECT_FALSE(FindOnBar("X", value));  // exact, case-sensitive
    EXPECT_EQ("<ALT><F3>", CombinationText(true, 3));
    EXPECT_EQ("<CTRL><F12>", CombinationText(false, 12));
}

TEST(ListRows, TwentyFourRowsAltAboveCtrl) {
    // The made-up texts carry the type and number they were asked for, so a row that looks up the
    // wrong button gives itself away: row 9 must show c1.5.
    auto caption = [](int type, int n) { return "c" + std::to_string(type) + "." + std::to_string(n); };
    auto url = [](int type, int n) { return "u" + std::to_string(type) + "." + std::to_string(n); };
    // The rows picked are both ends, a plain pair member and the pair of F4. Row 7 must not show
    // c1.4 and u1.4, as the fixed texts take their place, while Ctrl+F4 in row 8 is an ordinary
    // key.
    struct {
        int row;
        const char *fkey, *ctrlAlt, *caption, *url;
        bool bold;
    } cases[] = {
        {1, "F1", "<Alt><F1>", "c1.1", "u1.1", true},
        {2, "", "<Ctrl><F1>", "c0.1", "u0.1", false},
        {7, "F4", "<Alt><F4>", "N/A", "N/A - System Shortcut", true},
        {8, "", "<Ctrl><F4>", "c0.4", "u0.4", false},
        {9, "F5", "<Alt><F5>", "c1.5", "u1.5", true},
        {23, "F12", "<Alt><F12>", "c1.12", "u1.12", true},
        {24, "", "<Ctrl><F12>", "c0.12", "u0.12", false},
    };
    for (const auto& c : cases) {
        const ListRow r = MakeListRow(c.row, caption, url);
        EXPECT_EQ(c.fkey, r.fkey) << c.row;
        EXPECT_EQ(c.ctrlAlt, r.ctrlAlt) << c.row;
        EXPECT_EQ(c.caption, r.caption) << c.row;
        EXPECT_EQ(c.url, r.url) << c.row;
        EXPECT_EQ(c.bold, r.bold) << c.row;
    }
}

// Sizes are in twips and the metrics in pixels, at 15 twips each: 18 becomes 270, 4 becomes 60 and
// 16 becomes 240. The window test uses the same metrics, so both check one set of sums.
TEST(ListLayout, ButtonsInTheCornerAndTheURLColumnTakesTheRest) {
    ListLayoutInput in;
    in.formWidth = 9000;
    in.formHeight = 6000;
    in.closeWidth = 1200;
    in.closeHeight = 390;  // gap 97.5 rounds to 98 (half to even is 98 too)
    in.helpWidth = 1100;
    in.listTop = 300;
    in.instructionsHeight = 195;
    in.fkeyColumn = 720;
    in.ctrlAltColumn = 1200;
    in.captionColumn = 2250;
    in.metrics = {18, 4, 4, 16};
    const ListLayout o = LayOutList(in);
    EXPECT_EQ(0, o.listLeft);
    EXPECT_EQ(9000 - 2 * 60, o.listWidth);
    EXPECT_EQ(0, o.instructionsLeft);
    // Worked out from the bottom edge: 6000 - 390 - 270 - 98 - 60 = 5182. From the right edge, the
    // left side of Close is 9000 - 1200 - 98 - 60 = 7642.
    EXPECT_EQ(6000 - 390 - 270 - 98 - 60, o.closeTop);
    EXPECT_EQ(9000 - 1200 - 98 - 60, o.closeLeft);
    EXPECT_EQ(o.closeTop, o.helpTop);
    // Help keeps two gaps from Close: 7642 - 196 - 1100 = 6346.
    EXPECT_EQ(o.closeLeft - 2 * 98 - 1100, o.helpLeft);
    // Starts from the width of the list, 8880, and not from that of the form. With the three other
    // columns, 240 and 60 taken off, 4410 is left.
    EXPECT_EQ(8880 - 720 - 1200 - 2250 - 240 - 60, o.urlColumn);
    EXPECT_EQ(6000 - (300 + 270 + 390 + 195), o.listHeight);

    // Half a twip of gap goes to the even neighbour: 94 for 375 / 4.
    in.closeHeight = 374;
    EXPECT_EQ(9000 - 1200 - 94 - 60, LayOutList(in).closeLeft);
    in.closeHeight = 378;  // 94.5 -> 94
    EXPECT_EQ(9000 - 1200 - 94 - 60, LayOutList(in).closeLeft);
    in.closeHeight = 382;  // 95.5 -> 96
    EXPECT_EQ(9000 - 1200 - 96 - 60, LayOutList(in).closeLeft);
}

// Without the main window there is no bar: the windows are told so, instead
// of working on an empty one.
TEST(HotKeyHostSeam, WithoutTheMainWindowAskingForTheBarIsAnError) {
    SetHotKeyHost(nullptr);
    try {
        HotKeyHost();
        // Reached only when the call returns without throwing, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        // The same number that BarMainWindow throws when its address lookup is made to fail, so
        // the window tests go through this case with a main window in place.
        EXPECT_EQ(91, e.Number());
    }
}

}  // namespace
