#pragma once
// The subclassing and timer library that the main window, the e-mailer and
// the tips use: window procedures over our windows' events, one message
// attached to a callback interface, and a millisecond timer with an event.
//
// Every window of ours has a window procedure. Its first, default one does
// what the window does anyway: toolkit events run their usual handlers,
// WM_CLOSE closes the window, other messages answer 0. Procedures can be
// replaced (SetWindowProc) and call the one they replaced (CallWindowProc).
// Toolkit events reach the procedure as the messages below; messages from
// other processes (WM_COPYDATA, WM_CLOSE) come in through the window layer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/winui/props.h"

class wxTimer;

namespace ssubtmr {

using winui::WindowId;
using LRESULT = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_USER = 0x0400;

// WM_COPYDATA's lParam points at one of these for the call.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

using WndProcFn = std::function<LRESULT(WindowId, std::uint32_t, WPARAM, LPARAM)>;
using WndProc = std::shared_ptr<const WndProcFn>;

// True when the id is a live window of this process.
bool IsWindow(WindowId window);
// The window's procedure; null when the id is no window of ours.
WndProc GetWindowProc(WindowId window);
// Installs a procedure and returns the one it replaced (null when the id
// is no window of ours, and nothing is installed then).
WndProc SetWindowProc(WindowId window, WndProc proc);
LRESULT CallWindowProc(const WndProc& proc, WindowId window, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
// Runs a message through the window's procedure now.
LRESULT SendMessage(WindowId window, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Numbers kept on a window by the procedures that subclass it.
void SetWindowValue(WindowId window, const std::string& name, std::intptr_t value);
std::intptr_t GetWindowValue(WindowId window, const std::string& name);  // 0 when absent
void RemoveWindowValue(WindowId window, const std::string& name);

// How a callback takes part in its message.
enum class EMsgResponse { emrPostProcess = 0, emrPreProcess = 1, emrConsume = 2 };

// The callback interface of AttachWindowMessage.
class ISubclass {
public:
    virtual ~ISubclass() = default;
    // Asked for each message before it is delivered.
    virtual EMsgResponse MsgResponse(WindowId window, std::uint32_t msg) = 0;
    // The message; a post-processed one comes with the window's answer.
    virtual LRESULT WindowProc(WindowId window, std::uint32_t msg, WPARAM wParam, LPARAM lParam,
                               LRESULT previousResult) = 0;
};

// Sends the window's message msg to the callback until it is detached or
// the window is gone. False when the id is no window of ours.
bool AttachWindowMessage(ISubclass* callback, WindowId window, std::uint32_t msg);
void DetachWindowMessage(ISubclass* callback, WindowId window, std::uint32_t msg);

// A timer with an event: TimerInterval in milliseconds, 0 stops it.
class SubclassTimer {
public:
    SubclassTimer();
    ~SubclassTimer();
    SubclassTimer(const SubclassTimer&) = delete;
    SubclassTimer& operator=(const SubclassTimer&) = delete;

    long TimerInterval() const { return interval_; }
    void SetTimerInterval(long ms);
    // Raised on each tick; it may change the interval or destroy the timer.
    std::function<void()> ThatTime;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    long interval_ = 0;
};

}  // namespace ssubtmr
