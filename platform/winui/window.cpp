#include <wx/toplevel.h>

#include "platform/winui/window.h"

namespace winui {

void SetTopMost(wxTopLevelWindow* window, bool topMost) {
    if (!window) return;
    long style = window->GetWindowStyleFlag();
    long want = topMost ? (style | wxSTAY_ON_TOP) : (style & ~static_cast<long>(wxSTAY_ON_TOP));
    if (want != style) window->SetWindowStyleFlag(want);
}

bool IsTopMost(const wxTopLevelWindow* window) {
    return window && (window->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0;
}

}  // namespace winui
