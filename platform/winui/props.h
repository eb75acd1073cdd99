#pragma once
// Window properties and the messages one process of the user sends to
// another's window.
//
// A window that carries a property is listed in $XDG_RUNTIME_DIR/tabrelle/
// (mode 0700) as a Unix socket, so another process of the same user can
// find it by property and send it WM_COPYDATA or WM_CLOSE. Messages arrive
// on the receiver's main loop as window messages; anything from another
// user is dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace winui {

constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_COPYDATA = 0x004A;

// A window message as the receiver sees it.
struct WindowMessage {
    std::uint32_t msg = 0;             // WM_COPYDATA or WM_CLOSE
    std::uint32_t dwData = 0;          // WM_COPYDATA's number
    std::vector<std::uint8_t> data;    // WM_COPYDATA's bytes
    int senderPid = 0;
};
// Returns the message's result (WM_COPYDATA's answer to the sender).
using MessageHandler = std::function<long(const WindowMessage&)>;

// Another process's window, as found by FindWindowWithProp.
struct PeerWindow {
    int pid = 0;
    std::string socketPath;
};

// A window id that is not a wx window (a process without windows may
// still carry properties, e.g. in tests). Windows of wx map to one each.
using WindowId = std::uintptr_t;
WindowId IdOf(wxWindow* window);

// Properties on our own windows. SetPropA makes the window findable; it
// returns false when the listening socket cannot be made.
bool SetPropA(WindowId window, const std::string& name, std::intptr_t value);
std::intptr_t GetPropA(WindowId window, const std::string& name);  // 0 when absent
std::intptr_t RemovePropA(WindowId window, const std::string& name);
inline bool SetPropA(wxWindow* w, const std::string& n, std::intptr_t v) { return SetPropA(IdOf(w), n, v); }
inline std::intptr_t GetPropA(wxWindow* w, const std::string& n) { return GetPropA(IdOf(w), n); }
inline std::intptr_t RemovePropA(wxWindow* w, const std::string& n) { return RemovePropA(IdOf(w), n); }

// Receives the window's messages. Without a handler, WM_CLOSE closes a wx
// window and WM_COPYDATA answers 0.
void SetMessageHandler(WindowId window, MessageHandler handler);
inline void SetMessageHandler(wxWindow* w, MessageHandler h) { SetMessageHandler(IdOf(w), std::move(h)); }

// Forgets a window: its properties, handler and socket (done on its own
// when a wx window is destroyed).
void ForgetWindow(WindowId window);

// The live windows of other processes of this user whose property `name`
// equals `value`, the most recently started process first (as the top of the
// window stack would come first). Sockets of processes that died are removed
// on the way.
std::vector<PeerWindow> FindWindowWithProp(const std::string& name, std::intptr_t value);

// Sends WM_COPYDATA and waits (up to timeoutMs) for the receiver to handle
// it; false when it could not be delivered. *result gets the answer.
bool SendCopyData(const PeerWindow& target, std::uint32_t dwData, const std::vector<std::uint8_t>& bytes,
                  long* result = nullptr, int timeoutMs = 5000);
// Posts WM_CLOSE; false when it could not be delivered.
bool PostClose(const PeerWindow& target, int timeoutMs = 5000);

// The folder holding the sockets.
std::string RuntimeFolder();

}  // namespace winui
