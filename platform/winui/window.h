#pragma once
// Small window operations the program needs on its top-level windows.

#include <functional>

class wxTopLevelWindow;

namespace winui {

// Keeps the window above all others, or lets it go back to normal.
void SetTopMost(wxTopLevelWindow* window, bool topMost);
bool IsTopMost(const wxTopLevelWindow* window);

// Calls asked() whenever the window manager asks the window to close, before
// the window's own handling (which ignores the request while a modal dialog
// is open). The watch ends with the window.
void WatchCloseRequests(wxTopLevelWindow* window, std::function<void()> asked);

}  // namespace winui
