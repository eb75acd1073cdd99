/*
 * Builds the notice texts and the option mask, and decides whether a pop-up may open. That
 * decision runs from ProgramWindowPasses into the one shared ProgramWindowPass, which compares the
 * opener's panel id and host with what Grant stored. MainState.ProgramWindowAllowed and the pass
 * must both stand; the check drops either one when it finds the other gone.
 */
#include "app/mainwindow/menus_rules.h"

#include <algorithm>
#include <cctype>

#include "app/mainwindow/mainwindow_state.h"

namespace tabrelle::menus {

std::optional<NoPageNotice> NotAWebPage(bool pageStats, const std::string& typeName) {
    if (typeName == "HTMLDocument") return std::nullopt;
    const bool folder = typeName == "ShellFolderViewDual" || typeName == "IShellFolderViewDual";
    NoPageNotice n;
    if (pageStats) {
        n.text = folder ? "Not a web page. This is a Shell Folder View: No Page Stats Available!"
                        : "Not a web page: No Page Stats to display!";
        n.title = std::string(folder ? "Page Stats Are Not Available for: " : "Page Stats Are Not Available for ") +
                  typeName + " Object!";
    } else {
        n.text = folder ? "Not a web page. This is a Shell Folder View: No Source Code to display!"
                        : "Not a web page: No Source Code to display!";
        n.title = std::string(folder ? "No Source Code Available for: " : "No Source Code Available for ") +
                  typeName + " Object!";
    }
    return n;
}

std::int32_t DownloadControlValue(bool displayImages, bool playBackground, bool playVideos) {
    // Each switch owns one bit, so images and videos without sounds give 0x10 | 0x20 = 0x30.
    return (displayImages ? 0x10 : 0) | (playBackground ? 0x40 : 0) | (playVideos ? 0x20 : 0);
}

std::string WebHostOf(const std::string& url) {
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t start;
    if (lower.rfind("http://", 0) == 0)
        start = 7;
    else if (lower.rfind("https://", 0) == 0)
        start = 8;
    else
        return {};
    size_t end = lower.find_first_of("/?#", start);
    std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 host contains colons, so it must return before the port cut. Without a ']',
    // npos + 1 wraps to 0 and the result is empty.
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    if (const size_t colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
    return authority;
}

void ProgramWindowPass::Grant(std::uint64_t panelId, const std::string& url) {
    panelId_ = panelId;
    host_ = WebHostOf(url);
    // An empty host would otherwise equal that of any non-web URL in Passes.
    if (host_.empty()) panelId_ = 0;
}

void ProgramWindowPass::Clear() {
    panelId_ = 0;
    host_.clear();
}

bool ProgramWindowPass::Passes(std::uint64_t openerPanelId, const std::string& openerURL) {
    if (!panelId_) return false;
    // Tested before the host, so another panel's pop-up cannot end the pass.
    if (openerPanelId != panelId_) return false;
    if (WebHostOf(openerURL) != host_) {
        // The panel went elsewhere: nothing passes any more.
        Clear();
        return false;
    }
    return true;
}

ProgramWindowPass& UpdatePagePass() {
    static ProgramWindowPass pass;
    return pass;
}

bool ProgramWindowPasses(std::uint64_t openerPanelId, const std::string& openerURL) {
    if (!MainState.ProgramWindowAllowed) {
        // Keeps an old grant from reviving when the flag is set again.
        UpdatePagePass().Clear();
        return false;
    }
    const bool passes = UpdatePagePass().Passes(openerPanelId, openerURL);
    // Read after Passes, which may just have cleared the pass.
    if (!UpdatePagePass().Granted()) MainState.ProgramWindowAllowed = false;
    return passes;
}

}  // namespace tabrelle::menus
