#pragma once
// What the View, Options and Favourites menus decide without a window: the
// notices for a page that is no web page, the download control value of the
// three Options switches and the pass that lets the update page open windows.
#include <cstdint>
#include <optional>
#include <string>

namespace tabrelle::menus {

// The operating system's update page.
inline constexpr const char* kUpdatePageURL = "https://www.debian.org/security/";

struct NoPageNotice {
    std::string text, title;
};
// The notice of Page Stats (pageStats) or Source for a document of this type
// name; none for "HTMLDocument", which opens the window.
std::optional<NoPageNotice> NotAWebPage(bool pageStats, const std::string& typeName);

// The download control value: 0x10 images, 0x40 background sounds, 0x20 videos.
std::int32_t DownloadControlValue(bool displayImages, bool playBackground, bool playVideos);

// The update page's pass for new windows: only windows opened by the panel
// sent there, and only while that panel still shows the update site. It ends
// when that panel shows another site, or when it is cleared (STOP).
class ProgramWindowPass {
public:
    void Grant(std::uint64_t panelId, const std::string& url);
    void Clear();
    bool Granted() const { return panelId_ != 0; }
    std::uint64_t PanelId() const { return panelId_; }
    // Whether a window opened by this panel, now showing openerURL, passes;
    // the pass ends as soon as the granted panel shows another site.
    bool Passes(std::uint64_t openerPanelId, const std::string& openerURL);

private:
    std::uint64_t panelId_ = 0;
    std::string host_;
};
// The program's one pass (the update command grants it).
ProgramWindowPass& UpdatePagePass();
// What the pop-up decision asks: ProgramWindowAllowed is set (STOP clears it)
// and the pass lets this opener through. When the pass has ended, the flag is
// cleared too, so the blocker is back on for every site.
bool ProgramWindowPasses(std::uint64_t openerPanelId, const std::string& openerURL);

// The lower-case host of an http or https URL; "" for anything else.
std::string WebHostOf(const std::string& url);

}  // namespace tabrelle::menus
