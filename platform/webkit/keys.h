#pragma once
// Key strokes of the view as the host sees them: virtual key numbers, the
// window messages they make and the Shift/Ctrl/Alt mask.
#include <cstdint>

namespace webbrowser {

constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_SYSCHAR = 0x0106;

constexpr int kMaskShift = 1;
constexpr int kMaskCtrl = 2;
constexpr int kMaskAlt = 4;

// One key message: the message, its key or character code, the rest of
// its record, and which of Shift, Ctrl and Alt were down.
struct KeyMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    std::uint32_t time = 0;
    std::int32_t x = 0, y = 0;
    int shiftMask = 0;
};

// The virtual key number of a GDK key value; 0 for keys without one.
std::uint16_t VirtualKeyOf(std::uint32_t keyval);

// The mask of a key event: the modifier state before the event, with the
// key itself counted as down on a press and as up on a release.
int ShiftMaskOf(std::uint32_t gdkState, std::uint16_t vk, bool pressed);

// The messages one press makes: the key-down (WM_SYSKEYDOWN when Alt is held
// without Ctrl) and, when the key types a character, the character message
// (WM_SYSCHAR with Alt). Ctrl with a letter types its control character.
struct PressMessages {
    KeyMessage down;
    bool hasChar = false;
    KeyMessage chr;
};
PressMessages PressOf(std::uint32_t keyval, std::uint32_t unicode, std::uint32_t gdkState, std::uint16_t scanCode);
KeyMessage ReleaseOf(std::uint32_t keyval, std::uint32_t gdkState, std::uint16_t scanCode);

}  // namespace webbrowser
