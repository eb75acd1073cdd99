/*
 * Turns one key event into a decision value and touches no window, panel or timer. The functions
 * for the menu, form, browser control, accelerator hook and URL box read the key code, most of
 * them with the modifier mask, and return what to do. Nothing is remembered between calls, so a
 * rule that spans a press and its release is split over what the two halves return. RouteKey
 * chains them: a page key takes one of two paths, another key passes menu, form and box in that
 * order until something consumes it.
 */
#include "app/mainwindow/keys_rules.h"

#include "app/foundation/stringtable.h"

namespace tabrelle::keys {

namespace {

bool Held(int shift, int bit) { return (shift & bit) != 0; }
bool IsFunctionKey(int key) { return key >= kKeyF1 && key <= kKeyF12; }
// Function key codes are consecutive from 112, so F7, 118, gives 118 - 111 = 7. Outside F1 to F12
// the result means nothing; callers check the key first.
int FunctionKeyNumber(int key) { return key - (kKeyF1 - 1); }
bool IsModifierKey(int key) { return key == kKeyShift || key == kKeyCtrl || key == kKeyAlt; }

// Shift is no modifier of its own here: it turns the same hot key into a new-panel request.
KeyDecision HotKey(int key, int modifier, int shift) {
    KeyDecision d;
    d.action = KeyAction::HotKey;
    d.hotKey = FunctionKeyNumber(key);
    d.modifier = modifier;
    d.newPanel = Held(shift, kShift);
    d.consume = true;
    return d;
}

KeyDecision Act(KeyAction a, bool consume = false) {
    KeyDecision d;
    d.action = a;
    d.consume = consume;
    return d;
}

}  // namespace

// The two numberings run opposite ways: kModAlt 1 gives type 1, but kModCtrl 2 gives type 0, so a
// modifier can't be used as a type directly.
int ButtonTypeOf(int modifier) {
    if (modifier == kModAlt) return kTypeAlt;
    if (modifier == kModCtrl) return kTypeCtrl;
    return -1;
}

std::string UnboundHotKeyText(int modifier, int n) {
    return StringTableText(115) + (modifier == kModAlt ? "<ALT><F" : "<CTRL><F") + std::to_string(n) + "> " +
           StringTableText(116);
}

const char* ActionName(KeyAction a) {
    switch (a) {
        case KeyAction::None: return "None";
        case KeyAction::HotKey: return "HotKey";
        case KeyAction::NewPanelFromPanel0: return "NewPanelFromPanel0";
        case KeyAction::NewPanelFromActive: return "NewPanelFromActive";
        case KeyAction::FindInPage: return "FindInPage";
        case KeyAction::ArmFind: return "ArmFind";
        case KeyAction::RefocusActiveElement: return "RefocusActiveElement";
        case KeyAction::FocusURLBox: return "FocusURLBox";
        case KeyAction::Reload: return "Reload";
        case KeyAction::RelayFocusURLBox: return "RelayFocusURLBox";
        case KeyAction::GridThenURLBox: return "GridThenURLBox";
        case KeyAction::SaveCurrentURL: return "SaveCurrentURL";
        case KeyAction::OpenAllSavedURLs: return "OpenAllSavedURLs";
        case KeyAction::AssignHotKey: return "AssignHotKey";
        case KeyAction::MarkImages: return "MarkImages";
        case KeyAction::Help: return "Help";
        case KeyAction::ArmEnter: return "ArmEnter";
        case KeyAction::SwallowKey: return "SwallowKey";
        case KeyAction::RefocusURLBox: return "RefocusURLBox";
        case KeyAction::SkipListClick: return "SkipListClick";
        case KeyAction::EnterNavigate: return "EnterNavigate";
        case KeyAction::RestoreAddress: return "RestoreAddress";
        case KeyAction::ClearShiftOpen: return "ClearShiftOpen";
    }
    return "?";
}

KeyDecision FormKeyDown(int key, int shift, bool bandVisible) {
    // Tested before the mask, as Ctrl's own press already carries kCtrl and would end in the
    // branch below without switching the bar.
    if (key == kKeyAlt || key == kKeyCtrl) {
        KeyDecision d;
        if (bandVisible) d.bar = key == kKeyAlt ? BarLayout::AltOnly : BarLayout::CtrlOnly;
        return d;
    }
    // Shift is not looked at, so Ctrl+Shift+N, mask 3, acts as Ctrl+N. With Alt held too, the key
    // goes on to the Alt test.
    if (Held(shift, kCtrl) && !Held(shift, kAlt)) {
        switch (key) {
            case kKeyN: return Act(KeyAction::NewPanelFromPanel0, true);
            case kKeyF: return Act(KeyAction::FindInPage);
            case kKeyV: return Act(KeyAction::RefocusActiveElement);
            default: return {};
        }
    }
    if (shift == 0) {
        switch (key) {
            case kKeyF4: return Act(KeyAction::FocusURLBox);
            case kKeyF5: return Act(KeyAction::Reload);
            case kKeyF6: return Act(KeyAction::RelayFocusURLBox);
            default: return {};  // F3 and the rest: nothing
        }
    }
    // FormKeyUp leaves F6 out of its Alt hot keys, so one press gives one hot key.
    if (Held(shift, kAlt) && key == kKeyF6) return HotKey(key, kModAlt, shift);
    return {};
}

KeyDecision FormKeyUp(int key, int shift, bool bandVisible) {
    if (key == kKeyShift) return Act(KeyAction::ClearShiftOpen);
    if (key == kKeyAlt || key == kKeyCtrl) {
        KeyDecision d;
        if (bandVisible) d.bar = BarLayout::Normal;
        // Set whether or not the band shows, unlike the bar change.
        d.editorFocus = key == kKeyCtrl;
        return d;
    }
    if (Held(shift, kCtrl) && !Held(shift, kAlt)) {
        if (IsFunctionKey(key)) return HotKey(key, kModCtrl, shift);
        if (key == kKeyS) return Act(KeyAction::SaveCurrentURL, true);
        if (key == kKeyO) return Act(KeyAction::OpenAllSavedURLs);
        return {};
    }
    if (Held(shift, kAlt)) {
        if (key == kKeyD) return Act(KeyAction::GridThenURLBox);
        // Alt+F4 is left to Windows, which closes the window with it; F6 was handled on its
        // key-down.
        if (IsFunctionKey(key) && key != kKeyF4 && key != kKeyF6) return HotKey(key, kModAlt, shift);
        return {};
    }
    if (shift == 0 && key == kKeyF1) return Act(KeyAction::Help);
    return {};
}

KeyDecision MenuShortcut(int key, int shift, bool down) {
    // Shift is masked out: Ctrl+Shift is 3 & 6 = 2 and passes, Ctrl+Alt is 6 & 6 = 6 and doesn't.
    if (!down || (shift & (kCtrl | kAlt)) != kCtrl) return {};
    if (key == kKeyH) return Act(KeyAction::AssignHotKey, true);
    if (key == kKeyI) return Act(KeyAction::MarkImages, true);
    return {};
}

KeyDecision BrowserKeyDown(int key, int, bool bandVisible) {
    KeyDecision d;
    if (bandVisible && key == kKeyAlt) d.bar = BarLayout::AltOnly;
    if (bandVisible && key == kKeyCtrl) d.bar = BarLayout::CtrlOnly;
    return d;
}

KeyDecision BrowserKeyUp(int key, int shift, bool bandVisible) {
    if (shift == 0 && key == kKeyF1) return Act(KeyAction::Help);
    if (shift == 0 && key == kKeyF6) return Act(KeyAction::RelayFocusURLBox);
    if (key == kKeyCtrl || key == kKeyAlt) {
        KeyDecision d;
        if (bandVisible) d.bar = BarLayout::Normal;
        d.editorFocus = key == kKeyCtrl;
        return d;
    }
    if (Held(shift, kAlt) && key == kKeyD) return Act(KeyAction::GridThenURLBox);
    return {};
}

bool IsKeyUpMessage(std::uint32_t m) { return m == kWmKeyUp || m == kWmSysKeyUp; }
bool IsKeyDownMessage(std::uint32_t m) { return m == kWmKeyDown || m == kWmSysKeyDown; }

KeyDecision Accelerator(int key, std::uint32_t message, int shift) {
    // Character messages carry character codes that overlap the key codes: 'p' is 112, the same as
    // kKeyF1.
    if (!IsKeyDownMessage(message) && !IsKeyUpMessage(message)) return {};
    KeyDecision d;
    // Alt comes first, so Ctrl+Alt+F7 is an Alt hot key.
    if (Held(shift, kAlt)) {
        if (key == kKeyD) d = Act(KeyAction::GridThenURLBox, true);
        else if (IsFunctionKey(key) && key != kKeyF4) d = HotKey(key, kModAlt, shift);
    } else if (Held(shift, kCtrl)) {
        if (key == kKeyH) d = Act(KeyAction::AssignHotKey);
        else if (IsFunctionKey(key)) d = HotKey(key, kModCtrl, shift);
        else if (key == kKeyN) d = Act(KeyAction::NewPanelFromActive, true);
        else if (key == kKeyO) d = Act(KeyAction::OpenAllSavedURLs, true);
        // The File menu's Ctrl+S, as in the rest of the window.
        else if (key == kKeyS) d = Act(KeyAction::SaveCurrentURL, true);
        else if (key == kKeyV) d = Act(KeyAction::RefocusActiveElement);
        else if (key == kKeyF) d = Act(KeyAction::ArmFind);
        else if (key == kKeyI) d = Act(KeyAction::MarkImages, true);
    }
    const bool ctrlN = d.action == KeyAction::NewPanelFromActive;
    if (IsKeyUpMessage(message)) {
        // The key-up of a consumed key is consumed too; only Ctrl+N acts on it.
        KeyDecision up;
        // hotKey and modifier are not copied; Ctrl+O's key-up comes out as no action but consumed.
        up.consume = d.consume;
        if (ctrlN) up.action = KeyAction::NewPanelFromActive;
        return up;
    }
    if (ctrlN) d.action = KeyAction::None;  // consumed, acted on at its key-up
    return d;
}

// The modifier keys are left out because Ctrl's own press has mask 2 and must still reach
// BrowserKeyDown to switch the bar.
bool PageKeyIsAccelerator(int key, int shift) { return !IsModifierKey(key) && (shift & (kShift | kCtrl | kAlt)) != 0; }

KeyDecision URLBoxKey(int key, bool down) {
    if (down) {
        switch (key) {
            case kKeyEnter: return Act(KeyAction::ArmEnter);
            case kKeyLF: return Act(KeyAction::SwallowKey, true);
            case kKeyV: return Act(KeyAction::RefocusURLBox);
            case kKeyUp:
            case kKeyDown:
            case kKeyPageUp:
            case kKeyPageDown: return Act(KeyAction::SkipListClick);
            default: return {};
        }
    }
    switch (key) {
        case kKeyEnter: return Act(KeyAction::EnterNavigate, true);
        case kKeyEsc: return Act(KeyAction::RestoreAddress);
        case kKeyShift: return Act(KeyAction::ClearShiftOpen);
        default: return {};
    }
}

namespace {

// None and Keep leave r alone, so a later handler with nothing to say can't undo an earlier one's
// bar or consumption.
void Add(RoutedKey& r, const KeyDecision& d) {
    if (d.action != KeyAction::None) r.actions.push_back(d.action);
    if (d.bar != BarLayout::Keep) r.bar = d.bar;
    r.consumed = r.consumed || d.consume;
}

}  // namespace

RoutedKey RouteKey(KeyFocus focus, int key, int shift, bool down, bool bandVisible) {
    RoutedKey r;
    if (focus == KeyFocus::Page) {
        if (PageKeyIsAccelerator(key, shift)) {
            // Windows sends the SYS messages for Alt without Ctrl; Ctrl+Alt arrives as the plain
            // ones.
            const bool sys = Held(shift, kAlt) && !Held(shift, kCtrl);
            const std::uint32_t m = down ? (sys ? kWmSysKeyDown : kWmKeyDown) : (sys ? kWmSysKeyUp : kWmKeyUp);
            Add(r, Accelerator(key, m, shift));
        } else {
            Add(r, down ? BrowserKeyDown(key, shift, bandVisible) : BrowserKeyUp(key, shift, bandVisible));
        }
        return r;
    }
    Add(r, MenuShortcut(key, shift, down));
    if (r.consumed) return r;
    Add(r, down ? FormKeyDown(key, shift, bandVisible) : FormKeyUp(key, shift, bandVisible));
    // Ctrl+V reaches both, in this order: RefocusActiveElement from the form, then RefocusURLBox
    // from the box.
    if (focus == KeyFocus::URLBox && !r.consumed) Add(r, URLBoxKey(key, down));
    return r;
}

}  // namespace tabrelle::keys
