/*
 * Pure decision code for the recorder and the list window: results depend only on the arguments,
 * and bar texts come in through callbacks. For a key press, KeyPressOf first turns the toolkit's
 * key into a Windows key code and shift bits, and DecideRecorderKey then maps these to an action
 * without carrying it out. MakeListRow and LayOutList do the same for the list, returning texts
 * and positions for the caller to apply.
 */
#include "app/features/hotkeys/hotkey_rules.h"

#include <wx/defs.h>

#include <cmath>

#include "app/features/hotkeys/hotkey_store.h"
#include "platform/winui/twips.h"

namespace tabrelle::hotkeys {

KeyPress KeyPressOf(int k, bool shiftDown, bool ctrlDown, bool altDown) {
    int code = 0;
    switch (k) {
        case WXK_SHIFT: code = kKeyShift; break;
        case WXK_CONTROL: code = kKeyCtrl; break;
        case WXK_ALT: code = kKeyAlt; break;
        case WXK_ESCAPE: code = kKeyEscape; break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: code = 13; break;
        case WXK_TAB: code = 9; break;
        case WXK_BACK: code = 8; break;
        case WXK_SPACE: code = 32; break;
        case WXK_PAGEUP: code = 33; break;
        case WXK_PAGEDOWN: code = 34; break;
        case WXK_END: code = 35; break;
        case WXK_HOME: code = 36; break;
        case WXK_LEFT: code = 37; break;
        case WXK_UP: code = 38; break;
        case WXK_RIGHT: code = 39; break;
        case WXK_DOWN: code = 40; break;
        case WXK_INSERT: code = 45; break;
        case WXK_DELETE: code = 46; break;
        default:
            // Function keys keep their order, so F5 becomes 112 + 4 = 116. F13 to F24 get codes
            // too and are turned down later by the key number check.
            if (k >= WXK_F1 && k <= WXK_F24) code = kKeyCodeF1 + (k - WXK_F1);
            else if (k >= 'a' && k <= 'z') code = k - 'a' + 'A';
            else if (k > 32 && k < 127) code = k;
            // Keys without a code of their own still count as "some other key".
            else if (k != 0) code = 255;
    }
    KeyPress p;
    p.code = code;
    // A modifier's own press sets its bit whatever the toolkit reports: Ctrl alone gives code 17
    // and shift 2. DecideRecorderKey relies on this to recognise a modifier that is still waiting
    // for its function key.
    p.shift = ((shiftDown || code == kKeyShift) ? kShiftBit : 0) | ((ctrlDown || code == kKeyCtrl) ? kCtrlBit : 0) |
              ((altDown || code == kKeyAlt) ? kAltBit : 0);
    return p;
}

// The order of the tests matters. Plain keys come first, so F1 opens the help even after
// recording, and a recorded window then lets all other keys through. Alt is tested before Ctrl, so
// Ctrl+Alt+F3 counts as Alt+F3, and an added Shift is ignored.
KeyDecision DecideRecorderKey(int keyCode, int shift, bool hotKeyRecorded) {
    KeyDecision d;
    if (shift == 0) {
        if (keyCode == kKeyCodeF1) d.action = KeyAction::Help;
        return d;
    }
    if (hotKeyRecorded) return d;
    if (shift & kAltBit) {
        // Alt going down is only the start of a combination; refusing it would bring up a message
        // before the function key could be pressed.
        if (keyCode == kKeyAlt) return d;
        if (keyCode == kKeyF4) {
            d.action = KeyAction::RefuseAltF4;
            return d;
        }
        d.comboText = "<ALT>";
        d.isAlt = true;
    } else if (shift & kCtrlBit) {
        if (keyCode == kKeyCtrl) return d;
        d.comboText = "<CTRL>";
    } else {
        d.action = keyCode == kKeyEscape ? KeyAction::Close : KeyAction::RefuseCombination;
        return d;
    }
    // F5 gives 116 - 111 = 5 and is recorded; Ctrl+A gives 65 - 111 = -46 and is refused. On a
    // refusal n and comboText are filled in as well, so callers must look at action first.
    d.n = keyCode - (kKeyCodeF1 - 1);
    d.action = IsKeyNumber(d.n) ? KeyAction::Record : KeyAction::RefuseCombination;
    return d;
}

bool Consumes(KeyAction action) {
    return action == KeyAction::Help || action == KeyAction::RefuseAltF4 || action == KeyAction::Record ||
           action == KeyAction::RefuseCombination;
}

std::string CombinationText(bool isAlt, int n) {
    return std::string(isAlt ? "<ALT>" : "<CTRL>") + "<F" + std::to_string(n) + ">";
}

// The comparison is exact, so addresses that differ only in letter case or a final slash count as
// different.
std::optional<Combination> FindOnBar(const std::string& text, const std::function<std::string(int, int)>& value) {
    for (int i = kFirstKey; i <= kLastKey; ++i) {
        if (text == value(1, i)) return Combination{true, i};
        if (text == value(0, i)) return Combination{false, i};
    }
    return std::nullopt;
}

// Each key takes two rows, Alt then Ctrl, and only the Alt row carries the bold key name. Row 7
// gives n = 4 on Alt, the system shortcut, so fixed texts are used and the bar is not read; row 8
// is Ctrl+F4 and is read as usual.
ListRow MakeListRow(int i, const std::function<std::string(int, int)>& caption,
                    const std::function<std::string(int, int)>& url) {
    const int n = RowKeyNumber(i);
    const std::string key = "<F" + std::to_string(n) + ">";
    ListRow r;
    if (RowIsAlt(i)) {
        r.fkey = "F" + std::to_string(n);
        r.bold = true;
        r.ctrlAlt = "<Alt>" + key;
        if (IsSystemCombination(true, n)) {
            r.caption = "N/A";
            r.url = "N/A - System Shortcut";
        } else {
            r.caption = caption(1, n);
            r.url = url(1, n);
        }
    } else {
        r.ctrlAlt = "<Ctrl>" + key;
        r.caption = caption(0, n);
        r.url = url(0, n);
    }
    return r;
}

// Works in twips; the metrics arrive in pixels and are scaled first, so a 20 pixel caption at 15
// twips per pixel is 300. Results are not clamped, so the caller must pass a window large enough
// for its controls.
ListLayout LayOutList(const ListLayoutInput& in) {
    const double caption = in.metrics.captionPx * static_cast<double>(in.twipsPerPixelY);
    const double frameW = in.metrics.frameXPx * static_cast<double>(in.twipsPerPixelX);
    const double frameH = in.metrics.frameYPx * static_cast<double>(in.twipsPerPixelY);
    // Rounds halves to the even number: a close height of 390 gives 97.5 and so 98, while 370
    // gives 92.5 and so 92.
    const double gap = static_cast<double>(winui::RoundHalfEven(in.closeHeight / 4));
    const double scroll = in.metrics.vScrollPx * static_cast<double>(in.twipsPerPixelX);
    ListLayout o;
    o.listLeft = 0;
    o.listWidth = in.formWidth - 2 * frameW;
    o.instructionsLeft = o.listLeft;
    // The form height includes caption and frame, so both come off to get a position inside the
    // window.
    o.closeTop = in.formHeight - in.closeHeight - caption - gap - frameH;
    o.closeLeft = in.formWidth - in.closeWidth - gap - frameW;
    o.helpTop = o.closeTop;
    o.helpLeft = o.closeLeft - 2 * gap - in.helpWidth;
    // The address column takes the width that the other three columns, the scroll bar and one
    // frame width leave over.
    o.urlColumn = o.listWidth - in.fkeyColumn - in.ctrlAltColumn - in.captionColumn - scroll - frameW;
    o.listHeight = in.formHeight - (in.listTop + caption + in.closeHeight + in.instructionsHeight);
    return o;
}

}  // namespace tabrelle::hotkeys
