/*
 * Decides, without touching a window or the engine, which route a key message takes and what the
 * engine is answered, and packs points and key messages into bytes. No function keeps state: the
 * caller carries RouteKey's result to KeyAnswer together with the host's Cancel.
 */
#include "controls/browserhost/site.h"

namespace browserhost {

using namespace webbrowser;

KeyRoute RouteKey(std::uint32_t message, std::uint32_t keyCode, int shiftMask) {
    // These are Shift, Ctrl and Alt. Ctrl pressed alone already arrives with the Ctrl bit set, so
    // without this test it would count as an accelerator.
    bool modifierKey = keyCode == 0x10 || keyCode == 0x11 || keyCode == 0x12;
    bool anyModifier = (shiftMask & (kMaskShift | kMaskCtrl | kMaskAlt)) != 0;
    if (message == WM_CHAR || modifierKey || !anyModifier) {
        switch (message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: return KeyRoute::KeyDown;
            case WM_KEYUP:
            case WM_SYSKEYUP: return KeyRoute::KeyUp;
            case WM_CHAR: return KeyRoute::KeyPress;
            default: return KeyRoute::None;
        }
    }
    return KeyRoute::Accelerator;
}

HRESULT KeyAnswer(KeyRoute route, bool cancel) {
    return route == KeyRoute::Accelerator && cancel ? S_OK : S_FALSE;
}

HRESULT ContextMenuAnswer(bool cancel) { return cancel ? S_FALSE : S_OK; }

namespace {
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifting puts the lowest byte first whatever the machine's own order: 0x0102 becomes 2, 1,
    // 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> PointBytes(std::int32_t x, std::int32_t y) {
    std::vector<std::uint8_t> out;
    Put32(out, static_cast<std::uint32_t>(x));
    Put32(out, static_cast<std::uint32_t>(y));
    return out;
}

std::vector<std::uint8_t> MsgBytes(std::uint32_t hwnd, const KeyMessage& m) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : {hwnd, m.message, m.wParam, m.lParam, m.time}) Put32(out, v);
    Put32(out, static_cast<std::uint32_t>(m.x));
    Put32(out, static_cast<std::uint32_t>(m.y));
    return out;
}

}  // namespace browserhost
