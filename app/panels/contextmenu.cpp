/*
 * Answers the engine's right-click notification at once with yes or no, and leaves the page reads
 * and the popup for later. ShowContextMenu records the targets, picks the menu from the kind and
 * queues ShowNow for the next idle turn. ShowNow finds the document clicked in, gathers Facts from
 * the page and the host, passes them to Choices, which works on its arguments alone, and applies
 * the resulting list before it opens the popup. The targets outlive the call as global state,
 * because the items' handlers read them afterwards. Failures in either step end in ReportFailure.
 */
#include "app/panels/contextmenu.h"

#include "app/foundation/conversions.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cClassOIESink.h"
#include "app/sinks/cScriptsHTML.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
// Not owned here. While it is null, ShowNow still records the targets but shows no menu.
IContextMenuHost* g_host = nullptr;
constexpr const char* kCrLf = "\r\n";
// kUndo is the command id given to QueryStatus. kEnabled is a bit tested in its answer: 3 counts
// as enabled, 1 does not.
constexpr std::int32_t kUndo = 43, kEnabled = 2;

// A null object or a failing read gives "", so one missing property counts as empty and does not
// stop the menu.
std::string Named(IDispatch* obj, const char* name) {
    try {
        return obj ? lb::GetNamed(obj, name).asString() : std::string();
    } catch (...) {
        return "";
    }
}

// Text chosen inside a text box or text area is the box's own selection,
// which the document's selection does not hold.
bool HasOwnSelection(IDispatch* control) {
    if (!control) return false;
    try {
        const std::int32_t start = lb::GetNamed(control, "selectionStart").asI4();
        const std::int32_t end = lb::GetNamed(control, "selectionEnd").asI4();
        // A bare caret has start equal to end and is no selection; 3 to 7 is one.
        return end > start;
    } catch (...) {
        return false;  // a control that has no text selection
    }
}

// The report of a failure, at the next idle turn: the engine may be
// waiting for the menu's answer (its notification cannot be told from here).
void ReportFailure() {
    // The error is read now, inside the caller's catch block, and kept as text: the queued lambda
    // runs when that exception is no longer current.
    TrappedError e = CurrentError();
    std::string text = std::string("Error: SinkArrayClass ShowContextMenu Module") + kCrLf + "Error #: " +
                       std::to_string(e.number) + kCrLf + e.description;
    if (IPanelHost* h = PanelHost())
        h->CallAfter([text] { PanelReport(text, true, false); });
    else
        PanelReport(text, true, false);
}
}  // namespace

IContextMenuHost* ContextMenuHost() { return g_host; }
void SetContextMenuHost(IContextMenuHost* host) { g_host = host; }

namespace contextmenu {

// Unlisted kinds, such as 0, 9 or -1, fall to the page menu; only 3, 4 and 6 give None.
Menu MenuFor(std::int32_t kind) {
    switch (kind) {
        case 1:
        case 7:
        case 8: return Menu::Image;
        case 2: return Menu::Control;
        case 5: return Menu::Link;
        case 3:
        case 4:
        case 6: return Menu::None;
        default: return Menu::Page;
    }
}

const char* MenuName(Menu m) {
    switch (m) {
        case Menu::Image: return "mnuRPRC_Img";
        case Menu::Control: return "mnuRPRC_Ctrl";
        case Menu::Link: return "mnuRPRC_Link";
        case Menu::Page: return "mnuRPRC_Doc";
        case Menu::None: break;
    }
    return "";
}

// Image is tested first, so a type that holds both words gives 1. Case does not matter: "gif
// image" is 1 as well.
int LinkKind(const std::string& mimeType) {
    if (ContainsNoCase(mimeType, "Image")) return 1;
    if (ContainsNoCase(mimeType, "Movie")) return 2;
    return 0;
}

// The changes are applied from first to last, so a later entry for the same item wins. The control
// menu relies on this.
std::vector<ItemChange> Choices(Menu m, const Facts& f) {
    std::vector<ItemChange> out;
    auto enable = [&](const char* item, bool on) { out.push_back({item, true, on, false, ""}); };
    auto caption = [&](const char* item, const char* text) { out.push_back({item, false, false, true, text}); };
    switch (m) {
        case Menu::Image: {
            const char* linkItems[] = {"mnuRPRC_Img_OpenLink", "mnuRPRC_Img_OpenLinkNewPanel",
                                       "mnuRPRC_Img_SaveLinkedImage", "mnuRPRC_Img_CopyHref", "mnuRPRC_Img_Link_Prop"};
            for (const char* item : linkItems) enable(item, f.linked);
            // An unlinked image gets no caption entry, so the disabled item keeps its last text.
            if (f.linked) {
                const char* text = f.linkKind == 1   ? "Save Linked Image File..."
                                   : f.linkKind == 2 ? "Save Linked Movie File..."
                                                     : "Save Target...";
                caption("mnuRPRC_Img_SaveLinkedImage", text);
                enable("mnuRPRC_Img_SaveLinkedImage", true);
            }
            // Document 0 is the top one, so both numbers must be at least 1: last document 2 with
            // a click in 0 leaves the item off.
            enable("mnuRPRC_Img_Frame_Prop", f.uboundSinks >= 1 && f.frameUserClicked >= 1);
            break;
        }
        case Menu::Control: {
            // All six go off first, so that nothing stays on from the last right-click; the tests
            // below only turn items on.
            for (const char* item : {"mnuRPRC_Ctrl_Paste", "mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Delete",
                                     "mnuRPRC_Ctrl_SelectAll", "mnuRPRC_Ctrl_Undo", "mnuRPRC_Ctrl_Copy"})
                enable(item, false);
            // The comparison is case-sensitive: "Text" or "password" leaves Paste and Select All
            // off.
            if (f.elementType == "textarea" || f.elementType == "text") {
                if (f.clipboardHasText) enable("mnuRPRC_Ctrl_Paste", true);
                if (f.hasValue) enable("mnuRPRC_Ctrl_SelectAll", true);
            }
            if (f.selected)
                for (const char* item : {"mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Delete"})
                    enable(item, true);
            if (f.undoEnabled) enable("mnuRPRC_Ctrl_Undo", true);
            break;
        }
        case Menu::Link:
            enable("mnuRPRC_Link_CopySelectedHTML", f.selected);
            enable("mnuRPRC_Link_CopySelectedText", f.selected);
            break;
        case Menu::Page: {
            // uboundSinks is the last document's number, not a count, so 0 means the top document
            // alone.
            const bool frames = f.uboundSinks > 0;
            enable("mnuRPRC_DocFramePrint", frames);
            enable("mnuRPRC_FrameDocProperties", frames);
            // Both captions are given either way, because the item keeps the text of the last
            // menu.
            caption("mnuRPRC_DocEMailPage", frames ? "E-Mail This Frame as Web Page" : "E-Mail This Web Page as Web Page");
            caption("mnuRPRC_DocEMailLink", frames ? "E-Mail This Frame as Link" : "E-Mail This Web Page as Link");
            break;
        }
        case Menu::None: break;
    }
    return out;
}

namespace {
// Sets the items from the page as it is now and shows the menu.
void ShowNow(cSinkArrayClass& panel, Menu m, const ComPtr<IDispatch>& element, const ComPtr<IDispatch>& target) {
    // The page's reads let events run: the panel and the sink read stay held.
    const std::shared_ptr<cSinkArrayClass> keep = panel.weak_from_this().lock();
    try {
        // The element's own document is the one clicked in.
        if (element) {
            // Stays null if the read fails; the loop is then skipped and FrameUserClicked keeps
            // its value.
            ComPtr<IDispatch> owner;
            try {
                owner = lb::GetNamed(element.get(), "ownerDocument").asDispatch();
            } catch (...) {
            }
            // The bound is inclusive: a last number of 2 tries 0, 1 and 2. With no match
            // FrameUserClicked is unchanged.
            for (std::int16_t i = 0; owner && i <= panel.UboundSink_Array(); ++i)
                if (panel.Sink(i).m_docHTML() == owner.get()) {
                    panel.FrameUserClicked = i;
                    break;
                }
        }
        // Must follow the loop, which may have just changed FrameUserClicked.
        const std::shared_ptr<cClassOIESink> d = panel.SinkHeld(panel.FrameUserClicked);
        Facts f;
        f.selected = !d->SelectedText(false).empty();
        ComPtr<IDispatch> context = element;
        if (element) {
            // A picture or text inside a link stands for the link.
            try {
                // closest starts at the element itself, so a link finds itself. Without a match or
                // on a failure the element stays the context.
                ComPtr<IDispatch> link =
                    lb::CallNamed(element.get(), "closest", {Variant(std::string("a[href],area[href]"))}).asDispatch();
                if (link) context = link;
            } catch (...) {
            }
        } else {
            context = d->ActiveElem();
        }
        // Set before the None test, so that the engine's own menu also leaves the surrounding link
        // as context element.
        Panels.ContextElement = context;
        if (m == Menu::None) return;
        // The picture itself, not the link around it. Other menus leave the earlier value in
        // place.
        if (m == Menu::Image) ContextDocument = element;
        f.linked = !Named(context.get(), "href").empty();
        f.linkKind = LinkKind(Named(context.get(), "mimeType"));
        f.uboundSinks = panel.UboundSink_Array();
        f.frameUserClicked = panel.FrameUserClicked;
        IContextMenuHost* host = ContextMenuHost();
        if (m == Menu::Control) {
            f.elementType = Named(context.get(), "Type");
            f.hasValue = !Named(context.get(), "Value").empty();
            if ((f.elementType == "text" || f.elementType == "textarea") && host)
                f.clipboardHasText = !host->ClipboardText().empty();
            if (!f.selected) f.selected = HasOwnSelection(context.get());
            // Only the control menu needs the command target. Without one, error 91 is reported
            // and no menu appears.
            if (!target) RaiseError(91);
            f.undoEnabled = (lb::CallNamed(target.get(), "QueryStatus", {Variant(kUndo)}).asI4() & kEnabled) != 0;
        }
        if (!host) return;
        for (const ItemChange& c : Choices(m, f)) {
            if (c.setCaption) host->SetContextItemCaption(c.item, c.caption);
            if (c.setEnabled) host->SetContextItemEnabled(c.item, c.enabled);
        }
        // Comes last: the call returns only when the menu has closed, so the items must be set by
        // now.
        host->ShowContextPopup(MenuName(m));
    } catch (...) {
        ReportFailure();
    }
}
}  // namespace

bool ShowContextMenu(cSinkArrayClass& panel, std::int32_t kind, IDispatch* commandTarget, IDispatch* element) {
    // Stays false if the lookup of the clicked document fails, so the engine then shows its own
    // menu.
    bool handled = false;
    try {
        // The clicked document must still be one of the panel's.
        panel.Sink(panel.FrameUserClicked);
        // Recorded before the kind is looked at, so kinds left to the engine set the targets too.
        ContextCommandTarget = ComPtr<IDispatch>(commandTarget);
        Panels.ContextElement = ComPtr<IDispatch>(element);
        const Menu m = MenuFor(kind);
        handled = m != Menu::None;
        // The lambda holds its own references until ShowNow has run. It takes the panel by number
        // and looks it up again at that time.
        ComPtr<IDispatch> el(element), target(commandTarget);
        // The page cannot be read, nor a menu run, while the engine waits for
        // this answer: the rest comes at the next idle turn.
        auto later = [m, el, target](std::int16_t p) { ShowNow(Panel(p), m, el, target); };
        // Without a panel host there is no idle turn to wait for, so the work runs at once.
        if (PanelHost())
            AfterIdleForPanel(panel, later);
        else
            later(panel.ElemNum);
    } catch (...) {
        ReportFailure();
    }
    return handled;
}

}  // namespace contextmenu
}  // namespace tabrelle
