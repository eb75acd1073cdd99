#pragma once
// Key and mouse-button state at the moment of asking, with the virtual key
// numbers the program uses.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace winui {

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;  // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;

// The high bit (0x8000) set when the key or button is down now.
std::int16_t GetAsyncKeyState(int vk);

// Lets tests and the engine layer say what is down (a navigation action
// carries its own modifiers and button); cleared with ClearKeyStateOverride.
void OverrideKeyState(int vk, bool down);
void ClearKeyStateOverride();

// Overrides keys for its own lifetime; each key it set reads afterwards as it
// did before (live, or another override).
class ScopedKeyState {
public:
    ScopedKeyState() = default;
    ~ScopedKeyState();
    ScopedKeyState(const ScopedKeyState&) = delete;
    ScopedKeyState& operator=(const ScopedKeyState&) = delete;
    void Set(int vk, bool down);

private:
    std::vector<std::pair<int, std::optional<bool>>> saved_;
};

}  // namespace winui
