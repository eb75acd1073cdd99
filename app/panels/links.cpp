/*
 * Turns the links of a panel's documents into records, mirrors their captions in the links menu
 * and opens a chosen record. EnumLinks drives a run: BuildLinksList fills LinksArray from the
 * panel's sinks, enumSSImages then marks and counts the slide-show images, and the count decides
 * whether the slide-show items are enabled. Both loops let events run through a Pacer, so panel
 * flags, list bounds and the menu host are read again as they go. The menu is written only while
 * the panel is the active one. A subscript error during a run means that a list changed meanwhile,
 * and ends the run without a report.
 */
#include "app/panels/links.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle {

namespace {
// Not owned here. It may be null, so users of the menu test it first and can still build records
// without one.
ILinksMenuHost* g_menu = nullptr;
constexpr const char* kCrLf = "\r\n";
constexpr DISPID kBusy = 4, kLocationURL = 3;
constexpr std::size_t kCaptionLimit = 65;

bool Active(const cSinkArrayClass& panel) { return panel.ElemNum == Panels.ActivePanel; }

// A list or record that changed under a running enumeration.
bool IsSubscript() {
    // Rethrows the exception being handled to learn its type, so this may be called only from
    // inside a catch block; elsewhere a bare throw ends the program. Both a vector's at() and a
    // raised kErrSubscript count.
    try {
        throw;
    } catch (const std::out_of_range&) {
        return true;
    } catch (...) {
        return CurrentError().number == kErrSubscript;
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A loop over links lets events run once this long has passed since it
// started or last did: the window stays live (a click on Stop is heard)
// without a pump per link, which cost far more than the link itself.
class Pacer {
public:
    void operator()() {
        // The clock restarts after the events have run, so the time they took does not count
        // towards the next 50 ms.
        if (std::chrono::steady_clock::now() - last_ < std::chrono::milliseconds(50)) return;
        PanelDoEvents();
        last_ = std::chrono::steady_clock::now();
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};
}  // namespace

ILinksMenuHost* LinksMenuHost() { return g_menu; }
void SetLinksMenuHost(ILinksMenuHost* host) { g_menu = host; }

namespace links {

std::string LinkCaption(const std::string& text, const std::string& href) {
    std::string c = text.empty() ? href : text + " | " + href;
    // Cut by characters, not inside one.
    std::size_t chars = 0, at = 0;
    for (; at < c.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut thus
        // falls on the first byte of the 66th character: 65 two-byte characters keep their 130
        // bytes.
        if ((static_cast<unsigned char>(c[at]) & 0xC0) == 0x80) continue;
        if (chars == kCaptionLimit) break;
        ++chars;
    }
    return c.substr(0, at);
}

// The extensions must be in lower case, since only the address is lowered. "/pics/a.JPG" matches
// "jpg"; "/p.html?x=a.jpg" also yields "jpg" but is refused for its "?".
bool IsSlideShowImage(const std::string& href, const std::vector<std::string>& extensions) {
    std::size_t p = href.rfind('.');
    if (href.empty() || p == std::string::npos) return false;
    const std::string ext = Lower(href.substr(p + 1));
    for (const std::string& e : extensions)
        if (ext == e) return href.find('?') == std::string::npos;
    return false;
}

std::string RefererHeader(const std::string& page) {
    // A CR or LF inside the page's address would end the header line early and start another one.
    for (unsigned char c : page)
        if (c < 0x20 || c == 0x7F) return "";
    const std::string low = Lower(page);
    if (low.rfind("http://", 0) != 0 && low.rfind("https://", 0) != 0) return "";
    CWinInet_URL parts;
    try {
        if (!parts.CrackUrl(page) || parts.HostHame().empty()) return "";
    } catch (...) {
        return "";
    }
    return "Referer: " + page + kCrLf;
}

void Timer_EnumLinks(cSinkArrayClass& panel) {
    // The panel may be deleted while the enumeration lets events run.
    auto keep = panel.shared_from_this();
    try {
        EnumLinks(panel);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Timer_EnumLinks Module");
    }
}

void EnumLinks(cSinkArrayClass& panel) {
    // The panel may be deleted while the enumeration lets events run.
    const std::shared_ptr<cSinkArrayClass> keep = panel.weak_from_this().lock();
    // Resets InEnumLinks on every way out. It is declared after keep and so destroyed before it,
    // while the panel its reference points into is still held.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{panel.InEnumLinks};
    panel.InEnumLinks = true;
    // A stop asked for before this run is forgotten; only one that arrives during the run counts.
    panel.SetStopLinks = false;
    try {
        // Tested between the steps. The loops inside them do not look at OnStopFired; they end on
        // SetStopLinks, AbortLoops or Dying.
        auto stop = [&] { return panel.OnStopFired || Flags.AbortLoops || panel.Dying; };
        if (stop()) return;
        BuildLinksList(panel);
        if (stop() || panel.SetStopLinks) return;
        enumSSImages(panel);
        // The items belong to the active panel, and events during the steps may have made another
        // panel active.
        if (stop() || panel.SetStopLinks || Flags.SlideShowRunning || !Active(panel)) return;
        if (IPanelHost* h = PanelHost()) {
            const bool any = panel.SlideShowImageTotal != 0;
            h->SetItemEnabled("vmuLinkedImageSlideShowAutoMode", any);
            h->SetItemEnabled("vmuLinkedImageSlideShowManualMode", any);
            h->SetItemEnabled("Toolbar2:SlideShow", any);
        }
    } catch (...) {
        if (!IsSubscript()) ReportTrapped("Error: SinkArrayClass EnumLinks Module");
    }
}

void BuildLinksList(cSinkArrayClass& panel) {
    Pacer pace;
    try {
        if (Flags.SlideShowRunning) return;
        if (Active(panel)) ClearLinksMenu(panel);
        // The list starts with one empty record, matching menu item 0, which cannot be unloaded.
        panel.LinksArray.assign(1, LinkRecord{});
        panel.linksDimensioned = true;
        bool stopped = false;
        for (std::int16_t d = 0; !stopped && d <= panel.UboundSink_Array(); ++d) {
            if (panel.Dying) break;
            // Held: its reads let events run, and they may empty the list.
            const std::shared_ptr<cClassOIESink> sink = panel.SinkHeld(d);
            // Every link of the document in one read, taken once.
            const auto rows = sink->LinkRows();
            const std::string parent = sink->DocURL();
            for (std::size_t j = 0; j < rows.size(); ++j) {
                // Events run before the stop test, and the test comes before a record is added, so
                // a stop leaves no record without its menu item.
                pace();
                if (panel.SetStopLinks || Flags.AbortLoops || panel.Dying) {
                    stopped = true;
                    break;
                }
                ILinksMenuHost* menu = LinksMenuHost();
                // The first link of document 0 fills the record that is already there. If document
                // 0 has no links, record 0 stays empty and the first link of document 1 becomes
                // record 1.
                if (d != 0 || j != 0) {
                    panel.LinksArray.emplace_back();
                    if (Active(panel) && menu) menu->LoadLinksMenuItem(menu->LinksMenuUBound() + 1);
                }
                LinkRecord& r = panel.LinksArray.back();
                r.hRef = rows[j].first;
                r.Text = rows[j].second;
                r.ParentURL = parent;
                r.Caption = LinkCaption(r.Text, r.hRef);
                if (Active(panel) && menu) menu->SetLinksMenuCaption(menu->LinksMenuUBound(), r.Caption);
            }
        }
        // Item 0 never keeps a caption of an earlier page.
        if (Active(panel))
            if (ILinksMenuHost* menu = LinksMenuHost()) menu->SetLinksMenuCaption(0, panel.LinksArray.at(0).Caption);
    } catch (...) {
        if (!IsSubscript()) ReportTrapped("Error: SinkArrayClass BuildLinksList Module");
    }
}

void ClearLinksMenu(cSinkArrayClass& panel) {
    Pacer pace;
    ILinksMenuHost* menu = LinksMenuHost();
    if (!menu) return;
    // Goes from the top down so that the item array keeps no gaps. An item that fails to unload is
    // passed over and the rest are still tried.
    for (int i = menu->LinksMenuUBound(); i >= 0; --i) {
        try {
            if (i > 0) {
                menu->UnloadLinksMenuItem(i);
                pace();
                if (panel.Dying) return;
            }
        } catch (...) {
        }
    }
}

void enumSSImages(cSinkArrayClass& panel) {
    Pacer pace;
    try {
        if (Active(panel)) SlideShowImageCount = 0;
        panel.SlideShowImageTotal = 0;
        // The bound is read on each turn and the records are reached through at(): if events
        // shorten the list, the loop ends or a subscript error leaves quietly.
        for (std::int16_t k = 0; k <= panel.UboundLinksArray(); ++k) {
            if (panel.Dying) return;
            pace();
            if (Flags.AbortLoops || panel.SetStopLinks) return;
            panel.LinksArray.at(static_cast<std::size_t>(k)).IsSSImage = false;
            // A copy, because the extension loop below lets events run and they may replace the
            // records.
            const std::string href = panel.LinksArray.at(static_cast<std::size_t>(k)).hRef;
            std::size_t p = href.rfind('.');
            if (href.empty() || p == std::string::npos) continue;
            const std::string ext = Lower(href.substr(p + 1));
            bool match = false;
            for (const std::string& e : Settings.ImageSlideShowMM) {
                pace();
                if (panel.SetStopLinks) return;
                if (ext == e) {
                    match = true;
                    break;
                }
            }
            if (!match || href.find('?') != std::string::npos) continue;
            panel.LinksArray.at(static_cast<std::size_t>(k)).IsSSImage = true;
            ++panel.SlideShowImageTotal;
            if (Active(panel)) ++SlideShowImageCount;
        }
    } catch (...) {
        if (IsSubscript()) return;
        TrappedError e = CurrentError();
        std::string url;
        try {
            // Only for the report's text; if the address cannot be read, it stays empty.
            url = latebound::Get(PanelBrowser(Panels.ActivePanel).get(), kLocationURL).asString();
        } catch (...) {
        }
        PanelReport(std::string("Error: SinkArrayClass, enumSSImages Module") + kCrLf + "Error #: " +
                        std::to_string(e.number) + kCrLf + e.description + kCrLf +
                        "Slide Show Mode may not work correctly." + kCrLf + kCrLf + "URL = " + url,
                    true, false);
    }
}

void enumLinksMenu(cSinkArrayClass& panel) {
    Pacer pace;
    try {
        if (!Active(panel)) return;
        if (latebound::Get(PanelBrowser(panel.ElemNum).get(), kBusy).asBool()) return;
        ILinksMenuHost* menu = LinksMenuHost();
        if (!menu) return;
        for (int i = menu->LinksMenuUBound(); i > 0; --i) menu->UnloadLinksMenuItem(i);
        // Without records the loop below never runs, so item 0 has to be blanked here.
        if (panel.UboundLinksArray() == -1) menu->SetLinksMenuCaption(0, "");
        for (std::int16_t k = 0; k <= panel.UboundLinksArray(); ++k) {
            if (k > 0) menu->LoadLinksMenuItem(menu->LinksMenuUBound() + 1);
            menu->SetLinksMenuCaption(menu->LinksMenuUBound(), panel.LinksArray.at(static_cast<std::size_t>(k)).Caption);
            pace();
            // Events have just run and may have removed or replaced the menu host.
            menu = LinksMenuHost();
            if (!menu) return;
        }
    } catch (...) {
        if (!IsSubscript()) ReportTrapped("Error: SinkArrayClass EnumLinksMenu Module");
    }
}

void ToggleSSButton(cSinkArrayClass& panel) {
    try {
        // A panel without slide-show images leaves the button as it is.
        if (panel.SlideShowImageTotal > 0)
            if (IPanelHost* h = PanelHost()) h->SetItemEnabled("Toolbar2:SlideShow", Active(panel));
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ToggleSSButton Module");
    }
}

void LoadLinkArrayURL(cSinkArrayClass& panel, const Variant& linkIndex) {
    try {
        // A string index is read as number text and other types as a double; both are then
        // narrowed to 16 bits. A failure here is reported, a subscript error included.
        const std::int16_t k = CIntValue(linkIndex.deref().isString() ? CDblText(linkIndex.asString())
                                                                       : linkIndex.deref().asR8());
        if (k < 0 || k > panel.UboundLinksArray()) RaiseError(kErrSubscript);
        // A copy, so the address and its parent stay valid even if the records change during
        // navigation.
        const LinkRecord r = panel.LinksArray.at(static_cast<std::size_t>(k));
        NavigatePanel(Panels.ActivePanel, Variant(r.hRef), false, false, Variant(RefererHeader(r.ParentURL)));
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass LoadLinkArrayURL Module");
    }
}

// Takes an upper bound, not a count: 4 gives five records. A negative bound empties the list and
// marks it undimensioned; without preserve the records start out blank.
void reDimLinksArray(cSinkArrayClass& panel, std::int16_t upperBound, bool preserve) {
    try {
        if (upperBound < 0) {
            panel.LinksArray.clear();
            panel.linksDimensioned = false;
            return;
        }
        if (!preserve) panel.LinksArray.clear();
        panel.LinksArray.resize(static_cast<std::size_t>(upperBound) + 1);
        panel.linksDimensioned = true;
    } catch (...) {
    }
}

// Runs during static initialisation through kStepsInstalled below; running it again stores the
// same steps.
void InstallLinkSteps() {
    Steps().enumLinksMenu = [](cSinkArrayClass& p) { enumLinksMenu(p); };
    Steps().ToggleSSButton = [](cSinkArrayClass& p) { ToggleSSButton(p); };
}

namespace {
// A program that reaches the link records has the panel's steps too.
const bool kStepsInstalled = (InstallLinkSteps(), true);
}  // namespace

}  // namespace links
}  // namespace tabrelle
