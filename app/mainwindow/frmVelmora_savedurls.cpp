// The form's saved URLs, the panel-loading notice, the Help menu and the privacy wipe.
#include <wx/combobox.h>

#include <string>
#include <vector>

#include "app/dialogs/about/frmAbout.h"
#include "app/dialogs/stopload/frmStopLoad.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/features/history/cSpecialFolders.h"
#include "app/features/update/frmVersionUpdate.h"
#include "app/features/update/version.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/helpmenu.h"
#include "app/mainwindow/helpmenu_rules.h"
#include "app/mainwindow/savedurls_rules.h"
#include "app/mainwindow/wipe_rules.h"
#include "app/panels/panel_registry.h"
#include "platform/com/server.h"
#include "platform/shell/shell.h"
#include "platform/shell/specialfolders.h"
#include "platform/sound/wavefile.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/pump.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace {

// The sink is built on this interface id, and OmuClean_Click and ReleaseWiper connect and
// disconnect under it. The three uses must agree, or the wiper's events would not reach the form.
constexpr IID DIID___cDialogBox = GuidLiteral("{151BC9E9-B241-4586-8EE8-9E687A41BB72}");

// A failed late-bound call, as the caller's trap sees it.
[[noreturn]] void RaiseCall(HRESULT hr, const EXCEPINFO& ex) {
    // DISP_E_EXCEPTION only says that the called object raised an error; the error's own code is
    // in scode.
    const HRESULT code = hr == DISP_E_EXCEPTION ? ex.scode : hr;
    const auto u = static_cast<std::uint32_t>(code);
    // Codes of the form 0x800Axxxx carry an error number in their low word: 0x800A01AD gives 429.
    // Any other code stays whole as a signed number, so 0x80070005 gives -2147024891.
    const std::int32_t number = (u & 0xFFFF0000u) == 0x800A0000u ? static_cast<std::int32_t>(u & 0xFFFFu)
                                                                  : static_cast<std::int32_t>(u);
    throw VbError(number, ex.source.empty() ? "Tabrelle" : ex.source,
                  ex.description.empty() ? "Automation error" : ex.description);
}

// The method's result is dropped, and a failed HRESULT becomes a VbError for the caller's catch
// block. Code that wants to ignore a failure uses com::CallMethod directly, as LoadTips does for
// the old object.
void Call(IDispatch* obj, const std::string& name, std::vector<Variant> args = {}) {
    EXCEPINFO ex;
    if (HRESULT hr = com::CallMethod(obj, name, std::move(args), nullptr, &ex); FAILED(hr)) RaiseCall(hr, ex);
}

void Put(IDispatch* obj, const std::string& name, Variant value) {
    EXCEPINFO ex;
    if (HRESULT hr = com::PutProperty(obj, name, std::move(value), {}, &ex); FAILED(hr)) RaiseCall(hr, ex);
}

// A call that succeeds but hands back no object counts as a failure too, so callers can use the
// returned pointer without testing it.
ComPtr<IDispatch> CreateByName(const std::string& progId) {
    ComPtr<IDispatch> obj;
    if (FAILED(com::CreateObject(progId, &obj)) || !obj)
        throw VbError(429, "Tabrelle", "ActiveX component can't create object");
    return obj;
}

// The report of a trapped error: the text, the number, a line break and the description.
void Trap(const std::string& text, const std::string& between = "\r\n") {
    // The error is read from the exception being handled, not passed in, so Trap belongs inside a
    // catch block. With the default separator the message is the text, the number, a line break
    // and the description.
    const formsupport::Trapped e = formsupport::Current();
    popUpMsgBox(text + std::to_string(e.number) + between + e.description, true, false);
}

}  // namespace

// What this area keeps beside the form's public members: the control
// arrays of the two saved-URL menus, the load, and the hosts the notice,
// the About box and the wipe dialog talk to.
class frmVelmora::SavedURLsArea : public savedurls::ILoadHost, public stopload::IStopLoadHost {
public:
    // The load gets this object as its host and is also a member of it, so it cannot outlive the
    // menus and the notice it works on.
    explicit SavedURLsArea(frmVelmora& form) : form_(form), load(*this) {}
    ~SavedURLsArea() override {
        // The notice and the wipe dialog's events must not outlive their host.
        frmStopLoad::Unload();
        // The sink is reference counted and the wiper may still hold it after this object is gone.
        // Without its form pointer its handlers do nothing.
        if (wiperSink) wiperSink->form_ = nullptr;
    }

    frmVelmora& form_;
    wxMenu* urlMenu = nullptr;     // fmuFileURLs's submenu
    wxMenu* deleteMenu = nullptr;  // fmuFileDeleteURL's submenu
    // urlItems, deleteItems and tags run in parallel: one index means the same saved URL in all
    // three. Whatever adds or removes an element has to do so in each of them.
    std::vector<wxMenuItem*> urlItems, deleteItems;
    // The full address of each entry. The click handlers and the load read it from here, because
    // the menu label has been through MenuCaption and may be a lone blank.
    std::vector<std::string> tags;
    savedurls::SavedURLLoad load;

    // The wipe dialog's events.
    class WiperSink final : public com::DispatchObject {
    public:
        // Both handlers test form_ before using it, since ReleaseWiper and the area's destructor
        // clear it while the wiper may still own a reference to the sink.
        explicit WiperSink(frmVelmora& form) : DispatchObject(DIID___cDialogBox), form_(&form) {
            table()
                .method("Done", 1, [this](com::DispCall& c) {
                    if (form_) form_->oWiper_Done(c.arg(0).asI4(), c.arg(1).asBool());
                    return S_OK;
                }, 2, 2)
                .method("ClearHistory", 2, [this](com::DispCall&) {
                    if (form_) form_->oWiper_ClearHistory();
                    return S_OK;
                }, 0, 0);
        }
        // Not owned; null once the sink has been cut off from the form.
        frmVelmora* form_;
    };
    ComPtr<WiperSink> wiperSink;
    // Zero means that no event connection exists; ReleaseWiper disconnects only when it holds
    // another value.
    DWORD wiperCookie = 0;
    // Set by oWiper_Done and read by OmuClean_Click after the dialog call returns, so that the
    // wiper is released outside its own event.
    bool wiperDone = false;

    // ---- savedurls::ILoadHost ----
    int EntryCount() override { return static_cast<int>(urlItems.size()); }
    std::string EntryTag(int index) override {
        // An index outside the list gives an empty string instead of an error, so the click
        // handlers treat it like the empty element 0.
        return index >= 0 && index < static_cast<int>(tags.size()) ? tags[index] : std::string();
    }
    void ShowNotice() override { frmStopLoad::Load(*this); }
    bool NoticeLoaded() override { return frmStopLoad::Loaded() != nullptr; }
    void SetNoticeInfo(const std::string& text) override {
        // The notice may have been closed in the meantime; the text is then dropped.
        if (frmStopLoad* notice = frmStopLoad::Loaded()) notice->InfoLabel(text);
    }
    void NoticeToTop() override {
        if (frmStopLoad* notice = frmStopLoad::Loaded()) winui::SetTopMost(notice, true);
    }
    void UnloadNotice() override { frmStopLoad::Unload(); }
    void SetModeTitle(const std::string& text) override { tabrelle::SetModeTitle(text, false, false); }
    void SetModeDetail(const std::string& text) override { tabrelle::SetModeDetail(text, false, false); }
    void ClearModeTitle() override { tabrelle::ClearModeTitle(); }
    void ClearModeDetail() override { tabrelle::ClearModeDetail(); }
    void ShowRotationStatus() override { tabrelle::ShowRotationStatus(); }
    bool AddWebBrowser(const std::string& url) override {
        // The panel number is a local that nobody reads after the call. Only the success flag goes
        // back to the load.
        std::int16_t panel = 0;
        return tabrelle::AddWebBrowser(panel, Variant(url), Variant(std::string()), false);
    }
    void SetLoadTimer(bool enabled, int intervalMs) override {
        // The interval is set before the timer starts, so the first tick already uses it.
        // Switching the timer off leaves the interval alone.
        if (enabled) form_.TimerLoadSavedURLs.SetInterval(intervalMs);
        form_.TimerLoadSavedURLs.SetEnabled(enabled);
    }
    void ReportError(const std::string& text) override { popUpMsgBox(text, true, false); }

    // ---- stopload::IStopLoadHost ----
    void SetFavoritesStoppedChildLoad() override {
        if (auto* fav = favorites::FavTView()) fav->StoppedChildLoad(true);
    }
    void DisableFavoritesLoadTimer() override {
        // The favorites window may not be open, and its child-loading timer may not exist yet, so
        // both are tested.
        if (auto* fav = favorites::FavTView(); fav && fav->Fill().TimerLoadChildren)
            fav->Fill().TimerLoadChildren->SetEnabled(false);
    }
    // Only the ticks stop here. The load object keeps its position, since this call goes straight
    // to the timer.
    void DisableSavedURLsTimer() override { form_.TimerLoadSavedURLs.SetEnabled(false); }

    // One element of both menus (index above 0 is created).
    void SetElement(std::size_t index, const std::string& url) {
        const wxString caption = wxString::FromUTF8(savedurls::MenuCaption(url));
        // An existing element is relabelled and a higher index is appended at the end, whatever
        // its value. Callers must therefore count up without gaps. With one element left and three
        // URLs, index 0 is relabelled and 1 and 2 are appended.
        if (index < urlItems.size()) {
            // The toolkit needs a label: an empty element shows a blank.
            urlItems[index]->SetItemLabel(caption.empty() ? wxString(" ") : caption);
            deleteItems[index]->SetItemLabel(caption.empty() ? wxString(" ") : caption);
            tags[index] = url;
            return;
        }
        urlItems.push_back(urlMenu->Append(wxID_ANY, caption));
        deleteItems.push_back(deleteMenu->Append(wxID_ANY, caption));
        tags.push_back(url);
    }
    void RemoveElementsAboveZero() {
        // Element 0 stays, so the arrays are never empty after the build. Five elements lose
        // numbers 4, 3, 2 and 1, in that order.
        while (urlItems.size() > 1) {
            // Destroy removes the item from its menu and deletes it, so the pointers left in the
            // arrays are dropped right after.
            urlMenu->Destroy(urlItems.back());
            deleteMenu->Destroy(deleteItems.back());
            urlItems.pop_back();
            deleteItems.pop_back();
            tags.pop_back();
        }
    }
    // The entries get their menu ids at run time, so a click can only be matched by searching. The
    // answer is -1 when the id belongs to neither this list nor its menu.
    int IndexOf(const std::vector<wxMenuItem*>& items, int id) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->GetId() == id) return static_cast<int>(i);
        return -1;
    }
};

namespace {

// What the About box asks of the main window.
class AboutHostAdapter final : public IAboutHost {
public:
    explicit AboutHostAdapter(frmVelmora& form) : form_(form) {}
    int OSPlatform() override { return shell::GetSystemInfo().platform; }
    float OSVersion() override { return static_cast<float>(CDblText(shell::GetSystemInfo().version)); }
    std::string OSBuild() override { return shell::GetSystemInfo().buildText(); }
    void AddWebBrowser(const std::string& url) override {
        std::int16_t panel = 0;
        tabrelle::AddWebBrowser(panel, Variant(url), Variant(std::string()), false);
    }
    void PlayAboutSound() override { form_.PlayAboutSound(); }
    void CopySupportInfo() override { form_.CopySupportInfo(); }

private:
    frmVelmora& form_;
};
}  // namespace

// mnuFile, mnuHelp and mnuOptions must exist before this runs. The other members that go through
// savedURLsArea_ may be called only after it, because they use the pointer without a test.
void frmVelmora::BuildSavedURLsAndHelp() {
    // SavedURLsArea is defined in this source file only. A shared pointer takes its deleter here,
    // where the class is complete, so the form can be destroyed where it is not.
    savedURLsArea_ = std::make_shared<SavedURLsArea>(*this);
    SavedURLsArea& a = *savedURLsArea_;

    // File menu, in this order.
    // The shortcuts are shown only; the keys come through the form's key handling.
    fmuFileOpenAllURLs = mnuFile->Append(wxID_ANY, "Open ALL Saved URLs");
    winui::ShowMenuShortcut(fmuFileOpenAllURLs, 'O', winui::kCtrlMask);
    a.urlMenu = new wxMenu;
    fmuFileURLs = mnuFile->AppendSubMenu(a.urlMenu, "Saved &URL Menu");
    fmuFileURLs->Enable(false);
    fmuFileSaveURL = mnuFile->Append(wxID_ANY, "S&ave the Current URL");
    winui::ShowMenuShortcut(fmuFileSaveURL, 'S', winui::kCtrlMask);
    fmuFileSaveURL->Enable(false);
    a.deleteMenu = new wxMenu;
    fmuFileDeleteURL = mnuFile->AppendSubMenu(a.deleteMenu, "Delete a Saved URL");
    // Off, as the list it holds, until saved URLs are found.
    fmuFileDeleteURL->Enable(false);
    // Element 0 of both arrays exists from the start, empty.
    a.urlItems.push_back(a.urlMenu->Append(wxID_ANY, " "));
    // Both menus and the tag list get their first element together, which keeps the three lengths
    // equal from the start.
    a.deleteItems.push_back(a.deleteMenu->Append(wxID_ANY, " "));
    a.tags.emplace_back();

    // Help menu, in this order, around the "Read Help File" item that the
    // key handling adds (F1); without it the items follow each other.
    const int helpFile = mnuHelp->FindItem("Read Help File");
    // Insertion starts at the end of the menu, or at the help file item if there is one. With that
    // item at 0, the five insertions below fill 0 to 4 and push it to 5; "Show Tips" then lands at
    // 6 and "About" at 7.
    size_t at = mnuHelp->GetMenuItemCount();
    if (helpFile != wxNOT_FOUND) mnuHelp->FindChildItem(helpFile, &at);
    hmuHelpCorvalen = mnuHelp->Insert(at++, wxID_ANY, "Tabrelle (Corvalen) Web Site");
    hmuHelpCorvalenSupportPage = mnuHelp->Insert(at++, wxID_ANY, "Support Page on Tabrelle Web Site");
    mnuHelp->InsertSeparator(at++);  // line6
    hmuHelpCheckforUpdates = mnuHelp->Insert(at++, wxID_ANY, "Check for Tabrelle Updates");
    mnuHelp->InsertSeparator(at++);  // line7
    // The help file item now sits exactly at this position; stepping over it keeps it between the
    // second separator and "Show Tips".
    if (helpFile != wxNOT_FOUND) ++at;
    hmuHelpShowtips = mnuHelp->Insert(at++, wxID_ANY, "Show Tips");
    hmuAbout = mnuHelp->Insert(at++, wxID_ANY, "About");

    // Options menu.
    OmuClean = mnuOptions->Append(wxID_ANY, "Clear Cache and History");

    // This interval is fixed, as the timer serves only to rebuild the menus once after a save.
    // TimerLoadSavedURLs gets its interval each time the load switches it on.
    TimerHandleSavedURLs.SetInterval(savedurls::kMenuRebuildMs);
    TimerHandleSavedURLs.OnTimer = [this] { TimerHandleSavedURLs_Timer(); };
    TimerLoadSavedURLs.OnTimer = [this] { TimerLoadSavedURLs_Timer(); };

    // Ctrl+O runs the open command whatever its item shows (it reports an
    // empty list); Ctrl+S only while its item is enabled.
    AddCommand("fmuFileOpenAllURLs", fmuFileOpenAllURLs, [this] { fmuFileOpenAllURLs_Click(); });
    AddGuardedCommand("fmuFileSaveURL", fmuFileSaveURL, [this] { fmuFileSaveURL_Click(); });
    Commands.AttachItem("fmuFileURLs", fmuFileURLs->GetId());
    Commands.AttachItem("fmuFileDeleteURL", fmuFileDeleteURL->GetId());
    AddCommand("hmuHelpCorvalen", hmuHelpCorvalen, [this] { hmuHelpCorvalen_Click(); });
    AddCommand("hmuHelpCorvalenSupportPage", hmuHelpCorvalenSupportPage, [this] { hmuHelpCorvalenSupportPage_Click(); });
    AddCommand("hmuHelpCheckforUpdates", hmuHelpCheckforUpdates, [this] { hmuHelpCheckforUpdates_Click(); });
    AddCommand("hmuHelpShowtips", hmuHelpShowtips, [this] { hmuHelpShowtips_Click(); });
    AddCommand("hmuAbout", hmuAbout, [this] { hmuAbout_Click(); });
    AddCommand("OmuClean", OmuClean, [this] { OmuClean_Click(); });
    // One handler serves all entries of both URL menus, as their items come and go. An id found in
    // neither list must be skipped, or this handler would swallow the other menu commands of the
    // form.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        SavedURLsArea& area = *savedURLsArea_;
        const int id = e.GetId();
        if (int i = area.IndexOf(area.urlItems, id); i >= 0) return fmuFileURLList_Click(i);
        if (int i = area.IndexOf(area.deleteItems, id); i >= 0) return fmuFileDeleteURLList_Click(i);
        e.Skip();
    });
}

// ---------------------------------------------------------------- saved URLs

int frmVelmora::SavedURLElementCount() { return static_cast<int>(savedURLsArea_->urlItems.size()); }
// An index out of range throws here, unlike in SavedURLTag, which returns an empty string.
wxMenuItem* frmVelmora::fmuFileURLList(int index) { return savedURLsArea_->urlItems.at(index); }
wxMenuItem* frmVelmora::fmuFileDeleteURLList(int index) { return savedURLsArea_->deleteItems.at(index); }
std::string frmVelmora::SavedURLTag(int index) { return savedURLsArea_->EntryTag(index); }
std::int32_t frmVelmora::NextSavedURLIndex() { return savedURLsArea_->load.NextSavedURLIndex; }

// Reads the saved list afresh and rebuilds both menus from it. It runs after a deletion and from
// the timer that a save starts, so the registry, not the menu, is the master copy.
void frmVelmora::HandleSavedURLs() {
    try {
        SavedURLsArea& a = *savedURLsArea_;
        const savedurls::SavedList list = savedurls::ReadSavedURLs();
        // If the key could not be opened, the menus keep what they show.
        if (!list.keyOpened) return;
        const bool any = !list.urls.empty();
        fmuFileURLs->Enable(any);
        fmuFileOpenAllURLs->Enable(any);
        fmuFileDeleteURL->Enable(any);
        // The arrays are cut down to element 0 first, so that the loop below can relabel that one
        // and append the others in order.
        a.RemoveElementsAboveZero();
        // With nothing left, element 0 must not keep a deleted URL: Ctrl+O
        // opens the list even while its menu item is off.
        if (!any) a.SetElement(0, "");
        for (std::size_t i = 0; i < list.urls.size(); ++i) a.SetElement(i, list.urls[i]);
    } catch (...) {
        Trap("in HandleSavedURLs Module Error #: ", "\r\n, ");
    }
}

// Starts the load at entry number first. The load then switches TimerLoadSavedURLs on through
// SetLoadTimer, and each tick comes back to it through TimerLoadSavedURLs_Timer.
void frmVelmora::OpenSavedURLs(int intervalMs, int first) { savedURLsArea_->load.OpenSavedURLs(intervalMs, first); }

void frmVelmora::fmuFileSaveURL_Click() {
    try {
        const std::string text = tbURL->GetValue().utf8_string();
        switch (savedurls::CheckURLToSave(text)) {
            case savedurls::SaveCheck::TooLong:
                popUpMsgBox("This URL is greater than 255 Characters in Length:  Cannot save!", true, false);
                return;
            case savedurls::SaveCheck::Blank:
                // An empty name would write the key's default value, which
                // nothing lists and nothing can delete.
                popUpMsgBox("There is no URL in the address box:  Cannot save!", true, false);
                return;
            case savedurls::SaveCheck::Ok: break;
        }
        // The address is both the name and the data of the registry value. Saving the same address
        // again overwrites that one value, so no duplicate appears, and the delete command can
        // find it by name.
        SetRegStr(savedurls::kSavedURLsKey, text, text, HKEY_CURRENT_USER, true);
        // The menus are not rebuilt inside this click; the timer does it once, a moment later.
        TimerHandleSavedURLs.SetEnabled(true);
        SetFocus();
    } catch (...) {
        Trap("fmuFileSaveURL_Click Module Error #: ");
    }
}

void frmVelmora::fmuFileOpenAllURLs_Click() {
    try {
        OpenSavedURLs(100, 0);
    } catch (...) {
        Trap("fmufileOpenAllURLs_Click Module Error #: ");
    }
}

void frmVelmora::fmuFileURLList_Click(int index) {
    try {
        const std::string url = savedURLsArea_->EntryTag(index);
        if (url.empty()) {
            popUpMsgBox("The Saved URL that was selected is empty!", true, false);
            return;
        }
        // Recorded before the navigation, so that code running while the page loads already sees
        // the new address.
        Panel(Panels.ActivePanel).LoadedURL = url;
        // The address chosen last is kept under the defaults key; a blank page does not replace
        // it.
        if (url != "about:blank") SetRegStr(savedurls::kDefaultsKey, "URL", url, HKEY_CURRENT_USER, false);
        NavigatePanel(Panels.ActivePanel, Variant(url), false, false, Variant(std::string()));
    } catch (...) {
        Trap("fmuFileURLList_Click Module Error #: ");
    }
}

void frmVelmora::fmuFileDeleteURLList_Click(int index) {
    try {
        // This has to be a copy, because HandleSavedURLs rewrites the tag list further down.
        const std::string url = savedURLsArea_->EntryTag(index);
        if (url.empty()) {
            popUpMsgBox("The Selected Saved URL is empty and cannot be deleted!", true, false);
            return;
        }
        // The address is the name of the registry value. Only after a successful deletion are the
        // menus rebuilt and the focus given back to the panel; after a failure the entry stays
        // listed.
        if (DeleteRegValue(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, url)) {
            HandleSavedURLs();
            FocusActiveElement(Panels.ActivePanel);
        } else {
            popUpMsgBox("Error deleting registry key", true, false);
        }
    } catch (...) {
        Trap("fmuFiledeleteURLList_Click Module Error #: ");
    }
}

void frmVelmora::TimerHandleSavedURLs_Timer() {
    try {
        // The timer switches itself off first, so each start gives a single rebuild, even if that
        // rebuild stops at a message box.
        TimerHandleSavedURLs.SetEnabled(false);
        // While the program closes, the menus are left alone.
        if (Flags.AppClosing) return;
        HandleSavedURLs();
    } catch (...) {
        Trap("timerHandleSavedURLs_Timer Module Error #: ");
    }
}

void frmVelmora::TimerLoadSavedURLs_Timer() { savedURLsArea_->load.Tick(); }

// ---------------------------------------------------------------- Help menu

namespace {

// The active panel stopped, then sent to an address of the maker's.
void OpenMakerPage(const std::string& address) {
    // The panel number is taken once, so that the stop and the navigation reach the same panel
    // even if the active one changes in between.
    const std::int16_t panel = Panels.ActivePanel;
    // A panel without a browser skips the stop. A stop that fails throws, so the navigation is not
    // tried and the click handler shows the error.
    if (ComPtr<IDispatch> browser = PanelBrowser(panel)) Call(browser.get(), "Stop");
    NavigatePanel(panel, Variant(address), false, false, Variant(std::string()));
}

}  // namespace

void frmVelmora::hmuHelpCorvalen_Click() {
    try {
        OpenMakerPage(helpmenu::MakerSiteAddress());
    } catch (...) {
        Trap("hmuHelpCorvalen_Click Module Error #: ");
    }
}

void frmVelmora::hmuHelpCorvalenSupportPage_Click() {
    try {
        OpenMakerPage(helpmenu::MakerSupportAddress());
    } catch (...) {
        Trap("hmuHelpCorvalenSupportPage_Click Module Error #: ");
    }
}

void frmVelmora::hmuHelpCheckforUpdates_Click() {
    try {
        update::HelpCheckForUpdates();
    } catch (...) {
        Trap("hmuHelpCheckforUpdates_Click Module Error #: ");
    }
}

void frmVelmora::hmuHelpShowtips_Click() { LoadTips(); }

void frmVelmora::hmuAbout_Click() {
    try {
        // The adapter lives on the stack of this handler, so the About box must not use it once
        // ShowAbout has returned.
        AboutHostAdapter host(*this);
        frmAbout::ShowAbout(host);
        winui::DoEvents();
    } catch (...) {
        Trap("hmuAbout_Click Module Error #: ");
    }
}

void frmVelmora::LoadTips() {
    try {
        // The new object is created before the old one is touched. If that fails, the old tips
        // window stays open and held; a failure to close the old one is ignored, so it cannot
        // block the new one.
        ComPtr<IDispatch> tips = CreateByName("Glimmerbox.cTips");
        // The window of the object replaced is closed: left open without an
        // owner it would outlive the main window.
        if (ComPtr<IDispatch> old = m_oGlimmerbox) com::CallMethod(old.get(), "CloseTips");
        m_oGlimmerbox = tips;
    } catch (...) {
        Trap("Error in LoadTips Procedure, # ");
    }
}

void frmVelmora::UnloadTips() {
    if (!m_oGlimmerbox) return;
    try {
        // The order is close, handle pending events, release, handle events again: whatever the
        // closing sets off is dealt with while the object is still held. A failure shows no
        // message.
        Call(m_oGlimmerbox.get(), "CloseTips");
        winui::DoEvents();
        m_oGlimmerbox = nullptr;
        winui::DoEvents();
    } catch (...) {
    }
}

void frmVelmora::PlayAboutSound() {
    try {
        // A sound that is missing or cannot be played is passed over in silence; the About box
        // does not depend on it.
        sound::PlayWaveFile(shell::ProgramFolder() + "/about.wav");
    } catch (...) {
    }
}

void frmVelmora::CopySupportInfo() {
    helpmenu::SupportInfo info;
    info.major = kVersionMajor;
    info.minor = kVersionMinor;
    info.revision = kVersionRevision;
    // A program file that cannot be read leaves its date empty.
    info.executableDate = helpmenu::FileDateText(shell::ProgramFolder() + "/Tabrelle").value_or("");
    info.ieMajor = Settings.IEMajorVersion;
    info.ieMinor = Settings.IEMinorVersion;
    info.ieBuild = Settings.IEBuildNumber;
    info.ieSubBuild = Settings.IESubBuildNumber;
    const shell::SystemInfo system = shell::GetSystemInfo();
    info.platform = system.platform;
    info.version = static_cast<float>(CDblText(system.version));
    info.build = system.build;
    info.wininetVersion = WininetVersion;
    info.lastErrorMessage = LastErrorMessage;
    // The success message must not appear unless the text really reached the clipboard, so a
    // failure reports that and returns.
    if (!helpmenu::PutTextOnClipboard(helpmenu::SupportText(info))) {
        MsgBox(helpmenu::kClipboardBusy, vbOKOnly | vbExclamation, helpmenu::kCopiedTitle);
        return;
    }
    MsgBox(helpmenu::kCopiedText, vbOKOnly | vbInformation, helpmenu::kCopiedTitle);
}

// ---------------------------------------------------------------- privacy wipe

void frmVelmora::OmuClean_Click() {
    SavedURLsArea& a = *savedURLsArea_;
    try {
        // A wiper from an earlier click is still connected if its dialog ended without Done, so it
        // is dropped before a new one is made.
        ReleaseWiper();
        oWiper = CreateByName("Ov_Wiper.cDialogBox");
        // Cleared before the events are connected, so a Done from an earlier run cannot count for
        // this one.
        a.wiperDone = false;
        a.wiperSink = com::MakeObject<SavedURLsArea::WiperSink>(*this);
        if (HRESULT hr = com::Advise(oWiper.get(), DIID___cDialogBox, static_cast<IDispatch*>(a.wiperSink.get()),
                                     &a.wiperCookie);
            FAILED(hr))
            throw VbError(hr, "Tabrelle", "Object does not source automation events");
        cSpecialFolders locator;

        // This is the mask that oWiper_Done stored last time, so the dialog opens with the choices
        // of the previous run; the default mask serves when none is stored.
        const std::int32_t mask = wipe::MaskFromText(
            GetRegStr(wipe::kSetupKey, "WipeDefs", HKEY_CURRENT_USER, true, std::to_string(wipe::kDefaultMask)));
        Put(oWiper.get(), "CheckBoxDefaults", Variant(mask));
        const bool showPaths =
            CBoolText(GetRegStr(wipe::kSetupKey, "WipeDefsShowPaths", HKEY_CURRENT_USER, true, "False"));
        Put(oWiper.get(), "Showpaths", Variant(showPaths));

        struct Folder {
            std::int32_t id;
            const char* property;
            const char* title;
            // A pointer to the member lets one loop fill a different field of WipeFolders for each
            // row.
            std::string wipe::WipeFolders::*field;
        };
        // Each row ties the locator's folder id to a wiper property, a message title and a field
        // of the record. CheckFolders judges only that record, so a folder given to the wiper
        // needs a row here to be checked at all.
        const Folder folders[] = {{34, "HistoryPath", "History Path", &wipe::WipeFolders::history},
                                  {32, "CachePath", "Cache Path", &wipe::WipeFolders::cache},
                                  {33, "CookiePath", "Cookie Path", &wipe::WipeFolders::cookies},
                                  {40, "ProfilePath", "Profile Path", &wipe::WipeFolders::profile},
                                  {36, "WindowPath", "Windows Path", &wipe::WipeFolders::windows}};
        wipe::WipeFolders given;
        for (const Folder& f : folders) {
            const shell::SystemInfo system = shell::GetSystemInfo();
            const std::string path =
                locator.GetSpecialFolder(f.id, system.buildText(), system.version, system.platformText());
            Put(oWiper.get(), f.property, Variant(path));
            // The path is read back after it is set, so the check below judges what the wiper
            // actually holds and not what was sent to it.
            Variant held;
            EXCEPINFO ex;
            if (HRESULT hr = com::GetProperty(oWiper.get(), f.property, &held, {}, &ex); FAILED(hr))
                RaiseCall(hr, ex);
            given.*f.field = held.asString();
            if (showPaths) MsgBox(given.*f.field, vbOKOnly | vbInformation, f.title);
        }

        // The wiper deletes everything inside the folders it is given.
        if (const std::string refused = wipe::CheckFolders(given, wipe::ProgramFolders()); !refused.empty()) {
            // The wiper is let go before the message is shown, and its dialog is never opened on
            // this path.
            ReleaseWiper();
            popUpMsgBox("The cache and history were not cleared. " + refused, true, false);
            return;
        }

        // Events run while the dialog is up and could clear oWiper; this second reference keeps
        // the object alive until the call returns.
        ComPtr<IDispatch> dialog = oWiper;
        Call(dialog.get(), "ShowDialogBox");
        // Released once Done has returned, never inside the wiper's event.
        if (a.wiperDone) {
            ReleaseWiper();
            for (int i = 0; i < 16; ++i) winui::DoEvents();
        }
    } catch (...) {
        Trap("Error in Delete Cache and History Module, Error #: ");
        // The failure may have come at any step above. ReleaseWiper copes with a missing wiper, a
        // zero cookie and a missing sink.
        ReleaseWiper();
    }
}

void frmVelmora::oWiper_ClearHistory() {
    // Counting down keeps the remaining indexes valid: with three entries it deletes 2, 1 and 0.
    // An empty list starts at -1 and does nothing.
    for (int i = static_cast<int>(tbURL->GetCount()) - 1; i >= 0; --i) tbURL->Delete(static_cast<unsigned>(i));
}

void frmVelmora::oWiper_Done(std::int32_t lDefValues, bool bSetRegKey) {
    try {
        // Set before anything that can fail, so OmuClean_Click releases the wiper even when a
        // later step here throws.
        savedURLsArea_->wiperDone = true;
        // Stored as decimal text, which OmuClean_Click turns back into the mask for the next
        // dialog.
        SetRegStr(wipe::kSetupKey, "WipeDefs", std::to_string(lDefValues), HKEY_CURRENT_USER, true);
        if (bSetRegKey && !wipe::RegisterDeleter(shell::ProgramFolder()))
            popUpMsgBox(wipe::kDeleterNotRegistered, true, false);
        // The running engine still holds what was wiped in memory (and open
        // panels would write cookies back): it forgets the same stores. Only
        // an engine that offers it can; nothing else depends on it.
        if (const std::int32_t forget = lDefValues & (2 | 16); forget && PanelHost()) {
            // Only the bits 2 and 16 are passed on: a mask of 19 gives 18, while 5 gives 0 and
            // skips the call. The result code is not looked at and exceptions are swallowed, so
            // the wipe counts as done either way.
            try {
                if (ComPtr<IDispatch> browser = PanelBrowser(Panels.ActivePanel))
                    com::CallMethod(browser.get(), "ClearWebsiteData", {Variant(forget)});
            } catch (...) {
            }
        }
    } catch (...) {
        Trap("Wiper_Done Module Error #: ");
    }
}

void frmVelmora::ReleaseWiper() {
    SavedURLsArea& a = *savedURLsArea_;
    // The disconnection needs both the object and its cookie, so it comes before either is
    // cleared. A second call finds both empty and does nothing.
    if (oWiper && a.wiperCookie) com::Unadvise(oWiper.get(), DIID___cDialogBox, a.wiperCookie);
    a.wiperCookie = 0;
    // The wiper may keep its own reference to the sink; cutting the link makes late events
    // harmless to the form.
    if (a.wiperSink) a.wiperSink->form_ = nullptr;
    a.wiperSink = nullptr;
    oWiper = nullptr;
}

// ---------------------------------------------------------------- the notice for other openers

void frmVelmora::ShowStopLoad() { frmStopLoad::Load(*savedURLsArea_); }
void frmVelmora::StopLoadInfoLabel(const std::string& text) { savedURLsArea_->SetNoticeInfo(text); }
void frmVelmora::StopLoadToTop() { savedURLsArea_->NoticeToTop(); }
// The notice is shared with the saved-URL load, so this closes it whoever opened it.
void frmVelmora::UnloadStopLoad() { frmStopLoad::Unload(); }

}  // namespace tabrelle
