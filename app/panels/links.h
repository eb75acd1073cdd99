#pragma once
// A panel's link records: rebuilt from every document of the panel after
// its page has finished, shown in the View menu's "Links List" while the
// panel is active, marked where they point to an image the slide show can
// show, and opened in the active panel with the page that held them as
// referring page.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace tabrelle {

class cSinkArrayClass;

// The links list of the View menu (vmuViewLinksList): item 0 always exists
// and is never unloaded; further items are loaded on the next index. The
// main window implements it and registers itself; null keeps no menu.
class ILinksMenuHost {
public:
    virtual ~ILinksMenuHost() = default;
    // Upper index of the item array (0 while only item 0 exists).
    virtual int LinksMenuUBound() = 0;
    virtual void LoadLinksMenuItem(int index) = 0;
    virtual void UnloadLinksMenuItem(int index) = 0;
    virtual void SetLinksMenuCaption(int index, const std::string& caption) = 0;
};
ILinksMenuHost* LinksMenuHost();
void SetLinksMenuHost(ILinksMenuHost* host);

// Number of slide-show images of the active panel (read by the slide show).
inline std::int16_t SlideShowImageCount = 0;

namespace links {

// "text | href", or href alone when the text is empty; at most 65 characters.
std::string LinkCaption(const std::string& text, const std::string& href);
// The text after the last "." in lower case is one of the extensions, and
// the address carries no "?".
bool IsSlideShowImage(const std::string& href, const std::vector<std::string>& extensions);
// "Referer: " and the page with CR LF, when the page is an http or https
// address that can be split and carries no control character; else "".
std::string RefererHeader(const std::string& page);

// The TimerEnumLinks tick of a panel.
void Timer_EnumLinks(cSinkArrayClass& panel);
void EnumLinks(cSinkArrayClass& panel);
void BuildLinksList(cSinkArrayClass& panel);
void ClearLinksMenu(cSinkArrayClass& panel);
void enumSSImages(cSinkArrayClass& panel);
// The links menu from the records, for the active panel.
void enumLinksMenu(cSinkArrayClass& panel);
void ToggleSSButton(cSinkArrayClass& panel);
// Opens record k of this panel in the active panel.
void LoadLinkArrayURL(cSinkArrayClass& panel, const Variant& linkIndex);
void reDimLinksArray(cSinkArrayClass& panel, std::int16_t upperBound, bool preserve);

// Fills the panel's steps enumLinksMenu and ToggleSSButton with the ones
// here (done once at start-up by any program that links this file).
void InstallLinkSteps();

}  // namespace links
}  // namespace tabrelle
