/*
 * Turns GDK key events into the Windows-style key messages a host expects. A press goes through
 * VirtualKeyOf for the key number, then ShiftMaskOf for the modifiers; PressOf builds from both
 * the key-down message and, when a character is typed, a character message copied from it. A
 * release yields a single message. The functions keep no state, so a result depends on the
 * arguments alone, and the time and position of a message are left at 0.
 */
#include "platform/webkit/keys.h"

#include <gdk/gdk.h>

namespace webbrowser {

std::uint16_t VirtualKeyOf(std::uint32_t k) {
    // Both cases of a letter give the same number, because Windows key codes name keys and not
    // characters: GDK_KEY_c gives 'A' + 2 = 'C'.
    if (k >= GDK_KEY_a && k <= GDK_KEY_z) return static_cast<std::uint16_t>('A' + (k - GDK_KEY_a));
    if (k >= GDK_KEY_A && k <= GDK_KEY_Z) return static_cast<std::uint16_t>(k);
    if (k >= GDK_KEY_0 && k <= GDK_KEY_9) return static_cast<std::uint16_t>(k);
    // F12 gives 0x70 + 11 = 0x7B.
    if (k >= GDK_KEY_F1 && k <= GDK_KEY_F24) return static_cast<std::uint16_t>(0x70 + (k - GDK_KEY_F1));
    if (k >= GDK_KEY_KP_0 && k <= GDK_KEY_KP_9) return static_cast<std::uint16_t>(0x60 + (k - GDK_KEY_KP_0));
    switch (k) {
        case GDK_KEY_BackSpace: return 0x08;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab: return 0x09;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return 0x0D;
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R: return 0x10;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R: return 0x11;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
        case GDK_KEY_Meta_L:
        case GDK_KEY_Meta_R: return 0x12;
        case GDK_KEY_Pause: return 0x13;
        case GDK_KEY_Caps_Lock: return 0x14;
        case GDK_KEY_Escape: return 0x1B;
        case GDK_KEY_space: return 0x20;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: return 0x21;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: return 0x22;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return 0x23;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return 0x24;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return 0x25;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return 0x26;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return 0x27;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return 0x28;
        case GDK_KEY_Print: return 0x2C;
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert: return 0x2D;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return 0x2E;
        case GDK_KEY_KP_Multiply: return 0x6A;
        case GDK_KEY_KP_Add: return 0x6B;
        case GDK_KEY_KP_Subtract: return 0x6D;
        case GDK_KEY_KP_Decimal: return 0x6E;
        case GDK_KEY_KP_Divide: return 0x6F;
        case GDK_KEY_Num_Lock: return 0x90;
        case GDK_KEY_Scroll_Lock: return 0x91;
        case GDK_KEY_semicolon:
        case GDK_KEY_colon: return 0xBA;
        case GDK_KEY_equal:
        case GDK_KEY_plus: return 0xBB;
        case GDK_KEY_comma:
        case GDK_KEY_less: return 0xBC;
        case GDK_KEY_minus:
        case GDK_KEY_underscore: return 0xBD;
        case GDK_KEY_period:
        case GDK_KEY_greater: return 0xBE;
        case GDK_KEY_slash:
        case GDK_KEY_question: return 0xBF;
        case GDK_KEY_grave:
        case GDK_KEY_asciitilde: return 0xC0;
        case GDK_KEY_bracketleft:
        case GDK_KEY_braceleft: return 0xDB;
        case GDK_KEY_backslash:
        case GDK_KEY_bar: return 0xDC;
        case GDK_KEY_bracketright:
        case GDK_KEY_braceright: return 0xDD;
        case GDK_KEY_apostrophe:
        case GDK_KEY_quotedbl: return 0xDE;
        default: break;
    }
    // Shifted digits on a US layout.
    switch (k) {
        // A '*' typed on the main keys counts as the 8 key; the keypad's own has a separate number
        // above.
        case GDK_KEY_exclam: return '1';
        case GDK_KEY_at: return '2';
        case GDK_KEY_numbersign: return '3';
        case GDK_KEY_dollar: return '4';
        case GDK_KEY_percent: return '5';
        case GDK_KEY_asciicircum: return '6';
        case GDK_KEY_ampersand: return '7';
        case GDK_KEY_asterisk: return '8';
        case GDK_KEY_parenleft: return '9';
        case GDK_KEY_parenright: return '0';
        default: return 0;
    }
}

int ShiftMaskOf(std::uint32_t state, std::uint16_t vk, bool pressed) {
    int mask = 0;
    if (state & GDK_SHIFT_MASK) mask |= kMaskShift;
    if (state & GDK_CONTROL_MASK) mask |= kMaskCtrl;
    if (state & GDK_MOD1_MASK) mask |= kMaskAlt;
    // Zero for a key that is no modifier, which leaves the mask as GDK reported it. Pressing Ctrl
    // with Shift held gives 1 | 2 = 3; releasing it again gives 1.
    int own = vk == 0x10 ? kMaskShift : vk == 0x11 ? kMaskCtrl : vk == 0x12 ? kMaskAlt : 0;
    return pressed ? (mask | own) : (mask & ~own);
}

namespace {

std::uint32_t LParam(std::uint16_t scanCode, bool up) {
    // The low word is a repeat count of 1 and the scan code fills bits 16 to 23; a release also
    // sets bit 30 (the key was down) and bit 31 (it is going up). Scan code 38 pressed gives
    // 0x00260001.
    std::uint32_t l = 1u | (static_cast<std::uint32_t>(scanCode & 0xFF) << 16);
    if (up) l |= 0xC0000000u;
    return l;
}

// Ctrl with Alt is left out because Windows treats that pair as ordinary typing (AltGr), not as a
// system key.
bool AltOnly(int mask) { return (mask & kMaskAlt) && !(mask & kMaskCtrl); }

}  // namespace

PressMessages PressOf(std::uint32_t keyval, std::uint32_t unicode, std::uint32_t state, std::uint16_t scanCode) {
    PressMessages out;
    std::uint16_t vk = VirtualKeyOf(keyval);
    int mask = ShiftMaskOf(state, vk, true);
    // The mask already includes the key itself, so pressing Alt alone gives WM_SYSKEYDOWN too.
    out.down.message = AltOnly(mask) || vk == 0x79 /* F10 */ ? WM_SYSKEYDOWN : WM_KEYDOWN;
    out.down.wParam = vk;
    out.down.lParam = LParam(scanCode, false);
    out.down.shiftMask = mask;
    std::uint32_t ch = unicode;
    if ((mask & kMaskCtrl) && !(mask & kMaskAlt) && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
    // These four keys set their character whatever GDK gave as unicode, so the keypad's Enter
    // types '\r' as well.
    if (vk == 0x0D) ch = '\r';
    if (vk == 0x08) ch = '\b';
    if (vk == 0x09) ch = '\t';
    if (vk == 0x1B) ch = 0x1B;
    // A character above 0xFFFF does not fit one UTF-16 unit, so such a key gives only the
    // key-down.
    if (ch != 0 && ch <= 0xFFFF) {
        out.hasChar = true;
        out.chr = out.down;
        out.chr.message = AltOnly(mask) ? WM_SYSCHAR : WM_CHAR;
        out.chr.wParam = ch;
    }
    return out;
}

KeyMessage ReleaseOf(std::uint32_t keyval, std::uint32_t state, std::uint16_t scanCode) {
    KeyMessage m;
    std::uint16_t vk = VirtualKeyOf(keyval);
    m.shiftMask = ShiftMaskOf(state, vk, false);
    // Alt released on its own, or a key released while Alt is held.
    bool alt = (state & GDK_MOD1_MASK) && !(state & GDK_CONTROL_MASK);
    // Decided from the state before the release and not from shiftMask: when Alt itself goes up,
    // its bit is already out of the mask, yet the message must be WM_SYSKEYUP.
    m.message = alt || vk == 0x79 ? WM_SYSKEYUP : WM_KEYUP;
    m.wParam = vk;
    m.lParam = LParam(scanCode, true);
    return m;
}

}  // namespace webbrowser
