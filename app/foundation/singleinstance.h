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

// The other marked main windows, the most recently started instance first.
std::int16_t AppRunningCount(winui::WindowId ownWindow, std::vector<winui::PeerWindow>& windows);
// True when another instance took the command line (this one then ends).
bool HandOffCommandLine(const std::string& commandLine);
bool CloseRunningApps(winui::WindowId ownWindow);

}  // namespace tabrelle
