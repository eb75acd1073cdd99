// The form's View, Options and Favourites menus and the site icon.
#include <gtk/gtk.h>


#include "app/dialogs/options/frmAlertConfig.h"
#include "app/dialogs/options/options_host.h"
#include "app/dialogs/sourceview/frmViewSource.h"
#include "app/features/favorites/favorite_files.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/features/history/frmSpecialFolders.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/favicon.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/menus_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/doccommands.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/pagestats.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/shell/favorite.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/pump.h"
#include "platform/winui/prompter.h"

namespace tabrelle {

namespace lb = latebound;

namespace {

// The text comes from CurrentError, so this belongs inside a catch block, while the exception is
// still being handled. Error 91 in emuFind_Click, for instance, reads "emuFind_Click Module Error
// #: 91" with the description on the next line.
void ReportHandler(const std::string& name) {
    const TrappedError e = CurrentError();
    popUpMsgBox(name + " Module Error #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

// Turns any exception from a handler's body into a message box, so that none leaves the handler
// for the toolkit's event loop. The call then returns normally, and code placed after it also runs
// after a failure.
template <typename Fn>
void Trapped(const char* name, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        ReportHandler(name);
    }
}

// Looks the panel up at each call. Take the reference anew after anything that pumps events, as
// another panel may be active by then.
cSinkArrayClass& ActivePanelState() { return Panel(Panels.ActivePanel); }

}  // namespace

// The main window as the links menu's host, the options dialog's host and
// the page menu's Add to Favorites.
class frmVelmora::MenusHosts final : public ILinksMenuHost, public options::IOptionsHost, public IFavoritesAdder {
public:
    explicit MenusHosts(frmVelmora& form) : form_(form) {}
    // Withdraws only its own registrations; a host that another object has installed since stays
    // in place.
    ~MenusHosts() override {
        if (LinksMenuHost() == this) SetLinksMenuHost(nullptr);
        if (FavoritesAdder() == this) SetFavoritesAdder(nullptr);
    }
    // Nothing reaches this object through the two registries before this call. It comes last in
    // BuildViewOptionsFavoritesMenus, when the menu items that the methods below work on exist.
    void Install() {
        SetLinksMenuHost(this);
        SetFavoritesAdder(this);
    }

    // ---- ILinksMenuHost ----
    int LinksMenuUBound() override { return static_cast<int>(form_.vmuViewLinksList.size()) - 1; }
    void LoadLinksMenuItem(int index) override {
        // Items are added only at the end, so an item's place in vmuViewLinksList stays equal to
        // its link index. With item 0 alone the upper bound is 0, and just index 1 is accepted.
        if (index != LinksMenuUBound() + 1) return;
        wxMenuItem* item = form_.vmuViewLinksMenu->Append(wxID_ANY, " ");
        form_.vmuViewLinksList.push_back(item);
        // The index is copied into the handler, so the item keeps passing its own number whatever
        // is added after it.
        form_.Bind(wxEVT_MENU, [this, index](wxCommandEvent&) { form_.vmuViewLinksList_Click(index); }, item->GetId());
    }
    void UnloadLinksMenuItem(int index) override {
        // Item 0 is never removed, and the others go from the end only. With items 0 to 3, index 3
        // is taken and index 2 is ignored. The menu destroys the item first, while the list still
        // holds the pointer to it.
        if (index <= 0 || index != LinksMenuUBound()) return;
        form_.vmuViewLinksMenu->Destroy(form_.vmuViewLinksList.back());
        form_.vmuViewLinksList.pop_back();
    }
    void SetLinksMenuCaption(int index, const std::string& caption) override {
        if (index < 0 || index > LinksMenuUBound()) return;
        // A link's text is shown as it is: "&" is no mnemonic here.
        wxString label = wxString::FromUTF8(caption);
        // A link text "R&D" is handed over as "R&&D", which the menu shows as "R&D". An empty text
        // becomes one blank, the label the items are created with.
        label.Replace("&", "&&");
        form_.vmuViewLinksList[static_cast<size_t>(index)]->SetItemLabel(label.empty() ? wxString(" ") : label);
    }

    // ---- IOptionsHost ----
    wxWindow* MainForm() override { return &form_; }
    void EnableMainWindow(bool enabled) override { form_.Enable(enabled); }
    void ShowMainWindow() override {
        form_.Show();
        form_.Raise();
    }
    void SetupCoolbar() override { form_.SetupCoolbar(); }
    // A panel without a browser gives an empty string; an error raised by the read itself goes on
    // to the caller.
    std::string ActivePanelLocationURL() override {
        ComPtr<IDispatch> b = PanelBrowser(Panels.ActivePanel);
        return b ? lb::GetNamed(b.get(), "LocationURL").asString() : std::string();
    }
    void SetStatusPanelText(int panel, const std::string& text) override { form_.SetStatusPanelText(panel, text); }
    void RefreshGridRows() override { form_.RefreshGridRows(); }
    void AdjustGridWidth(bool callerRefreshes) override { form_.AdjustGridWidth(callerRefreshes ? 1 : 0); }
    void RedrawAllThumbs() override { form_.RedrawAllThumbs(); }
    void SetActivePageSizeTrigger() override { ActivePanelState().PageSizeTrigger = true; }
    int PanelCount() override { return static_cast<int>(Panels.SinkArray.size()); }
    void ReloadCurrentURL(int panel) override { Panel(static_cast<std::int16_t>(panel)).ReloadCurrentURL(); }
    void SaveToolbarSettings() override { tabrelle::SaveToolbarSettings(); }
    void EnableTimerFixAssociations() override { form_.TimerFixAssociations.SetEnabled(true); }

    // ---- IFavoritesAdder ----
    void AddFavoritePage(const std::string& url, const std::string& title) override {
        form_.AddFavoritePage(url, title);
    }

private:
    frmVelmora& form_;
};

// The delete stands where MenusHosts is a complete type, so its destructor runs and the
// registrations go with the object.
void frmVelmora::MenusDeleter::operator()(MenusHosts* p) const { delete p; }

// The parent menus and the first entry of favMnuList must exist before this runs: at(0) throws on
// an empty list.
void frmVelmora::BuildViewOptionsFavoritesMenus() {
    FavIconsFolder = favorites::DefaultFavIconsFolder();
    // Edit
    // Ctrl+F is shown, not registered: the form's key handling runs it, and a
    // registered accelerator would take the key before the form or the page.
    emuFind = mnuEdit->Append(wxID_ANY, "&Find Text On This Page");
    winui::ShowMenuShortcut(emuFind, 'F', winui::kCtrlMask);
    AddCommand("emuFind", emuFind, [this] { emuFind_Click(); });
    // View
    vmuViewLinksMenu = new wxMenu;
    // Item 0 is made and bound here, so the list is never empty afterwards. LoadLinksMenuItem
    // carries on from index 1 and binds its items to the same handler.
    vmuViewLinksList.push_back(vmuViewLinksMenu->Append(wxID_ANY, " "));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { vmuViewLinksList_Click(0); }, vmuViewLinksList[0]->GetId());
    vmuViewLinks = mnuView->AppendSubMenu(vmuViewLinksMenu, "Links List");
    // The submenu's entry has no handler of its own. Its id is attached to the command name, and
    // the clicks come from the items inside.
    Commands.AttachItem("vmuViewLinks", vmuViewLinks->GetId());
    vmuViewPageStats = mnuView->Append(wxID_ANY, "Page Stats");
    vmuViewSource = mnuView->Append(wxID_ANY, "Source");
    AddCommand("vmuViewPageStats", vmuViewPageStats, [this] { vmuViewPageStats_Click(); });
    AddCommand("vmuViewSource", vmuViewSource, [this] { vmuViewSource_Click(); });
    // Favorites: "add" above the list's entry (the table puts it there).
    favMnuAdd = mnuFavorites->Append(wxID_ANY, "Add Current URL to Favorites");
    AddCommand("favMnuAdd", favMnuAdd, [this] { favMnuAdd_Click(); });
    AddCommand("favMnuList", favMnuList.at(0), [this] { favMnuList_Click(0); });
    // Options
    omuOptionsConfigureAlerts = mnuOptions->Append(wxID_ANY, "Tabrelle Options");
    omuOptionsConfigureMSIE = mnuOptions->Append(wxID_ANY, "Internet Options");
    // The desktop has no such panel.
    omuOptionsConfigureMSIE->Enable(false);
    omuWindowsUpdate = mnuOptions->Append(wxID_ANY, "Windows Update");
    mnuOptions->AppendSeparator();
    omuDisplayImages = mnuOptions->AppendCheckItem(wxID_ANY, "Display Images");
    omuPlayBackground = mnuOptions->AppendCheckItem(wxID_ANY, "Play Background Sounds");
    omuPlayVideos = mnuOptions->AppendCheckItem(wxID_ANY, "Play Videos");
    // The three switches start checked. Setting a check from code sends no menu event, so no
    // handler runs here.
    for (wxMenuItem* item : {omuDisplayImages, omuPlayBackground, omuPlayVideos}) item->Check(true);
    AddCommand("omuOptionsConfigureAlerts", omuOptionsConfigureAlerts, [this] { omuOptionsConfigureAlerts_Click(); });
    AddGuardedCommand("omuOptionsConfigureMSIE", omuOptionsConfigureMSIE, [this] { omuOptionsConfigureMSIE_Click(); });
    AddCommand("omuWindowsUpdate", omuWindowsUpdate, [this] { omuWindowsUpdateMenu_Click(); });
    // The toolkit has flipped the check already; the handlers invert it themselves.
    for (auto [name, item, handler] : {std::tuple{"omuDisplayImages", omuDisplayImages, &frmVelmora::omuDisplayImages_Click},
                                       std::tuple{"omuPlayBackground", omuPlayBackground, &frmVelmora::omuPlayBackground_Click},
                                       std::tuple{"omuPlayVideos", omuPlayVideos, &frmVelmora::omuPlayVideos_Click}})
        AddCheckCommand(name, item, [this, handler = handler] { (this->*handler)(); });
    // History: no items; opening it is the command.
    Commands.Handle("hmuHistory", [this](int) { hmuHistory_Click(); });
    // Skip comes before the test, so the event of every menu, History included, still reaches the
    // other handlers.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        e.Skip();
        if (e.GetMenu() != mnuHistory) return;
        // Waits until the open event has been dealt with. The menu bar is then deactivated before
        // the command runs, so the empty History menu is closed by the time the command does its
        // work.
        CallAfter([this] {
            if (wxMenuBar* bar = GetMenuBar(); bar && GTK_IS_MENU_SHELL(bar->GetHandle()))
                gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar->GetHandle()));
            Commands.Run("hmuHistory");
        });
    });

    // The items are read here as they stand, so this has to follow their creation; an item added
    // earlier in the method needs its own pair in this list to be found by key.
    for (auto [key, item] : {std::pair{"emuFind", emuFind}, std::pair{"omuOptionsConfigureAlerts", omuOptionsConfigureAlerts},
                             std::pair{"omuOptionsConfigureMSIE", omuOptionsConfigureMSIE},
                             std::pair{"omuWindowsUpdate", omuWindowsUpdate},
                             std::pair{"omuDisplayImages", omuDisplayImages},
                             std::pair{"omuPlayBackground", omuPlayBackground}, std::pair{"omuPlayVideos", omuPlayVideos},
                             std::pair{"vmuViewLinks", vmuViewLinks}, std::pair{"vmuViewPageStats", vmuViewPageStats},
                             std::pair{"vmuViewSource", vmuViewSource}, std::pair{"favMnuAdd", favMnuAdd}})
        RegisterMenuItem(key, item);

    menusHosts_.reset(new MenusHosts(*this));
    menusHosts_->Install();
}

// ---- Edit, History, Options ----

void frmVelmora::emuFind_Click() {
    Trapped("emuFind_Click", [] { doccommands::Find(ActivePanelState()); });
}

void frmVelmora::hmuHistory_Click() {
    Trapped("hmuHistory_Click", [] { LoadSpecialFolders(); });
}

void frmVelmora::omuOptionsConfigureAlerts_Click() {
    // The dialog gets at the main window only through menusHosts_, so
    // BuildViewOptionsFavoritesMenus must have run.
    Trapped("omuOptionsConfigureAlerts_Click", [this] { options::frmAlertConfig::ShowModalFrom(*menusHosts_); });
}

void frmVelmora::omuOptionsConfigureMSIE_Click() {
    // No such panel on this desktop: the item stays disabled, so this only
    // runs when called directly, and does nothing.
    Trapped("omuOptionsConfigureMSIE_Click", [] {});
}

void frmVelmora::omuWindowsUpdateMenu_Click() { omuWindowsUpdate_Click(); }

void frmVelmora::ToggleDownloadSwitch(wxMenuItem* item, const char* handler) {
    Trapped(handler, [item] {
        // The check is inverted first, so SetAllDownloadControlFlags runs with the new state in
        // place. If inverting fails, the flags are left alone and the error is shown under the
        // handler's name.
        item->Check(!item->IsChecked());
        SetAllDownloadControlFlags();
    });
}

void frmVelmora::omuDisplayImages_Click() { ToggleDownloadSwitch(omuDisplayImages, "omuDisplayImages_Click"); }
void frmVelmora::omuPlayBackground_Click() { ToggleDownloadSwitch(omuPlayBackground, "omuPlayBackground_Click"); }
void frmVelmora::omuPlayVideos_Click() { ToggleDownloadSwitch(omuPlayVideos, "omuPlayVideos_Cllick"); }

// ---- View ----

void frmVelmora::vmuViewLinksList_Click(int index) {
    Trapped("vmuViewLinksList_Click", [index] {
        links::LoadLinkArrayURL(ActivePanelState(), Variant(static_cast<std::int32_t>(index)));
    });
}

// Gives "Nothing" when the panel has no browser or the browser no document, "HTMLDocument" when
// the document answers to IHTMLDocument2, and "Object" for any other document. Errors from reading
// the Document property are left to the caller's Trapped.
std::string frmVelmora::ActiveDocumentTypeName() {
    ComPtr<IDispatch> browser = PanelBrowser(Panels.ActivePanel);
    if (!browser) return "Nothing";
    Variant d = lb::GetNamed(browser.get(), "Document");
    ComPtr<IDispatch> doc = d.asDispatch();
    if (!doc) return "Nothing";
    ComPtr<IDispatch> html;
    if (SUCCEEDED(doc->QueryInterface(webbrowser::IID_IHTMLDocument2, html.put_void())) && html) return "HTMLDocument";
    return "Object";
}

void frmVelmora::vmuViewPageStats_Click() {
    Trapped("vmuViewPageStats_Click", [this] {
        FocusActiveElement(Panels.ActivePanel);
        const std::string type = ActiveDocumentTypeName();
        // The first argument tells the rule which command asks: true here, false in
        // vmuViewSource_Click. A returned notice is shown instead of the statistics and ends the
        // command.
        if (auto notice = menus::NotAWebPage(true, type)) {
            winui::MsgBox(notice->text, winui::vbInformation, notice->title);
            return;
        }
        pagestats::PageStats(ActivePanelState());
    });
}

void frmVelmora::vmuViewSource_Click() {
    Trapped("vmuViewSource_Click", [this] {
        FocusActiveElement(Panels.ActivePanel);
        const std::string type = ActiveDocumentTypeName();
        if (auto notice = menus::NotAWebPage(false, type)) {
            winui::MsgBox(notice->text, winui::vbInformation, notice->title);
            return;
        }
        ShowViewSource(this);
    });
}

// ---- Favorites ----

void frmVelmora::favMnuAdd_Click() {
    Trapped("favMnuAdd_Click", [this] {
        const std::string url = URLBoxText();
        // The address is what the URL box shows, while the title comes from the active panel's
        // document. The title stays empty when there is no browser or no document.
        std::string title;
        if (ComPtr<IDispatch> browser = PanelBrowser(Panels.ActivePanel)) {
            Variant d = lb::GetNamed(browser.get(), "Document");
            if (ComPtr<IDispatch> doc = d.asDispatch()) title = lb::GetNamed(doc.get(), "Title").asString();
        }
        // A page without a title is filed under its address, so the favourite is not handed over
        // with an empty name.
        if (title.empty()) title = url;
        AddFavoritePage(url, title);
    });
}

// Shared by the menu command and, through MenusHosts, by the page menu. It traps nothing itself,
// so errors reach the caller; favMnuAdd_Click reports them.
void frmVelmora::AddFavoritePage(const std::string& url, const std::string& title) {
    Flags.AbortLoops = true;
    favorites::frmFavTView* fav = favorites::FavTView();
    if (fav) fav->Fill().Timer2->SetEnabled(true);
    shell::AddFavorite(url, title, this);
    GetSiteIcon(url);
    // The tree window is looked up again, not reused: GetSiteIcon pumps events while it fetches,
    // and the window may have been closed or opened meanwhile. Filling comes last, after the
    // favourite has been added and its icon fetched.
    if ((fav = favorites::FavTView())) fav->fillTreeView();
}

void frmVelmora::favMnuList_Click(int index) {
    Trapped("favMnuList_Click", [index] {
        // Only entry 0 is the list command, and it does nothing while the favourites are shown in
        // the menu itself.
        if (index != 0 || Settings.ViewFavoritesInMenu) return;
        favorites::frmFavTView* fav = favorites::FavTView();
        // A window already loaded is reused. Loading may still give null, hence the second test
        // before showing it.
        if (!fav) fav = favorites::LoadFavTView();
        if (fav) fav->ShowFromFavoritesCommand();
    });
}

void frmVelmora::GetSiteIcon(const std::string& url) {
    // The callback pumps events during the fetch, so the window stays responsive. Other handlers
    // can therefore run before this returns, and callers must not rely on panels or windows they
    // looked up earlier.
    favicon::FetchSiteIcon(favicon::Inet1(), url, FavIconsFolder, [] { winui::DoEvents(); });
}

}  // namespace tabrelle
