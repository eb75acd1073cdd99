#include "platform/shell/htmlhelp.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/shell/help.h"

namespace shell {

wxWindow* HtmlHelpA(wxWindow* owner, const std::string& file, unsigned command, std::uintptr_t) {
    if (command != HH_DISPLAY_TOPIC) return nullptr;
    if (!HtmlHelpTopic(owner, file)) return nullptr;
    // The viewer is the newest top-level window once the topic shows.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (*it != owner && (*it)->IsShown()) return *it;
    return owner;
}

}  // namespace shell
