/*
 * Answers whether a key or mouse button is down, first from a shared table of overrides and then
 * from wx. Tests and callers write that table directly or through a scoped object that puts the
 * earlier entries back. Keys that have no mapping here read as up.
 */
#include <wx/app.h>
#include <wx/utils.h>

#include <map>

#include "platform/winui/keystate.h"

namespace winui {
namespace {
std::map<int, bool>& Overrides() {
    static std::map<int, bool> m;
    return m;
}

bool Down(int vk) {
    // An override of false counts too: it hides a key that is physically down. It also works
    // without an application object.
    if (auto it = Overrides().find(vk); it != Overrides().end()) return it->second;
    if (!wxTheApp) return false;
    switch (vk) {
        case VK_LBUTTON: return wxGetMouseState().LeftIsDown();
        case VK_RBUTTON: return wxGetMouseState().RightIsDown();
        case VK_MBUTTON: return wxGetMouseState().MiddleIsDown();
        case VK_SHIFT: return wxGetKeyState(WXK_SHIFT);
        case VK_CONTROL: return wxGetKeyState(WXK_CONTROL);
        case VK_MENU: return wxGetKeyState(WXK_ALT);
        default: break;
    }
    // Other keys: wx knows letters, digits and named keys; ask where it can.
    if (vk >= 'A' && vk <= 'Z') return wxGetKeyState(static_cast<wxKeyCode>(vk));
    if (vk >= '0' && vk <= '9') return wxGetKeyState(static_cast<wxKeyCode>(vk));
    // F5 is 0x74, four past VK_F1, and so becomes WXK_F1 + 4.
    if (vk >= VK_F1 && vk <= VK_F12) return wxGetKeyState(static_cast<wxKeyCode>(WXK_F1 + (vk - VK_F1)));
    switch (vk) {
        case VK_RETURN: return wxGetKeyState(WXK_RETURN);
        case VK_ESCAPE: return wxGetKeyState(WXK_ESCAPE);
        case VK_TAB: return wxGetKeyState(WXK_TAB);
        case VK_SPACE: return wxGetKeyState(WXK_SPACE);
        case VK_BACK: return wxGetKeyState(WXK_BACK);
        case VK_DELETE: return wxGetKeyState(WXK_DELETE);
        case VK_LEFT: return wxGetKeyState(WXK_LEFT);
        case VK_RIGHT: return wxGetKeyState(WXK_RIGHT);
        case VK_UP: return wxGetKeyState(WXK_UP);
        case VK_DOWN: return wxGetKeyState(WXK_DOWN);
        default: return false;
    }
}
}  // namespace

// As a signed 16-bit value the down state is negative, so test the bit or compare with zero, not
// with 1.
std::int16_t GetAsyncKeyState(int vk) { return Down(vk) ? static_cast<std::int16_t>(0x8000) : 0; }

void OverrideKeyState(int vk, bool down) { Overrides()[vk] = down; }
void ClearKeyStateOverride() { Overrides().clear(); }

void ScopedKeyState::Set(int vk, bool down) {
    std::optional<bool> before;
    // An empty before records that the key had no override, which differs from an override of
    // false.
    if (auto it = Overrides().find(vk); it != Overrides().end()) before = it->second;
    saved_.emplace_back(vk, before);
    Overrides()[vk] = down;
}

ScopedKeyState::~ScopedKeyState() {
    // Undoing in reverse matters when one key was set twice: its first entry holds the state from
    // before this object and must be applied last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) Overrides()[it->first] = *it->second;
        else Overrides().erase(it->first);
    }
}

}  // namespace winui
