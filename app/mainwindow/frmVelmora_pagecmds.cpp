// The form's the File menu's page commands and the page context menus.
#include <algorithm>
#include <stdexcept>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/mstream.h>
#include <wx/print.h>

#include "app/dialogs/sourceview/GetRawHTMLFromDoc.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/frmImageDownload.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/pagecmds_registry.h"
#include "app/mainwindow/pagecmds_rules.h"
#include "app/mainwindow/printpreview.h"
#include "app/panels/alertmail.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/contextmenu.h"
#include "app/panels/doccommands.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"

namespace tabrelle {

namespace lb = latebound;
using pagecmds::Command;

namespace {

constexpr const char* kCrLf = "\r\n";
// Added to the message box flags. Among Yes, No and Cancel the second button is No, so pressing
// Enter at the framed page question sends no mail.
constexpr unsigned kDefaultButton2 = 256;

// Needs an exception in flight, since CurrentError describes the one being handled. PrintPage
// calls it directly; the other handlers come here through Trapped.
void ReportHandler(const std::string& name) {
    const TrappedError e = CurrentError();
    popUpMsgBox(name + " Module Error #: " + std::to_string(e.number) + kCrLf + e.description, true, false);
}

// Takes a std::string because ContextItem_Click builds its handler name at run time. An exception
// ends only the body passed in: what a handler does after this call, such as clearing targets or
// taking the focus, still happens.
template <typename Fn>
void Trapped(const std::string& name, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        ReportHandler(name);
    }
}

cSinkArrayClass& ActivePanelState() { return Panel(Panels.ActivePanel); }

std::string Named(IDispatch* obj, const char* name) {
    // A missing object becomes error 91, the Visual Basic number for an object that is not set.
    // Callers can thus pass a pointer unchecked and let their own catch deal with it.
    if (!obj) RaiseError(91);
    return lb::GetNamed(obj, name).asString();
}

void PutClipboardText(const std::string& text) {
    // When another program holds the clipboard the copy is dropped without a message, and the old
    // contents stay.
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->Clear();
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

// The engine's page commands on a browser element (the active panel's
// when none is given).
class BrowserCommands : public pagecmds::ICommandSide {
public:
    // Without a browser the active panel's is looked up at each call, not fixed at construction.
    // Pass one to tie the commands to a certain page, as the preview's print does.
    explicit BrowserCommands(ComPtr<IDispatch> browser = nullptr) : browser_(std::move(browser)) {}
    std::int32_t QueryStatusWB(std::int32_t id) override {
        return lb::CallNamed(Browser().get(), "QueryStatusWB", {Variant(id)}).asI4();
    }
    void ExecWB(std::int32_t id, std::int32_t option) override {
        // The two empty variants fill the command's input and output arguments, which none of
        // these commands uses.
        lb::CallNamed(Browser().get(), "ExecWB", {Variant(id), Variant(option), Variant(), Variant()});
    }
    void Message(const std::string& text) override { winui::MsgBox(text, winui::vbOKOnly, ""); }
    void Report(const std::string& text) override { popUpMsgBox(text, true, false); }
    // Meant to be called while an exception is being handled; number and description then belong
    // to that exception.
    std::pair<std::int32_t, std::string> LastError() override {
        const TrappedError e = CurrentError();
        return {e.number, e.description};
    }

protected:
    ComPtr<IDispatch> Browser() const {
        ComPtr<IDispatch> b = browser_ ? browser_ : ActivePanelState().WebBrowser();
        // Raising 91 here keeps a null browser from reaching the late-bound calls, so the methods
        // above need no check of their own.
        if (!b) RaiseError(91);
        return b;
    }

private:
    ComPtr<IDispatch> browser_;
};

// cEmail of the e-mail library.
class LibraryComposer final : public frmVelmora::PageMailComposer {
public:
    LibraryComposer() {
        // The object is made in the constructor, and a failure raises 429, the Visual Basic number
        // for a component that cannot be created. A composer that exists therefore holds an
        // object, and the methods below use it unchecked.
        if (FAILED(com::CreateObject("Ov_EMailer.cEmail", &obj_)) || !obj_) RaiseError(429);
    }
    void SetInfoLabel(const std::string& text) override { lb::PutNamed(obj_.get(), "InfoLabel", Variant(text)); }
    void SendEMail(const std::string& body, const std::string& subject, const std::string& to,
                   const std::string& server, const std::string& from, bool showErrors, bool html) override {
        // The arguments go by position, so their order here is part of the library call: the two
        // trailing flags are showErrors and then html.
        lb::CallNamed(obj_.get(), "SendEMail",
                      {Variant(body), Variant(subject), Variant(to), Variant(server), Variant(from),
                       Variant(showErrors), Variant(html)});
    }

private:
    ComPtr<IDispatch> obj_;
};

// Ties a command's name to its caption. The name must match a row of the command table exactly,
// since BuildPageCommands pairs the two by it.
struct ContextItemDef {
    const char* name;
    const char* caption;
};

// The order of the entries here does not set the order in the menu; the command table's rows do. A
// new item needs a row there, an entry here and a branch in ContextItem_Click.
const ContextItemDef kLinkItems[] = {
    {"mnuRPRC_Link_Open", "Follow Link"},
    {"mnuRPRC_Link_OpenNewPanel", "Open Link in New Panel"},
    {"mnuRPRC_Link_SaveAs", "Save Target..."},
    {"mnuRPRC_Link_CopyHREF", "Copy Shortcut (URL)"},
    {"mnuRPRC_Link_CopySelectedText", "Copy Selected Text"},
    {"mnuRPRC_Link_CopySelectedHTML", "Copy Selected Text (HTML)"},
    {"mnuRPRC_Link_Properties", "Link Properties"},
};
// Apart from Properties, these items run through EditingCommandOf, so a new editing item needs its
// id there as well.
const ContextItemDef kCtrlItems[] = {
    {"mnuRPRC_Ctrl_Undo", "Undo"},   {"mnuRPRC_Ctrl_Cut", "Cut"},
    {"mnuRPRC_Ctrl_Copy", "Copy"},   {"mnuRPRC_Ctrl_Paste", "Paste"},
    {"mnuRPRC_Ctrl_Delete", "Delete"}, {"mnuRPRC_Ctrl_SelectAll", "Select All"},
    {"mnuRPRC_Ctrl_Properties", "Properties"},
};
const ContextItemDef kImgItems[] = {
    {"mnuRPRC_Img_OpenLink", "Follow Link"},
    {"mnuRPRC_Img_OpenLinkNewPanel", "Open Link in New Panel"},
    {"mnuRPRC_Img_CopyHref", "Copy Shortcut (URL)"},
    {"mnuRPRC_Img_SaveImageAs", "Save This Image as..."},
    {"mnuRPRC_Img_SaveLinkedImage", "Save Linked Image..."},
    {"mnuRPRC_Img_Properties", "Image Properties"},
    {"mnuRPRC_Img_Link_Prop", "Link Properties"},
    {"mnuRPRC_Img_Frame_Prop", "Frame or Embedded Obj. Properties"},
};
const ContextItemDef kDocItems[] = {
    {"mnuRPRC_DocNewBlank", "Open New Blank Browser Panel"},
    {"mnuRPRC_DocNewSameURL", "Open This URL in New Browser Panel"},
    {"mnuRPRC_DocRefresh", "Refresh"},
    {"mnuRPRC_DocEMailPage", "E-Mail This Web Page as Web Page"},
    {"mnuRPRC_DocEMailLink", "E-Mail This Web Page as Link"},
    {"mnuRPRC_DocFramePrint", "Print Only This frame"},
    {"mnuRPRC_DocPrint", "Print Document"},
    {"mnuRPRC_DocFavoritesAdd", "Add to Favorites"},
    {"mnuRPRC_DocProperties", "Document Properties"},
    {"mnuRPRC_FrameDocProperties", "Frame Properties"},
};

// Exec ids of the form-control menu's editing items.
std::int32_t EditingCommandOf(const std::string& name) {
    if (name == "mnuRPRC_Ctrl_Undo") return 43;
    if (name == "mnuRPRC_Ctrl_Cut") return 16;
    if (name == "mnuRPRC_Ctrl_Copy") return 15;
    if (name == "mnuRPRC_Ctrl_Paste") return 26;
    if (name == "mnuRPRC_Ctrl_Delete") return 17;
    if (name == "mnuRPRC_Ctrl_SelectAll") return 31;
    // Zero stands for a name that is no editing item. ContextItem_Click uses the result as a
    // condition, so zero passes the name on to the next branch.
    return 0;
}

}  // namespace

// The main window as the right-click menus' host and the transfer windows' host.
class frmVelmora::PageCmdsHosts final : public IContextMenuHost, public transfers::ITransferHost {
public:
    // Registers itself at once. The host calls can therefore arrive before BuildPageCommands has
    // made the menu items, which is why the methods below test for null.
    explicit PageCmdsHosts(frmVelmora& form) : form_(form) {
        SetContextMenuHost(this);
        transfers::SetTransferHost(this);
    }
    // Another host may have registered itself by now, also when pageCmdsHosts_ is replaced: the
    // new object is constructed before the old one is destroyed. Only this object's own entries
    // are withdrawn.
    ~PageCmdsHosts() override {
        if (ContextMenuHost() == this) SetContextMenuHost(nullptr);
        if (transfers::TransferHost() == this) transfers::SetTransferHost(nullptr);
    }

    // Filled by the build step of BuildPageCommands and read through ContextItem and ContextMenu.
    // Separators are kept here too, under their own names. The pointers do not own the items.
    std::map<std::string, wxMenuItem*> items;
    std::map<std::string, wxMenu*> menus;

    // ---- IContextMenuHost ----
    void SetContextItemEnabled(const std::string& item, bool enabled) override {
        // A name that is not in the map is ignored, so a caller may address an item that was never
        // built.
        if (wxMenuItem* i = form_.ContextItem(item)) i->Enable(enabled);
    }
    void SetContextItemCaption(const std::string& item, const std::string& caption) override {
        if (wxMenuItem* i = form_.ContextItem(item)) i->SetItemLabel(wxString::FromUTF8(caption));
    }
    void ShowContextPopup(const std::string& menu) override {
        wxMenu* m = form_.ContextMenu(menu);
        if (!m) return;
        // When PopupContextMenu is set it takes the menu in place of the toolkit's popup.
        if (form_.PopupContextMenu)
            form_.PopupContextMenu(m);
        else
            form_.PopupMenu(m);
    }
    std::string ClipboardText() override {
        std::string text;
        // An empty result means either that the clipboard could not be opened or that it holds no
        // text; callers cannot tell the two apart.
        if (!wxTheClipboard->Open()) return text;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
        }
        wxTheClipboard->Close();
        return text;
    }

    // ---- transfers::ITransferHost ----
    void EnableMarkImages(bool enabled) override {
        // The menu item and the toolbar button are kept in step. The button is set even when the
        // item does not exist yet.
        if (form_.fmuFileMarkImages) form_.fmuFileMarkImages->Enable(enabled);
        form_.SetToolbarItemEnabled("Toolbar2:MARKIMAGE", enabled);
    }
    void SetMarkImagesCaption(const std::string& caption) override {
        if (!form_.fmuFileMarkImages) return;
        form_.fmuFileMarkImages->SetItemLabel(wxString::FromUTF8(caption));
        // Setting the label replaces the item's whole text, so the shortcut has to be shown again
        // after each change of caption.
        winui::ShowMenuShortcut(form_.fmuFileMarkImages, 'I', winui::kCtrlMask);
    }
    // The form's transfer control runs one blocking fetch at a time and has
    // nothing in flight once control is back here.
    void CancelInet() override {}
    void ClearActivePanelImageSinks() override {
        cSinkArrayClass& p = ActivePanelState();
        // The upper bound is inclusive: with 2, documents 0, 1 and 2 lose their image sinks. A
        // bound of -1 makes no turn at all.
        for (std::int16_t d = 0; d <= p.UboundSink_Array(); ++d) p.Sink(d).KillImageSinks();
    }
    void RenewAllPanelImageSinks() override {
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) Panel(p).enumImagesSinkArray();
    }

private:
    frmVelmora& form_;
};

// Deleting here, where the class is complete, runs the destructor that withdraws the two host
// registrations.
void frmVelmora::PageCmdsDeleter::operator()(PageCmdsHosts* p) const { delete p; }

// Gives null for an unknown name and also before BuildPageCommands has made the maps. The lookup
// uses find, because indexing the map would add a null entry under the asked name.
wxMenuItem* frmVelmora::ContextItem(const std::string& name) {
    if (!pageCmdsHosts_) return nullptr;
    auto it = pageCmdsHosts_->items.find(name);
    return it == pageCmdsHosts_->items.end() ? nullptr : it->second;
}

wxMenu* frmVelmora::ContextMenu(const std::string& name) {
    if (!pageCmdsHosts_) return nullptr;
    auto it = pageCmdsHosts_->menus.find(name);
    return it == pageCmdsHosts_->menus.end() ? nullptr : it->second;
}

void frmVelmora::BuildPageCommands() {
    // Comes first because the build step below stores menus and items in this object's maps.
    pageCmdsHosts_.reset(new PageCmdsHosts(*this));

    // ---- File menu ----
    if (mnuFile->GetMenuItemCount() > 0) mnuFile->AppendSeparator();
    fmuFileEMail = new wxMenu;
    fmuFileEMailPage = fmuFileEMail->Append(wxID_ANY, "As Web Page");
    fmuFileEMailLink = fmuFileEMail->Append(wxID_ANY, "As Link");
    // The submenu only needs its id known under the command name; the two entries inside it carry
    // the handlers.
    Commands.AttachItem("fmuFileEMail", mnuFile->AppendSubMenu(fmuFileEMail, "E-Mail Web Page")->GetId());
    fmuSaveWebPageAs = mnuFile->Append(wxID_ANY, "&Save Web Page As");
    fmuPageSetup = mnuFile->Append(wxID_ANY, "Page Se&tup");
    fmuPrintPreview = mnuFile->Append(wxID_ANY, "Print Pre&view");
    fmuFilePrint = mnuFile->Append(wxID_ANY, "&Print");
    // Ctrl+I is shown, not registered: the form's key handling runs it (only
    // while the item is enabled), so the key never acts twice.
    fmuFileMarkImages = mnuFile->Append(wxID_ANY, pagecmds::kMarkCaption);
    winui::ShowMenuShortcut(fmuFileMarkImages, 'I', winui::kCtrlMask);
    AddCommand("fmuFileEMailPage", fmuFileEMailPage, [this] { fmuFileEMailPage_Click(); });
    AddCommand("fmuFileEMailLink", fmuFileEMailLink, [this] { fmuFileEMailLink_Click(); });
    AddCommand("fmuSaveWebPageAs", fmuSaveWebPageAs, [this] { fmuSaveWebPageAs_Click(); });
    AddCommand("fmuPageSetup", fmuPageSetup, [this] { fmuPageSetup_Click(); });
    AddCommand("fmuPrintPreview", fmuPrintPreview, [this] { fmuPrintPreview_Click(); });
    AddCommand("fmuFilePrint", fmuFilePrint, [this] { fmuFilePrint_Click(); });
    // Ctrl+I runs it only while the item is enabled.
    AddGuardedCommand("fmuFileMarkImages", fmuFileMarkImages, [this] { fmuFileMarkImages_Click(); });
    RegisterMenuItem("fmuFileEMailPage", fmuFileEMailPage);
    RegisterMenuItem("fmuFileEMailLink", fmuFileEMailLink);
    RegisterMenuItem("fmuSaveWebPageAs", fmuSaveWebPageAs);
    RegisterMenuItem("fmuPageSetup", fmuPageSetup);
    RegisterMenuItem("fmuPrintPreview", fmuPrintPreview);
    RegisterMenuItem("fmuFilePrint", fmuFilePrint);
    RegisterMenuItem("fmuFileMarkImages", fmuFileMarkImages);

    // ---- the right-click menus ----
    // Each menu is built in its rows' order; an item's caption is its
    // definition's, and a separator before it takes the row's name for it.
    auto build = [this](wxMenu*& menu, const char* name, const ContextItemDef* defs, std::size_t n) {
        // The menu is passed by reference, so this sets the form's own member. It is also filed by
        // name, the way ShowContextPopup asks for it.
        menu = new wxMenu;
        pageCmdsHosts_->menus[name] = menu;
        // The rows decide which items appear and in what order. A definition without a row is
        // never shown.
        for (const commands::Row* row : Commands.RowsOf(name)) {
            const ContextItemDef* d = std::find_if(defs, defs + n, [&](const ContextItemDef& c) { return c.name == row->name; });
            // A row without a caption is a mistake in the tables, not something a user can cause,
            // so it stops the building with an exception instead of leaving a gap in the menu.
            if (d == defs + n) throw std::logic_error("command " + row->name + " has no caption");
            // The separator gets a name of its own in the map, so it can be reached like an item.
            if (row->separatorBefore) pageCmdsHosts_->items[row->separatorName] = menu->AppendSeparator();
            wxMenuItem* item = menu->Append(wxID_ANY, wxString::FromUTF8(d->caption));
            pageCmdsHosts_->items[row->name] = item;
            // The handler keeps its own copy of the name and does not depend on the row pointer
            // later on.
            const std::string itemName = row->name;
            AddCommand(itemName, item, [this, itemName] { ContextItem_Click(itemName); });
        }
    };
    build(mnuRPRC_Link, "mnuRPRC_Link", kLinkItems, std::size(kLinkItems));
    build(mnuRPRC_Ctrl, "mnuRPRC_Ctrl", kCtrlItems, std::size(kCtrlItems));
    build(mnuRPRC_Img, "mnuRPRC_Img", kImgItems, std::size(kImgItems));
    build(mnuRPRC_Doc, "mnuRPRC_Doc", kDocItems, std::size(kDocItems));

    // The interval is in milliseconds. Nothing starts the timer here; once started, it clicks the
    // stored element after an eighth of a second.
    TimerLinkClick.SetInterval(125);
    TimerLinkClick.OnTimer = [this] { TimerLinkClick_Timer(); };
    RegisterSingleTimer("TimerLinkClick", &TimerLinkClick);
    TimerNewPanelRequest.SetInterval(pagecmds::kNewPanelRequestMs);
    TimerNewPanelRequest.OnTimer = [this] {
        // Withdraws a request for a new panel when its time is up. Without this, the flags raised
        // by ContextItem_Click for a click that opened nothing would apply to some later
        // navigation.
        TimerNewPanelRequest.SetEnabled(false);
        Flags.OpenInNewPanelRequested = false;
        Panels.JavaScriptClicked = false;
    };
    // The panels' host is made after the areas are built.
    CallAfter([this] { PanelHostImpl().ClearContextTargetsHook = [this] { ClearContextTargets(); }; });

    // The engine waits for the answer: it is decided here at once; the menu
    // itself comes at the next idle turn.
    WebBrowser1_ShowContextMenu = [this](std::int16_t index, std::vector<Variant>& args) {
        // The arguments used are 0 for the kind, 2 for the command target, 3 for the element and 4
        // for the answer. With fewer than five there is nowhere to put an answer.
        if (args.size() < 5) return;
        try {
            EngineNotificationScope scope;
            const std::int16_t p = FindPanelByControlIndex(index);
            if (p < 0) {
                // A panel being deleted: no menu of ours, none of the engine's.
                args[4] = Variant(false);
                return;
            }
            // The document last clicked in may be gone with the page it was
            // part of: the top document then (the menu finds the element's own).
            cSinkArrayClass& panel = Panel(p);
            // FrameUserClicked indexes the panel's documents, with 0 as the top one. If 3 is left
            // over from a framed page and the bound is now 0, it becomes 0 before anything reads
            // it.
            if (panel.FrameUserClicked < 0 || panel.FrameUserClicked > panel.UboundSink_Array()) panel.FrameUserClicked = 0;
            const std::int32_t kind = args[0].asI4();
            ComPtr<IDispatch> target = args[2].asDispatch();
            ComPtr<IDispatch> element = args[3].asDispatch();
            const bool handled = contextmenu::ShowContextMenu(panel, kind, target.get(), element.get());
            // The answer tells the engine whether to show its own menu, so it is the opposite of
            // handled: a menu shown by the form answers false.
            args[4] = Variant(!handled);
        } catch (...) {
            // The error is read here, while it is being handled, and turned into text. The message
            // box waits for CallAfter, so the engine gets its reply first and is not held up by an
            // open dialog.
            const TrappedError e = CurrentError();
            const std::string text = "WebBrowser1_ShowContextMenu Module Error #: " + std::to_string(e.number) +
                                     kCrLf + e.description;
            CallAfter([text] { popUpMsgBox(text, true, false); });
        }
    };
}

// Drops the references to the right-clicked element, its command target and its document, so a
// page that has been left is not kept alive by them. Call it only when the command is finished,
// since later uses would find nothing and raise 91.
void frmVelmora::ClearContextTargets() {
    Panels.ContextElement = nullptr;
    ContextCommandTarget = nullptr;
    ContextDocument = nullptr;
}

void frmVelmora::TimerLinkClick_Timer() {
    Trapped("TimerLinkClick_Timer", [&] {
        // Turned off before the click, so the timer acts once per start even when the click fails.
        TimerLinkClick.SetEnabled(false);
        // The targets may have been cleared between the start of the timer and this tick.
        if (!Panels.ContextElement) RaiseError(91);
        lb::CallNamed(Panels.ContextElement.get(), "click");
    });
}

// ---- right-click menu items ----

void frmVelmora::ContextItem_Click(const std::string& name) {
    // Receives the clicks of all four right-click menus, told apart by name. The branches up to
    // the general one return early because each has its own way of reporting errors or clearing
    // the targets.
    if (name == "mnuRPRC_Link_CopyHREF" || name == "mnuRPRC_Img_CopyHref") {
        // The right-clicked link, not whatever has the focus; failures are silent.
        try {
            // If no element is stored or the read fails, the exception skips the copy and the
            // clipboard keeps what it had. The targets are cleared either way.
            const std::string href = Named(Panels.ContextElement.get(), "href");
            PutClipboardText(href);
        } catch (...) {
        }
        ClearContextTargets();
        return;
    }
    if (name == "mnuRPRC_DocEMailPage") return mnuRPRC_DocEMailPage_Click();
    if (name == "mnuRPRC_DocEMailLink") return mnuRPRC_DocEMailLink_Click();
    if (name == "mnuRPRC_DocPrint") return fmuFilePrint_Click();
    // This handler clears the targets itself once the frame has been printed.
    if (name == "mnuRPRC_DocFramePrint") return mnuRPRC_DocFramePrint_Click();
    if (name == "mnuRPRC_Img_SaveLinkedImage") {
        try {
            // Has its own error wording and leaves the context targets as they are.
            doccommands::SaveTargetImageAS(ActivePanelState());
        } catch (...) {
            const TrappedError e = CurrentError();
            popUpMsgBox("Save Image Link Error: " + std::to_string(e.number) + kCrLf + e.description, true, false);
        }
        return;
    }
    if (name == "mnuRPRC_Img_Properties") {
        try {
            ComPtr<IDispatch> b = ActivePanelState().WebBrowser();
            if (!b) RaiseError(91);
            const std::int32_t status = lb::CallNamed(b.get(), "QueryStatusWB", {Variant(std::int32_t{10})}).asI4();
            // Bit 2 of the status says that the command is enabled. A status of 3 has it and runs
            // the command; a status of 1, known but not enabled, leads to the message.
            if (status & 2)
                lb::CallNamed(b.get(), "ExecWB", {Variant(std::int32_t{10}), Variant(std::int32_t{0}), Variant(), Variant()});
            else
                winui::MsgBox("The Properties Command is Currently Disabled", winui::vbOKOnly, "");
        } catch (...) {
            const TrappedError e = CurrentError();
            // Error 445, in Visual Basic an action the object does not support, is passed over
            // without a message. The targets are still cleared below.
            if (e.number != 445) popUpMsgBox("Properties Error: " + e.description, true, false);
        }
        ClearContextTargets();
        return;
    }

    // The rest report in the one form and, but for the three noted, clear the targets.
    bool clears = true;
    Trapped(name + "_Click", [&] {
        cSinkArrayClass& panel = ActivePanelState();
        // Follows the right-clicked element by clicking it in the page, so the page's own click
        // handlers take part, unlike a navigation to its address.
        auto follow = [&](bool newPanel) {
            IDispatch* el = Panels.ContextElement.get();
            if (!el) RaiseError(91);
            if (newPanel) {
                // The flags must be up before the click, because the click is what brings the
                // request for a new window.
                Flags.OpenInNewPanelRequested = true;
                if (pagecmds::IsScriptHref(Named(el, "href"))) Panels.JavaScriptClicked = true;
                // Switching the timer off and on gives this request a full interval, even when an
                // earlier one was still running out.
                TimerNewPanelRequest.SetEnabled(false);
                TimerNewPanelRequest.SetEnabled(true);
            }
            lb::CallNamed(el, "focus");
            lb::CallNamed(el, "click");
        };
        auto addPanel = [&](const Variant& url) {
            std::int16_t n = -1;
            // AddWebBrowser answers false when no panel could be made, which is reported here as a
            // plain message and not as an error.
            if (!AddWebBrowser(n, url, Variant(""), false))
                popUpMsgBox("Could Not Add New WebBrowser Panel in Open New Panel Doc Menu Item", true, false);
        };
        if (name == "mnuRPRC_Link_Open" || name == "mnuRPRC_Img_OpenLink") {
            follow(false);
        } else if (name == "mnuRPRC_Link_OpenNewPanel" || name == "mnuRPRC_Img_OpenLinkNewPanel") {
            follow(true);
        } else if (name == "mnuRPRC_Link_SaveAs") {
            doccommands::SaveTargetAS(panel);
        } else if (name == "mnuRPRC_Link_CopySelectedText" || name == "mnuRPRC_Link_CopySelectedHTML") {
            // One branch serves both copy commands; the second argument is true only for the HTML
            // one.
            PutClipboardText(doccommands::SelectionText(panel, name == "mnuRPRC_Link_CopySelectedHTML"));
        } else if (name == "mnuRPRC_Link_Properties") {
            doccommands::LinkPropertiesURL(panel);
        } else if (const std::int32_t id = EditingCommandOf(name)) {
            // The editing commands go to the target kept from the right click, which need not be
            // what has the focus now. Without one, error 91 is reported.
            if (!ContextCommandTarget) RaiseError(91);
            lb::CallNamed(ContextCommandTarget.get(), "Exec", {Variant(id), Variant(std::int32_t{0}), Variant(), Variant()});
        } else if (name == "mnuRPRC_Ctrl_Properties") {
            doccommands::CtrlProperties(panel);
        } else if (name == "mnuRPRC_Img_SaveImageAs") {
            doccommands::SaveImageAs(panel);
        } else if (name == "mnuRPRC_Img_Link_Prop") {
            // Set before the call, so the targets are kept even when the command then fails.
            clears = false;
            doccommands::LinkPropertiesURL(panel);
        } else if (name == "mnuRPRC_Img_Frame_Prop") {
            clears = false;
            panel.oIESinkDocProp(panel.FrameUserClicked);
        } else if (name == "mnuRPRC_DocNewBlank") {
            addPanel(Variant(std::string("about:blank")));
        } else if (name == "mnuRPRC_DocNewSameURL") {
            ComPtr<IDispatch> b = panel.WebBrowser();
            if (!b) RaiseError(91);
            addPanel(Variant(Named(b.get(), "LocationURL")));
        } else if (name == "mnuRPRC_DocRefresh") {
            // -1 is passed in place of a panel number to reload the active panel.
            std::int16_t active = -1;
            ReloadPanel(active);
        } else if (name == "mnuRPRC_DocFavoritesAdd") {
            doccommands::DocAddFav(panel);
        } else if (name == "mnuRPRC_DocProperties") {
            doccommands::DocProperties(panel);
        } else if (name == "mnuRPRC_FrameDocProperties") {
            clears = false;
            doccommands::DocFrameProperties(panel);
        }
    });
    // Stands outside Trapped, so the targets are also cleared after a reported error. A name that
    // matches no branch ends here as well, having done nothing else.
    if (clears) ClearContextTargets();
}

void frmVelmora::mnuRPRC_DocFramePrint_Click() {
    Trapped("mnuRPRC_DocFramePrint_Click", [&] {
        // The store is declared before the scope that uses it and is therefore destroyed after it.
        pagecmds::RegistryPageSetup store;
        pagecmds::HeaderFooterScope scope(store);
        cSinkArrayClass& panel = ActivePanelState();
        doccommands::DocFramePrint(panel, panel.FrameUserClicked);
        ClearContextTargets();
        // Restoring is an explicit step inside the trapped body, so an error raised while the
        // settings are put back is reported like any other.
        scope.Restore();
    });
    // Runs after a failure too: pending events are handled first, then the form takes the focus
    // back.
    winui::DoEvents();
    SetFocus();
}

// ---- File menu: the engine's commands ----

void frmVelmora::PrintPage(ComPtr<IDispatch> browser) {
    // Prints the given page, or the active panel's when browser is null. It catches for itself
    // because the preview's print button comes here without passing fmuFilePrint_Click, and errors
    // appear under that name in both cases.
    try {
        pagecmds::RegistryPageSetup store;
        pagecmds::HeaderFooterScope scope(store);
        BrowserCommands side(std::move(browser));
        pagecmds::RunCommand(Command::Print, side);
        scope.Restore();
    } catch (...) {
        ReportHandler("fmuFilePrint_Click");
    }
}

void frmVelmora::fmuFilePrint_Click() {
    PrintPage(nullptr);
    winui::DoEvents();
    SetFocus();
}

void frmVelmora::fmuPageSetup_Click() {
    // Without a browser of its own, the side works on the active panel. RunCommand shows its
    // messages and reads errors through the same object.
    BrowserCommands side;
    pagecmds::RunCommand(Command::PageSetup, side);
    SetFocus();
}

void frmVelmora::fmuPrintPreview_Click() {
    const std::int16_t major = Settings.IEMajorVersion, minor = Settings.IEMinorVersion;
    if (major < 6 && minor < 5) {
        winui::MsgBox("You must upgrade Internet Explorer to Version 5.5 or higher to enable Print Preview functionality",
                      winui::vbInformation,
                      "Not Available in MSIE " + std::to_string(major) + "." + std::to_string(minor));
        return;
    }
    // The engine has no preview of its own: command 7 opens ours.
    class PreviewCommands final : public BrowserCommands {
    public:
        explicit PreviewCommands(frmVelmora& form) : form_(form) {}
        void ExecWB(std::int32_t id, std::int32_t option) override {
            // Only the preview's id is diverted. Status queries and other ids still go to the
            // engine, so RunCommand can ask first whether the command is available. The id is
            // taken from the command row, so the two cannot drift apart.
            if (id == pagecmds::RowFor(Command::PrintPreview).id)
                form_.OpenPrintPreview(Browser());
            else
                BrowserCommands::ExecWB(id, option);
        }

    private:
        frmVelmora& form_;
    } side(*this);
    pagecmds::RunCommand(Command::PrintPreview, side);
    // An open preview keeps the focus.
    if (!PrintPreviewWindow()) SetFocus();
}

// Searches the open windows instead of keeping a pointer, which would go stale when the user
// closes the preview. Frames already being deleted are skipped, as the toolkit destroys them only
// some time after the close.
wxFrame* frmVelmora::PrintPreviewWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* f = dynamic_cast<wxPreviewFrame*>(w); f && f->GetParent() == this && !f->IsBeingDeleted()) return f;
    return nullptr;
}

void frmVelmora::OpenPrintPreview(ComPtr<IDispatch> browser) {
    // There is one preview at a time: a second request brings the open one forward and does not
    // picture the page again.
    if (wxFrame* open = PrintPreviewWindow()) {
        open->Raise();
        return;
    }
    // The page's height, read first: the read brings its layout up to date,
    // and a page pictured just after it loaded can be a layout behind.
    std::int32_t height = 0;
    // A document without these properties is no obstacle. The height then stays 0, and the first
    // readable picture is tall enough.
    try {
        ComPtr<IDispatch> doc = lb::GetNamed(browser.get(), "Document").asDispatch();
        ComPtr<IDispatch> root = doc ? lb::GetNamed(doc.get(), "documentElement").asDispatch() : nullptr;
        if (root) height = lb::GetNamed(root.get(), "scrollHeight").asI4();
    } catch (...) {
    }
    // The whole document, not only what the panel shows.
    ComPtr<IDispatch> control = PanelBrowser(Panels.ActivePanel);
    // Shared, because the preview window goes on using the picture after this method has returned.
    auto picture = std::make_shared<wxImage>();
    // A picture shorter than the page is taken again, up to three times. With a height of 2400,
    // one of 900 leads to another try and one of 2400 ends the loop. After the third try the last
    // picture is used, even if it is still short.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Variant answer = lb::CallNamed(control.get(), "Snapshot", {Variant(true)});
        const std::vector<std::uint8_t>& bytes = answer.bytes();
        // The stream reads straight from the bytes held by the answer and makes no copy, so the
        // answer has to live until the picture is loaded.
        wxMemoryInputStream in(bytes.data(), bytes.size());
        if (bytes.empty() || !picture->LoadFile(in, wxBITMAP_TYPE_BMP) || !picture->IsOk())
            throw VbError(kErrInvalidCall, "Tabrelle", "The page could not be pictured for the preview.");
        if (picture->GetHeight() >= height) break;
    }
    std::string title;
    // The title is only a label, so a failure to read it leaves it empty and the preview opens all
    // the same.
    try {
        title = Named(browser.get(), "LocationName");
    } catch (...) {
    }
    // The callback holds its own reference to the browser, which stays valid for printing as long
    // as the preview keeps the callback.
    printpreview::ShowPreview(this, picture, printpreview::StoredPaper(), title, [this, browser] {
        // The page previewed, even when another panel became active since.
        PrintPage(browser);
    });
}

void frmVelmora::fmuSaveWebPageAs_Click() {
    BrowserCommands side;
    pagecmds::RunCommand(Command::SaveAs, side);
    SetFocus();
}

// ---- e-mail ----

void frmVelmora::SendPageMail(bool html, const std::string& body, const std::string& subject) {
    // MakeMailComposer, when set, supplies the composer; otherwise the e-mail library's is made.
    // If making it throws, the previous composer has not been touched yet.
    std::shared_ptr<PageMailComposer> composer =
        MakeMailComposer ? MakeMailComposer() : std::shared_ptr<PageMailComposer>(std::make_shared<LibraryComposer>());
    // The previous composer is set aside, not released, so its object lives on when a second mail
    // is begun while the first may still be in use.
    if (MailComposer) RetiredMailComposers.push_back(MailComposer);
    MailComposer = composer;
    const pagecmds::MailRow row = pagecmds::MailRowFor(html ? pagecmds::MailKind::FilePage : pagecmds::MailKind::FileLink);
    composer->SetInfoLabel(row.infoLabel);
    // The recipient is left empty. Whether the mail is HTML follows the chosen row, and the html
    // parameter only selects that row.
    composer->SendEMail(body, subject, "", Settings.SMTPServer, Settings.SMTPFrom, true, row.html);
}

void frmVelmora::fmuFileEMailLink_Click() {
    // Without mail settings the command ends here, before anything is read from the panel.
    if (!CheckSMTPConfigured()) return;
    cSinkArrayClass& panel = ActivePanelState();
    const std::string url = URLBoxText();
    SendPageMail(false, pagecmds::LinkBody(url), pagecmds::SubjectOf(panel.DocTitle, url));
}

void frmVelmora::fmuFileEMailPage_Click() {
    if (!CheckSMTPConfigured()) return;
    // Held across the question and the page read; a panel closed meanwhile
    // gets no mail.
    const std::shared_ptr<cSinkArrayClass> panel = Panels.SinkArray.at(static_cast<size_t>(Panels.ActivePanel));
    // An upper bound above 0 means documents besides the top one, so the page has frames. A plain
    // page goes straight on without the question.
    if (panel->Ubound_oIESinkArray() > 0) {
        const int answer = winui::MsgBox(pagecmds::FramedPageQuestion(),
                                         winui::vbYesNoCancel | winui::vbExclamation | kDefaultButton2,
                                         pagecmds::kFramedPageTitle);
        // No, Cancel and closing the box all end the command.
        if (answer != winui::vbYes) return;
        // The held pointer keeps the panel object alive but does not show that the panel is still
        // open. Looking its id up again does, and a negative result means it has gone.
        if (FindPanelById(panel->Id()) < 0) return;
    }
    const std::string body = GetRawHTMLFromDoc(panel->GetOIEDoc(0).get());
    // Asked a second time because the panel can also be closed while its page is being read.
    if (FindPanelById(panel->Id()) < 0) return;
    SendPageMail(true, body, pagecmds::SubjectOf(panel->DocTitle, URLBoxText()));
}

void frmVelmora::mnuRPRC_DocEMailLink_Click() {
    if (!CheckSMTPConfigured()) return;
    cSinkArrayClass& panel = ActivePanelState();
    // On a page with frames the link is that of the document last clicked in; a page without
    // frames uses document 0 whatever FrameUserClicked holds.
    const std::int16_t i = panel.Ubound_oIESinkArray() > 0 ? panel.FrameUserClicked : 0;
    const std::string url = panel.oIESinkURL(i);
    SendPageMail(false, pagecmds::LinkBody(url),
                 pagecmds::SubjectOf(panel.oIESinkTitle(i), panel.oIESinkFrameName(i), url));
}

void frmVelmora::mnuRPRC_DocEMailPage_Click() {
    // Marks the step reached and appears in the error message as the debug code. A failure while
    // the frames are counted shows 210, for example. Keep the numbers in step when moving code.
    int line = 100;
    try {
        if (!CheckSMTPConfigured()) return;
        cSinkArrayClass& panel = ActivePanelState();
        line = 110;
        const std::int16_t i = panel.Ubound_oIESinkArray() > 0 ? panel.FrameUserClicked : 0;
        line = 120;
        const std::string subject =
            pagecmds::SubjectOf(panel.oIESinkTitle(i), panel.oIESinkFrameName(i), panel.oIESinkURL(i));
        line = 200;
        ComPtr<IDispatch> top;
        std::int32_t framesLength = 0;
        ComPtr<IDispatch> frames;
        if (ComPtr<IDispatch> b = panel.WebBrowser()) top = lb::GetNamed(b.get(), "Document").asDispatch();
        line = 210;
        // The frames are only needed for a document below the top one. For document 0 the length
        // stays 0, which is what the choice below is given.
        if (top && i >= 1) {
            frames = lb::GetNamed(top.get(), "frames").asDispatch();
            if (frames) framesLength = lb::GetNamed(frames.get(), "length").asI4();
        }
        line = 300;
        using From = pagecmds::DocPageSource::From;
        // The choice depends on the version settings, the document's index and the number of
        // frames in the top document. It only names a source; the reading is done in the switch.
        const pagecmds::DocPageSource src =
            pagecmds::ChooseDocPageSource(Settings.IEMajorVersion, Settings.IEMinorVersion, i, framesLength);
        std::string body;
        switch (src.from) {
            case From::SinkRaw: body = GetRawHTMLFromDoc(panel.GetOIEDoc(i).get()); break;
            case From::SinkOuter: body = panel.oIESinkDocElemOuterHTML(i); break;
            case From::TopDocument: body = GetRawHTMLFromDoc(top.get()); break;
            case From::FrameDocument: {
                line = 310;
                ComPtr<IDispatch> frame = lb::CallNamed(frames.get(), "item", {Variant(src.frameIndex)}).asDispatch();
                ComPtr<IDispatch> doc = frame ? lb::GetNamed(frame.get(), "document").asDispatch() : nullptr;
                // The frame collection and the panel's own list need not number documents alike,
                // so the frame's document is compared with document i by object identity before it
                // is used.
                ComPtr<IDispatch> own = panel.GetOIEDoc(i);
                // A nested or foreign frame is not document i: mail document i itself.
                body = GetRawHTMLFromDoc(doc && doc.get() == own.get() ? doc.get() : own.get());
                break;
            }
            case From::SinkDocument: body = GetRawHTMLFromDoc(panel.GetOIEDoc(i).get()); break;
        }
        line = 410;
        SendPageMail(true, body, subject);
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("Error in Doc E-Mail Page Module, Error #: " + std::to_string(e.number) + kCrLf + e.description +
                        kCrLf + kCrLf + "Debug Code: " + std::to_string(line),
                    true, false);
    }
}

// ---- mark images ----

namespace {
// Gives the marking rules their access to the form, the panels and the transfer windows. The rules
// decide what happens; these methods only carry it out.
class FormMarkSide final : public pagecmds::IMarkImagesSide {
public:
    explicit FormMarkSide(frmVelmora& form) : form_(form) {}
    void UnloadTransferWindows() override {
        if (transfers::IsGetInfoProgressLoaded()) {
            // The timers are stopped before the window is unloaded, so none can fire into a window
            // that is going away.
            transfers::StopGetInfoProgressTimers();
            transfers::UnloadGetInfoProgress();
        }
        if (transfers::IsImageDownloadLoaded()) transfers::UnloadImageDownload();
    }
    // Lets the step find out whether the active panel's list of documents is being rebuilt at the
    // moment.
    bool ActivePanelUpdating() override { return ActivePanelState().UpdatingSinkArray; }
    void Report(const std::string& text) override { popUpMsgBox(text, false, false); }
    void EmptyImageDownloadArray() override { transfers::ImageDownloadArray.Empty(); }
    void RenewAllPanelImageSinks() override {
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) Panel(p).enumImagesSinkArray();
    }
    void ShowHint(const std::string& text, const std::string& title) override {
        winui::MsgBox(text, winui::vbOKOnly, title);
    }
    void SetModeTitle(const std::string& text, bool bold, bool blink) override { form_.SetModeTitle(text, bold, blink); }
    void ClearModes() override {
        form_.ClearModeTitle();
        form_.SetModeDetail("", false, false);
        // Comes after both texts have been emptied, as clearing them afterwards could wipe out
        // what it shows.
        ShowRotationStatus();
    }
    std::string MarkCaption() override {
        // Before the menu is built there is no label to read, and the caption for marking not yet
        // begun is the answer.
        if (!form_.fmuFileMarkImages) return pagecmds::kMarkCaption;
        return form_.fmuFileMarkImages->GetItemLabel().utf8_string();
    }
    void ShowDownloadWindow() override { transfers::LoadImageDownload(); }
    void ReloadActivePanel() override {
        std::int16_t active = -1;
        ReloadPanel(active);
    }

private:
    frmVelmora& form_;
};
}  // namespace

void frmVelmora::fmuFileMarkImages_Click() {
    // The shortcut and direct calls do not pass through the menu, so the item's state is tested
    // again here.
    if (fmuFileMarkImages && !fmuFileMarkImages->IsEnabled()) return;
    Trapped("fmuFileMarkImages_Click", [&] {
        // The step works on copies of the four flags. Code called during the step still reads the
        // old values from Flags, and a change it makes to them there is overwritten at the end.
        pagecmds::MarkState s{Flags.MarkImagesMode, transfers::DownloadLinkedImage, Flags.ImageClickPending,
                              MarkImagesHintShown};
        FormMarkSide side(*this);
        // The flags are written back whatever the step reached.
        struct WriteBack {
            // Declared after the state it refers to, the guard is destroyed first, while that
            // state still exists. If the step throws, the flags are written back before Trapped
            // shows the error.
            pagecmds::MarkState& s;
            frmVelmora& f;
            ~WriteBack() {
                Flags.MarkImagesMode = s.MarkImagesMode;
                transfers::DownloadLinkedImage = s.DownloadLinkedImage;
                Flags.ImageClickPending = s.ImageClickPending;
                f.MarkImagesHintShown = s.MarkImagesHintShown;
            }
        } writeBack{s, *this};
        pagecmds::MarkImagesStep(s, side);
    });
}

}  // namespace tabrelle
