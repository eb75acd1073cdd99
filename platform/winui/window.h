#pragma once
// Small window operations the program needs on its top-level windows.

class wxTopLevelWindow;

namespace winui {

// Keeps the window above all others, or lets it go back to normal.
void SetTopMost(wxTopLevelWindow* window, bool topMost);
bool IsTopMost(const wxTopLevelWindow* window);

}  // namespace winui
