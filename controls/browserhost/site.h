#pragma once
// The control site's decisions, in plain code: which event a key message
// raises and what the engine is told afterwards, what a context menu's
// Cancel means, the records handed to the host as bytes, and child ids.
#include <cstdint>
#include <vector>

#include "platform/com/com.h"
#include "platform/webkit/keys.h"

namespace browserhost {

enum class KeyRoute {
    None,         // no event; the engine handles the key
    KeyDown,      // KeyDown(key, mask); the engine handles the key
    KeyUp,        // KeyUp(key, mask); the engine handles the key
    KeyPress,     // KeyPress(char); the engine handles the key
    Accelerator,  // TranslateAccelerator(...); Cancel decides
};

// A character message, a modifier key itself, or a key without Shift, Ctrl
// or Alt raises a key event; any other key with a modifier is an accelerator.
KeyRoute RouteKey(std::uint32_t message, std::uint32_t keyCode, int shiftMask);

// S_OK: the engine leaves the key alone; S_FALSE: it processes it.
HRESULT KeyAnswer(KeyRoute route, bool cancel);

// Cancel True asks for the engine's own menu (S_FALSE); left False, the host
// has shown its own and the engine shows none (S_OK).
HRESULT ContextMenuAnswer(bool cancel);

// Records as the host decodes them: a POINT (8 bytes), a MSG (28 bytes),
// little-endian.
std::vector<std::uint8_t> PointBytes(std::int32_t x, std::int32_t y);
std::vector<std::uint8_t> MsgBytes(std::uint32_t hwnd, const webbrowser::KeyMessage& m);

// Ids of browser children, one per child made in the process. The events of
// a control reach it through its own browser object, so no id is outside
// any range.
class ChildIds {
public:
    static constexpr std::uint32_t kFirst = 0xE900;
    std::uint32_t Peek() const { return next_; }
    void Advance() { ++next_; }

private:
    std::uint32_t next_ = kFirst;
};

}  // namespace browserhost
