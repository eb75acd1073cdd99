#pragma once
// One main window per user: the marker, finding other instances, handing
// them the command line, and closing them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winui/props.h"

namespace tabrelle {

inline constexpr const char* kInstanceMarker = "mcTBL:265B5B63-8E8C-4413-945E-73C0524F4238";
inline constexpr std::uint32_t kHandOffURL = 55;
inline constexpr std::uint32_t kHandOffNothing = 56;
// How long CloseRunningApps waits for one instance to go.
inline constexpr int kCloseWaitMs = 10000;
// A main window answers a hand-off with this once it has taken it; a window
// that is marked but not listening yet answers anything else.
inline constexpr long kHandOffTaken = 1;

// Held by a starting instance from setting its marker until it listens for
// hand-offs, so of two instances starting at once exactly one runs and the
// other hands its command line over. One per user, in the runtime folder.
class StartupLock {
public:
    StartupLock() = default;
    ~StartupLock() { Release(); }
    StartupLock(const StartupLock&) = delete;
    StartupLock& operator=(const StartupLock&) = delete;
    // Waits up to timeoutMs; false when it could not be had (the start goes on).
    bool Acquire(int timeoutMs = 15000);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The other marked main windows, the most recently started instance first.
std::int16_t AppRunningCount(winui::WindowId ownWindow, std::vector<winui::PeerWindow>& windows);
// True when another instance took the command line (this one then ends).
bool HandOffCommandLine(const std::string& commandLine);

// The same search and message for a start that has not brought up the
// toolkit or a main loop (argv as main has it): true when an instance took
// the command line. Whatever it cannot settle exactly as the program would,
// it leaves to HandOffCommandLine: arguments the toolkit reads ("-..."),
// text the program would decode otherwise than as UTF-8, no instance that
// takes it, a failure. It shows nothing.
bool HandOffBeforeToolkit(int argc, const char* const* argv);
// The UTF-16LE bytes of well-formed UTF-8 text; false for anything else
// (overlong forms, surrogates, beyond U+10FFFF, cut sequences).
bool StrictUtf8ToUtf16Le(const std::string& text, std::vector<std::uint8_t>& out);
bool CloseRunningApps(winui::WindowId ownWindow);

}  // namespace tabrelle
