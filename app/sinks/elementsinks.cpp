// The document sink's element sinks: link and image sinks filled from the
// document's collections (one batched read each), their numbers, release,
// and the route of a link's click to its sink.
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/cLinksHTML.h"
#include "app/sinks/cScriptsHTML.h"
#include "app/sinks/cimgHTML.h"
#include "platform/webkit/dom.h"

namespace tabrelle {

namespace lb = latebound;

namespace {

struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
};

// One row per item of a document collection; no rows when it cannot be read.
Variant Collect(IDispatch* doc, const char* collection, const char* names) {
    try {
        return lb::CallNamed(doc, webbrowser::kCollectName,
                             {Variant(std::string(collection)), Variant(std::string(names))});
    } catch (...) {
        return Variant(std::vector<Variant>{});
    }
}
}  // namespace

// ---- slots ----

cLinksHTML& cClassOIESink::LinkSink(std::int32_t index) {
    if (!linksDimensioned_ || index < 0 || static_cast<size_t>(index) >= linkSinks_.size()) RaiseError(kErrSubscript);
    auto& slot = linkSinks_[static_cast<size_t>(index)];
    if (!slot) slot = std::make_shared<cLinksHTML>();
    return *slot;
}

cimgHTML& cClassOIESink::ImageSink(std::int32_t index) {
    if (!imagesDimensioned_ || index < 0 || static_cast<size_t>(index) >= imageSinks_.size())
        RaiseError(kErrSubscript);
    auto& slot = imageSinks_[static_cast<size_t>(index)];
    if (!slot) slot = cimgHTML::Create();
    return *slot;
}

std::int16_t cClassOIESink::UboundLinkSinks() {
    return linksDimensioned_ ? static_cast<std::int16_t>(linkSinks_.size()) - 1 : -1;
}
std::int32_t cClassOIESink::UboundImageSinks() {
    return imagesDimensioned_ ? static_cast<std::int32_t>(imageSinks_.size()) - 1 : -1;
}
std::int32_t cClassOIESink::UboundScriptSinks() {
    return scriptsDimensioned_ ? static_cast<std::int32_t>(scriptSinks_.size()) - 1 : -1;
}

void cClassOIESink::KillLinkSinks() {
    try {
        for (auto& s : linkSinks_) s.reset();
        linkSinks_.clear();
        linksDimensioned_ = false;
    } catch (...) {
    }
}
void cClassOIESink::KillImageSinks() {
    try {
        for (auto& s : imageSinks_) s.reset();
        imageSinks_.clear();
        imagesDimensioned_ = false;
    } catch (...) {
    }
}
void cClassOIESink::KillScriptSinks() {
    try {
        for (auto& s : scriptSinks_) s.reset();
        scriptSinks_.clear();
        scriptsDimensioned_ = false;
    } catch (...) {
    }
}

// ---- enumeration ----

void cClassOIESink::EnumLinks() {
    if (EnumLinksBusy) return;
    Busy busy(EnumLinksBusy);
    Variant rows;
    try {
        rows = Collect(BrowserDocument().get(), "links", "*,tagName");
    } catch (...) {
        rows = Variant(std::vector<Variant>{});
    }
    // A page without links keeps no sink of the page before it.
    ResetLinksArray();
    const auto& items = rows.items();
    for (const Variant& row : items) {
        try {
            cSinkArrayClass& panel = Panel(ElemNum);
            if (panel.UserClicked || Stopped) return;
            if (panel.Dying) break;
        } catch (...) {
            break;
        }
        try {
            const auto& cells = row.items();
            if (cells.size() < 2) continue;
            ComPtr<IDispatch> element = cells[0].asDispatch();
            if (!element) continue;
            if (LinkSink(UboundLinkSinks()).GetLink()) linkSinks_.push_back(nullptr);
            LinkSink(UboundLinkSinks()).SetLink(element, LinkTypeName(cells[1].asString()), WebNum, ElemNum);
        } catch (...) {
        }
    }
}

void cClassOIESink::EnumImages() {
    if (EnumImagesBusy) return;
    Busy busy(EnumImagesBusy);
    Variant rows;
    try {
        // Each image sink hears its image's events and holds its clicks: the
        // page is asked that for the whole collection at once.
        rows = lb::CallNamed(BrowserDocument().get(), webbrowser::kHookElementsName,
                             {Variant(std::string("images")), Variant(true)});
    } catch (...) {
        return;
    }
    const auto& items = rows.items();
    if (items.empty()) return;
    ResetImageArray();
    const std::string url = DocURL();
    for (const Variant& row : items) {
        try {
            cSinkArrayClass& panel = Panel(ElemNum);
            if (panel.Dying || Stopped) break;
        } catch (...) {
            break;
        }
        try {
            if (row.items().empty()) continue;
            if (ImageSink(UboundImageSinks()).GetImage()) imageSinks_.push_back(nullptr);
            cimgHTML& s = ImageSink(UboundImageSinks());
            s.SetImage(row.items()[0].asDispatch());
            s.ParentURL = url;
            s.WebNum = WebNum;
            s.ElemNum = ElemNum;
        } catch (...) {
        }
    }
}

// ---- the link under a click ----

bool cClassOIESink::LinkClickFirst() {
    if (UboundLinkSinks() < 0 || !win_) return true;
    std::shared_ptr<cLinksHTML> sink;
    try {
        ComPtr<IDispatch> event = lb::GetNamed(win_.get(), "event").asDispatch();
        ComPtr<IDispatch> source = event ? lb::GetNamed(event.get(), "srcElement").asDispatch() : nullptr;
        if (!source) return true;
        ComPtr<IDispatch> link =
            lb::CallNamed(source.get(), "closest", {Variant(std::string("a[href],area[href]"))}).asDispatch();
        if (!link) return true;
        for (auto& s : linkSinks_)
            if (s && s->GetLink().get() == link.get()) sink = s;
    } catch (...) {
        return true;
    }
    // Kept while it runs: the click may reset this array, and its question
    // lets events run that may empty the panel's list or delete the panel.
    if (!sink) return true;
    const std::shared_ptr<cClassOIESink> self = weak_from_this().lock();
    const bool answer = sink->IsArea() ? sink->m_linkHTML_onclick() : sink->m_link2HTML_onclick();
    // The click may have set what holds the next one (ClickOverRide), unless
    // its panel let go of this document meanwhile.
    bool listed = false;
    try {
        for (const auto& s : Panel(ElemNum).oIESinkArray) listed = listed || s.get() == this;
    } catch (...) {
    }
    if (listed) UpdateClickHold();
    return answer;
}

// ---- reads for the panel ----

std::vector<std::pair<std::string, std::string>> cClassOIESink::LinkRows() {
    std::vector<std::pair<std::string, std::string>> out;
    try {
        Variant rows = Collect(BrowserDocument().get(), "links", "href,innerText");
        out.reserve(rows.items().size());
        for (const Variant& row : rows.items()) {
            const auto& cells = row.items();
            if (cells.size() < 2) continue;
            out.emplace_back(cells[0].isString() ? cells[0].asString() : std::string(),
                             cells[1].isString() ? cells[1].asString() : std::string());
        }
    } catch (...) {
    }
    return out;
}

}  // namespace tabrelle
