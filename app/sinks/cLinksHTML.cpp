/*
 * Decides what a click on a link does to the panel's click state and whether the page may follow
 * the link. Both click handlers go through OnClick, which wraps the hooked element in an
 * ElementSide and hands it to LinkClick; that function runs its steps in a fixed order, writes
 * flags of the panel as it goes and returns the answer. An element sits in one of two slots, area
 * or anchor, and the handler called decides which slot is read. Errors raised while the page is
 * read end in OnClick as a panel report.
 */
#include "app/sinks/cLinksHTML.h"

#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/cScriptsHTML.h"
#include "app/sinks/cimgHTML.h"
#include "platform/webkit/dom.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";

// Lives for one OnClick call, so it holds the sink by reference and the element by raw pointer;
// the ComPtr in OnClick keeps the element alive meanwhile.
class ElementSide final : public LinkClickSide {
public:
    ElementSide(cLinksHTML& sink, IDispatch* link) : sink_(sink), link_(link) {}
    void SetContextElement() override { Panels.ContextElement = ComPtr<IDispatch>(link_); }
    std::string OuterHTML() override { return lb::GetNamed(link_, "outerHTML").asString(); }
    std::string Href() override { return lb::GetNamed(link_, "href").asString(); }
    std::string TargetTest(bool area) override {
        return lb::GetNamed(link_, area ? "pathname" : "mimeType").asString();
    }
    bool HasImageChild() override {
        // One read for every child; a child that cannot be read counts as neither.
        try {
            Variant rows = lb::CallNamed(link_, webbrowser::kCollectName,
                                         {Variant(std::string("children")), Variant(std::string("tagName,mimeType"))});
            for (const Variant& row : rows.items()) {
                // A row holds its cells in the order the names were asked: tagName first, then
                // mimeType.
                const auto& cells = row.items();
                if (cells.size() < 2) continue;
                if (cells[0].isString() && cells[0].asString() == "IMG") return true;
                if (cells[1].isString() && ContainsNoCase(cells[1].asString(), "image")) return true;
            }
        } catch (...) {
        }
        return false;
    }
    bool ImageHyperLink(const std::string& href) override {
        // A new image sink takes the place of the one from an earlier click. It is given no image
        // element, only the numbers and the page's address, so marking the border later finds
        // nothing to mark.
        sink_.LinkedImageSink = cimgHTML::Create();
        sink_.LinkedImageSink->ElemNum = sink_.ElemNum;
        sink_.LinkedImageSink->WebNum = sink_.WebNum;
        sink_.LinkedImageSink->ParentURL = Panel(sink_.ElemNum).oIESinkURL(sink_.WebNum);
        bool took = false;
        sink_.LinkedImageSink->imageHyperLink(href, took);
        return took;
    }

    bool WindowDecided() override { return cClassOIESink::WindowDecidedSincePress(link_); }

private:
    cLinksHTML& sink_;
    IDispatch* link_;
};
}  // namespace

// The compare is exact: a lower-case "a" gives "", and SetLink then leaves both slots alone.
std::string LinkTypeName(const std::string& tagName) {
    if (tagName == "A") return "HTMLAnchorElement";
    if (tagName == "AREA") return "HTMLAreaElement";
    return "";
}

// On each return panel.UserClicked matches the answer: true when the click goes ahead, false when
// it is cancelled. The flags are written step by step, so an error halfway leaves those already
// set.
bool LinkClick(bool area, std::int16_t webNum, cSinkArrayClass& panel, LinkClickSide& side) {
    std::string markup;
    // An area sets the context element before the marking step, an anchor only after it, so an
    // anchor taken by the marking leaves the context element as it was.
    if (area) {
        side.SetContextElement();
        markup = side.OuterHTML();
    }
    if (IPanelHost* h = PanelHost(); h && !side.WindowDecided())
        h->SetStatusPanelText(6, Settings.StopPopUps ? "Stop PopUps: ON" : "Stop PopUps: OFF");
    // A link around a picture is left to that picture's own image sink.
    if (Flags.MarkImagesMode && !side.HasImageChild()) {
        if (side.ImageHyperLink(side.Href())) {
            panel.UserClicked = false;
            panel.ClickOverRide = true;
            return false;
        }
    }
    if (!area) {
        side.SetContextElement();
        markup = side.OuterHTML();
    }
    // A window this click opened was decided already: the click is spent.
    if (!panel.UserClicked && !panel.OpenedNewWindow && !side.WindowDecided()) {
        panel.sub_bUserClicked();
        panel.Navigating = true;
    }
    // Tested before the address is read, so a link whose own markup names window.open is cancelled
    // whatever its href holds.
    if (ContainsNoCase(markup, "window.open")) {
        panel.JavaScriptBailOut = true;
        panel.UserClicked = false;
        panel.FrameUserClicked = webNum;
        return false;
    }
    const std::string href = side.Href();
    if (href.empty()) {
        panel.JavaScriptBailOut = true;
        panel.UserClicked = true;
        panel.FrameUserClicked = webNum;
        return true;
    }
    if (ContainsNoCase(href, "javascript:")) {
        panel.JavaScriptClick = true;
        Panels.JavaScriptClicked = true;
        const std::string t = side.TargetTest(area);
        // For an area, an empty pathname or the bare remainder ') counts as no target; for an
        // anchor, a non-empty mimeType is enough. An area with pathname help('a') goes ahead here,
        // one with ') falls through to the ClickOverRide test.
        if (area ? (!t.empty() && t != "')") : !t.empty()) {
            panel.JavaScriptBailOut = true;
            panel.UserClicked = true;
            panel.FrameUserClicked = webNum;
            return true;
        }
        panel.JavaScriptBailOut = false;
    }
    if (!panel.ClickOverRide) {
        panel.UserClicked = true;
        panel.FrameUserClicked = webNum;
        return true;
    }
    // ClickOverRide works once: it cancels this click and is cleared, so it does not cancel the
    // next one too.
    panel.ClickOverRide = false;
    panel.UserClicked = false;
    return false;
}

cLinksHTML::cLinksHTML() = default;

cLinksHTML::~cLinksHTML() {
    try {
        m_linkHTML = nullptr;
        m_link2HTML = nullptr;
        LinkedImageSink = nullptr;
    } catch (...) {
    }
}

void cLinksHTML::SetLink(const ComPtr<IDispatch>& element, const std::string& typeName, std::int16_t webNum,
                         std::int16_t elemNum) {
    try {
        // At most one slot is filled, because GetLink and IsArea tell the kinds apart by which one
        // is set. With another type name both slots keep what they held, yet the numbers are still
        // taken.
        if (typeName == "HTMLAreaElement") {
            m_linkHTML = element;
            m_link2HTML = nullptr;
        } else if (typeName == "HTMLAnchorElement") {
            m_link2HTML = element;
            m_linkHTML = nullptr;
        }
        WebNum = webNum;
        ElemNum = elemNum;
    } catch (...) {
        ReportTrapped("Error: cLinksHTML Class SetLink");
    }
}

void cLinksHTML::SetLink(const ComPtr<IDispatch>& element, std::int16_t webNum, std::int16_t elemNum) {
    std::string type;
    try {
        if (element) type = LinkTypeName(lb::GetNamed(element.get(), "tagName").asString());
    } catch (...) {
        ReportTrapped("Error: cLinksHTML Class SetLink");
        // Leaves the numbers unchanged as well, unlike an element of another kind, which still
        // gets them.
        return;
    }
    SetLink(element, type, webNum, elemNum);
}

ComPtr<IDispatch> cLinksHTML::GetLink() {
    try {
        if (m_linkHTML) return m_linkHTML;
        return m_link2HTML;
    } catch (...) {
        ReportTrapped("Error: cLinksHTML Class GetLink");
        return nullptr;
    }
}

bool cLinksHTML::OnClick(bool area) {
    bool result = false;
    // Held while the click runs: a renumbering or reset may drop this sink.
    ComPtr<IDispatch> link = area ? m_linkHTML : m_link2HTML;
    // Copied now, so that the error report does not read a sink the click may have dropped.
    const std::int16_t elemNum = ElemNum;
    try {
        if (!link) return false;
        ElementSide side(*this, link.get());
        result = LinkClick(area, WebNum, Panel(ElemNum), side);
    } catch (...) {
        // The result is still false here, so a click that failed halfway is cancelled.
        TrappedError e = CurrentError();
        PanelReport(std::string("Error: cLinksHTML Class ") + (area ? "m_linkHTML_onclick" : "m_link2HTML_onclick") +
                        ", MyElemNum = " + std::to_string(elemNum) + kCrLf + "Error #:" + std::to_string(e.number) +
                        kCrLf + e.description,
                    true, false);
    }
    return result;
}

bool cLinksHTML::m_link2HTML_onclick() { return OnClick(false); }
bool cLinksHTML::m_linkHTML_onclick() { return OnClick(true); }

}  // namespace tabrelle
