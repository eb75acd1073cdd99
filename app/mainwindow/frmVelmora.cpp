/*
 * Builds the main window: its menus, the cool bar with its toolbars and URL box, and the hosts
 * through which panels and features reach the form. Toolbar clicks and the menu items added with
 * AddCommand run by name through the Commands table, so handlers must be attached before the
 * constructor verifies it. The panels switch items by key, and SetItemEnabledAsKeyed looks that
 * key up among toolbar buttons, form buttons, menu items and timers. Enabled rules kept in the
 * table are then applied over whatever was switched. Layout figures are computed in twips and
 * turned back into pixels when windows are sized, and size events are gathered into one deferred
 * layout pass.
 */
#include "app/mainwindow/frmVelmora.h"

#include <wx/app.h>
#include <wx/mstream.h>

#include <stdexcept>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/coolbar_setup.h"
#include "app/mainwindow/formfeaturehost.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/toolbar_tables.h"
#include "app/features/transfers/transfer_host.h"
#include "app/panels/contextmenu.h"
#include "app/panels/links.h"
#include "assets/toolbars/toolbar_pictures.h"
#include "platform/com/register.h"
#include "platform/com/server.h"
#include "platform/shell/shell.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

namespace {

constexpr const char* kURLTip =
    "Web Address, Enter a URL to browse to and press <Enter>; hold <Shift> down while pressing <Enter> to open URL "
    "in new Web Panel.";

// Gives an empty bitmap when the name has no picture or the data does not decode, so a bad picture
// leaves its key in the image list instead of stopping the start. The PNG handler has to be
// registered before this runs.
wxBitmap ToolbarBitmap(const std::string& name) {
    const auto png = pictures::ToolbarPicture(name, 16);
    if (!png.data) return wxBitmap();
    wxMemoryInputStream in(png.data, png.size);
    wxImage img(in, wxBITMAP_TYPE_PNG);
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

// The number and description an error report carries.
struct Trapped {
    std::int32_t number;
    std::string description;
};
// Call this only inside a catch block: the bare throw raises the exception being handled again so
// that it can be sorted by type, and with none being handled it ends the program.
// std::out_of_range derives from std::exception, so its handler has to stay ahead of the general
// one.
Trapped Current() {
    try {
        throw;
    } catch (const VbError& e) {
        return {e.Number(), e.Description()};
    } catch (const std::out_of_range&) {
        // An unknown band, button or panel: the collection's own error.
        return {35601, "Element not found"};
    } catch (const std::exception& e) {
        // Other standard exceptions carry no number of their own, so they are reported as 5 with
        // their what() text.
        return {5, e.what()};
    } catch (...) {
        return {5, "Invalid procedure call or argument"};
    }
}

}  // namespace

// The order of the steps matters. The command table is declared before the Build functions attach
// handlers and items to its rows, the image lists are loaded before the toolbars point at them,
// and Verify runs after the last handler is attached. ArrangeMenus comes after that because it
// moves the finished items.
frmVelmora::frmVelmora() : wxFrame(nullptr, wxID_ANY, "Tabrelle by Corvalen", wxDefaultPosition, wxSize(800, 600)) {
    // wxImage takes ownership of the handler; the test keeps a second one from being added when
    // PNG support is already there.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // A new user of the installed program (or one whose registrations name
    // another folder): the program folder's modules are registered for this
    // user before the window makes anything of them.
    for (const std::string& failure : com::RegisterFolderModules(shell::ProgramFolder()).failed)
        popUpMsgBox("Module registration failed: " + failure, true, true);
    // BuildToolbarCommands and ArrangeMenu walk the rows declared here, so with an empty table
    // they would do nothing.
    commands::DeclareMainWindowCommands(Commands);
    BuildMenus();
    LoadImageLists();
    BuildCoolBar();
    BuildPanes();
    BuildStatusBar();
    BuildPanelList();
    BuildPanelCommands();
    // Below this the bars leave the panes no room.
    SetMinClientSize(wxSize(320, 240));
    TimerRotatePanels.SetInterval(1000);
    TimerRotatePanels.OnTimer = [this] { TimerRotatePanels_Timer(); };
    TimerResize.SetInterval(130);
    TimerResize.OnTimer = [this] { TimerResize_Timer(); };
    Bind(wxEVT_SIZE, &frmVelmora::OnSize, this);
    // The panels' host exists before the areas' hooks, which may set its hooks.
    panelHost_ = std::make_unique<FormPanelHost>(*this);
    BuildKeyHandling();
    BuildStartupHandling();
    BuildSavedURLsAndHelp();
    BuildViewOptionsFavoritesMenus();
    BuildPageCommands();
    BuildSlideShow();
    BuildToolbarCommands();
    // A command without its handler or item stops the program here.
    Commands.Verify();
    ArrangeMenus();
    SetMainWindow(this);
    BrowserControlWindow = [this](std::int16_t c) { return panelHost_ ? panelHost_->BrowserWindow(c) : nullptr; };
    // Each browser control's events reach the form's handlers.
    panelHost_->BrowserLoaded = [this](std::int16_t c, const ComPtr<IDispatch>& control) {
        AdviseBrowserEvents(c, control.get());
    };
    panelHost_->BrowserUnloading = [this](std::int16_t c, const ComPtr<IDispatch>&) { UnadviseBrowserEvents(c); };
    // The saved-URL items the panels switch, and whether a list stores a URL.
    RegisterMenuItem("fmuFileSaveURL", fmuFileSaveURL);
    // Registering under a key lets SetItemEnabled and ItemChecked find these items; a key that is
    // not registered is passed over silently.
    RegisterMenuItem("fmuFileURLs", fmuFileURLs);
    RegisterMenuItem("fmuFileDeleteURL", fmuFileDeleteURL);
    RegisterMenuItem("fmuFileOpenAllURLs", fmuFileOpenAllURLs);
    panelHost_->SavedURLListHasURLHook = [this](const std::string&) { return !SavedURLTag(0).empty(); };
    // The form is the web panels' host from here on.
    SetPanelHost(panelHost_.get());
    featureHost_ = std::make_unique<FormFeatureHost>(*this);
    SetFeatureHost(featureHost_.get());
    // The seams the other areas reach the form through are all set once, here.
    std::string unset;
    // Gathers the names of the unset hosts before throwing, so one run tells the whole list. With
    // features and transfers unset the message ends in "are not set: features transfers".
    if (MainWindow() != this) unset += " main window";
    if (PanelHost() != panelHost_.get()) unset += " panels";
    if (FeatureHost() != featureHost_.get()) unset += " features";
    if (!LinksMenuHost()) unset += " links menu";
    if (!ContextMenuHost()) unset += " context menus";
    if (!transfers::TransferHost()) unset += " transfers";
    if (!unset.empty()) throw std::logic_error("the main window's hosts are not set:" + unset);
}

// The global host pointers are cleared before the objects behind them are destroyed, and only if
// they still point at this form's own, so another window's registration is left alone. closing_ is
// set first because the layout pass deferred by OnSize tests it.
frmVelmora::~frmVelmora() {
    closing_ = true;
    if (MainWindow() == this) SetMainWindow(nullptr);
    if (panelHost_ && PanelHost() == panelHost_.get()) SetPanelHost(nullptr);
    if (featureHost_ && FeatureHost() == featureHost_.get()) SetFeatureHost(nullptr);
    featureHost_.reset();
    TimerCloseAllPanels.SetEnabled(false);
    panelHost_.reset();
    // Drops the form's reference in the destructor body, which runs before the wxFrame base
    // destroys the child windows.
    if (HotKeyBar1) HotKeyBar1 = nullptr;
}

// Valid only from the point in the constructor where panelHost_ is made until the destructor
// resets it; there is no null test.
FormPanelHost& frmVelmora::PanelHostImpl() { return *panelHost_; }

// ---- items by key for the panels' host ----

void frmVelmora::RegisterMenuItem(const std::string& key, wxMenuItem* item) { menuItems_[key] = item; }

// Keeps a plain pointer and does not own the timer, so the timer must live as long as its entry is
// used. Registering the same name again replaces the earlier pointer.
void frmVelmora::RegisterSingleTimer(const std::string& name, winui::FormTimer* timer) { singleTimers_[name] = timer; }

winui::FormTimer* frmVelmora::SingleTimer(const std::string& name) {
    auto it = singleTimers_.find(name);
    return it == singleTimers_.end() ? nullptr : it->second;
}

void frmVelmora::SetItemEnabled(const std::string& key, bool enabled) {
    SetItemEnabledAsKeyed(key, enabled);
    // An item with a rule of its own follows the rule, whatever was switched.
    ApplyEnabledRules();
}

// The first match wins: toolbar button, then the two form buttons, then a registered menu item,
// then a single timer. A key such as "Toolbar2:BACK" is settled by the first test; a key that
// matches nothing changes nothing and raises no error.
void frmVelmora::SetItemEnabledAsKeyed(const std::string& key, bool enabled) {
    if (SetToolbarItemEnabled(key, enabled)) return;
    if (key == "cbCloseAllPanels") {
        cbCloseAllPanels.Enable(enabled);
        return;
    }
    if (key == "cbRightBoxClose") {
        cbRightBoxClose.Enable(enabled);
        return;
    }
    auto it = menuItems_.find(key);
    if (it != menuItems_.end() && it->second) {
        it->second->Enable(enabled);
        return;
    }
    // A single timer switched by name ("TimerInfoIconBlinker").
    if (winui::FormTimer* t = SingleTimer(key)) t->SetEnabled(enabled);
}

// A colon marks a toolbar key, and other keys are looked up among the registered menu items. An
// unknown key and an item that cannot be checked both count as unchecked.
bool frmVelmora::ItemChecked(const std::string& key) {
    if (key.find(':') != std::string::npos) return ToolbarItemChecked(key);
    auto it = menuItems_.find(key);
    return it != menuItems_.end() && it->second && it->second->IsCheckable() && it->second->IsChecked();
}

std::string frmVelmora::ItemTag(const std::string& key) {
    const auto colon = key.find(':');
    if (colon == std::string::npos) return {};
    const std::string bar = key.substr(0, colon), button = key.substr(colon + 1);
    comctl::Toolbar* t = bar == "Toolbar1" ? Toolbar1 : bar == "Toolbar2" ? Toolbar2 : bar == "Toolbar3" ? Toolbar3
                                                                              : bar == "Toolbar4" ? Toolbar4 : nullptr;
    // IndexOf gives 0 for a key the toolbar does not have, so the button is fetched only after
    // this test. An unknown button reads as an empty tag, the same as a button whose tag was never
    // set.
    if (!t || !t->Model().IndexOf(button)) return {};
    return t->Model().Button(button).Tag;
}

// Takes the same keys as ItemTag; a key without a colon, or with an unknown bar or button, is
// ignored.
void frmVelmora::SetItemTag(const std::string& key, const std::string& tag) {
    const auto colon = key.find(':');
    if (colon == std::string::npos) return;
    const std::string bar = key.substr(0, colon), button = key.substr(colon + 1);
    comctl::Toolbar* t = bar == "Toolbar1" ? Toolbar1 : bar == "Toolbar2" ? Toolbar2 : bar == "Toolbar3" ? Toolbar3
                                                                              : bar == "Toolbar4" ? Toolbar4 : nullptr;
    if (t && t->Model().IndexOf(button)) t->Model().Button(button).Tag = tag;
}

// Creates the top-level menus, mostly still empty, so that the later Build functions have
// something to append to. The menu bar owns the menus once they are appended, and the frame owns
// the bar after SetMenuBar.
void frmVelmora::BuildMenus() {
    auto* bar = new wxMenuBar;
    mnuFile = new wxMenu;
    mnuEdit = new wxMenu;
    mnuView = new wxMenu;
    mnuFavorites = new wxMenu;
    mnuHistory = new wxMenu;
    mnuOptions = new wxMenu;
    mnuHelp = new wxMenu;
    vmuViewToolBar = new wxMenu;
    vmuViewAutoControlsToolBar = vmuViewToolBar->AppendCheckItem(wxID_ANY, "Auto Browse Control ToolBar");
    vmuViewHotKeyListToolBar = vmuViewToolBar->AppendCheckItem(wxID_ANY, "HotKey List ToolBar");
    // The submenu's own entry is a row of the table too: its id is attached so that ArrangeMenu
    // can find and place it in the View menu.
    Commands.AttachItem("vmuViewToolBar", mnuView->AppendSubMenu(vmuViewToolBar, "Toolbars")->GetId());
    AddCheckCommand("vmuViewAutoControlsToolBar", vmuViewAutoControlsToolBar, [this] { vmuViewAutoControlsToolBar_Click(); });
    AddCheckCommand("vmuViewHotKeyListToolBar", vmuViewHotKeyListToolBar, [this] { vmuViewHotKeyListToolBar_Click(); });
    bar->Append(mnuFile, "&File");
    bar->Append(mnuEdit, "&Edit");
    bar->Append(mnuView, "&View");
    bar->Append(mnuFavorites, "F&avorites");
    bar->Append(mnuHistory, "&History");
    bar->Append(mnuOptions, "&Options");
    bar->Append(mnuHelp, "Hel&p");
    SetMenuBar(bar);
    // A menu shows its items as their rules say now.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        // Skipping the event lets other handlers of the menu opening run as well.
        e.Skip();
        ApplyEnabledRules();
    });
}

// The item may be null, in which case the command has a handler but no menu entry. With an item,
// the click goes through Commands.Run rather than straight to the handler, so menu and toolbar
// commands take the same route.
void frmVelmora::AddCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler,
                            std::function<bool()> enabled) {
    Commands.Handle(name, [h = std::move(handler)](int) { h(); }, std::move(enabled));
    if (!item) return;
    Commands.AttachItem(name, item->GetId());
    // ApplyEnabledRules looks items up here by command name; this map is separate from menuItems_,
    // which holds the panels' keys.
    commandItems_[name] = item;
    Bind(wxEVT_MENU, [this, name](wxCommandEvent&) { Commands.Run(name); }, item->GetId());
}

void frmVelmora::AddCheckCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler) {
    // The toolkit has flipped the check already; the handlers decide from
    // the state before the click, so it is put back first.
    AddCommand(name, item, [item, h = std::move(handler)] {
        // Example: the bar is hidden and the item unchecked. The click checks it, this line
        // unchecks it again, and the handler, seeing it unchecked, shows the bar and checks the
        // item itself.
        item->Check(!item->IsChecked());
        h();
    });
}

// Only rows with both a rule and a menu item are touched; an item without a rule keeps the state
// it was last given.
void frmVelmora::ApplyEnabledRules() {
    for (const commands::Row& row : Commands.Rows()) {
        if (!row.enabled) continue;
        auto it = commandItems_.find(row.name);
        if (it != commandItems_.end() && it->second) it->second->Enable(row.enabled());
    }
}

wxMenu* frmVelmora::MenuOfPlace(const std::string& place) {
    // Built anew on each call so that it holds the menu pointers as they are now; a static table
    // would keep the nulls of menus not yet created at the first call.
    const std::pair<const char*, wxMenu*> menus[] = {
        {"File", mnuFile},
        {"File>E-Mail Web Page", fmuFileEMail},
        {"Edit", mnuEdit},
        {"View", mnuView},
        {"View>Toolbars", vmuViewToolBar},
        {"View>Linked Image Slide Show", vmuViewLinkedImageSlideShowMenu},
        {"Favorites", mnuFavorites},
        {"Options", mnuOptions},
        {"Help", mnuHelp},
        {"mnuLPRC", mnuLPRC},
        {"mnuRPRC_Link", mnuRPRC_Link},
        {"mnuRPRC_Ctrl", mnuRPRC_Ctrl},
        {"mnuRPRC_Img", mnuRPRC_Img},
        {"mnuRPRC_Doc", mnuRPRC_Doc},
        {"mnuHotKeyRightClick", mnuHotKeyRightClick},
    };
    for (const auto& [name, menu] : menus)
        if (place == name) return menu;
    // ArrangeMenu uses its menu without a null test, so a place given to it must be listed above
    // and its menu already built.
    return nullptr;
}

void frmVelmora::AddGuardedCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler) {
    // The rule returns the item's own state, so ApplyEnabledRules leaves such an item as it was
    // last switched. The item must not be null, since the rule reads it.
    AddCommand(name, item, std::move(handler), [item] { return item->IsEnabled(); });
}

// Gives each toolbar row its handler. The part of the row name after the first colon is the button
// key, captured by value because the loop variable is gone when the command runs.
void frmVelmora::BuildToolbarCommands() {
    for (const commands::Row* row : Commands.RowsOf("Toolbar1")) {
        const std::string key = row->name.substr(row->name.find(':') + 1);
        // The index is looked up at the click, not here, so it stays right if the buttons change
        // in between.
        Commands.Handle(row->name, [this, key](int) { Toolbar1_ButtonClick(Toolbar1->Model().IndexOf(key)); });
    }
    for (const commands::Row* row : Commands.RowsOf("Toolbar2")) {
        const std::string key = row->name.substr(row->name.find(':') + 1);
        Commands.Handle(row->name, [this, key](int) { Toolbar2_ButtonClick(key); });
    }
    // Drop-down entries: the parent's key, then the entry's index (BACK and
    // FORWARD pass the picked index on).
    for (const commands::Row* row : Commands.RowsOf("Toolbar2 menus")) {
        // Example: "Toolbar2:BACK:entry" leaves "BACK:entry", and cutting at the next colon gives
        // the parent "BACK".
        const std::string rest = row->name.substr(row->name.find(':') + 1);
        const std::string parent = rest.substr(0, rest.find(':'));
        Commands.Handle(row->name, [this, parent](int menuIndex) { Toolbar2_ButtonMenuClick(parent, menuIndex); });
    }
    Commands.Handle("Toolbar4:Panels", [this](int) { Toolbar4_ButtonClick(); });
    for (const commands::Row* row : Commands.RowsOf("Toolbar3")) {
        const std::string key = row->name.substr(row->name.find(':') + 1);
        Commands.Handle(row->name, [this, key](int) { Toolbar3_ButtonClick(key); });
    }
    for (const commands::Row* row : Commands.RowsOf("Toolbar3 menus")) {
        // Takes the text after the last colon, because this handler needs only the entry's key and
        // not its parent's.
        const std::string entry = row->name.substr(row->name.rfind(':') + 1);
        Commands.Handle(row->name, [this, entry](int) { Toolbar3_ButtonMenuClick(entry); });
    }
}

void frmVelmora::ArrangeMenus() {
    // The page's pop-up menus are built in the table's order (their
    // separators are reached by name).
    for (const char* place : {"File", "File>E-Mail Web Page", "Edit", "View", "View>Toolbars",
                              "View>Linked Image Slide Show", "Favorites", "Options", "Help", "mnuLPRC",
                              "mnuHotKeyRightClick"})
        ArrangeMenu(MenuOfPlace(place), place);
}

// Works in three passes: take out the plain items, clear the old separators, then put everything
// back in table order. The table and the menu must agree exactly: a row without an item, an item
// without a row, or check items in another order than the table's throws std::logic_error.
void frmVelmora::ArrangeMenu(wxMenu* menu, const std::string& place) {
    // Check items stay where they are (the toolkit's widget holds their
    // check); everything else is taken out and put back around them in the
    // table's order. A moved item's widget is made anew: its enabled state
    // and a shortcut shown only are put back.
    struct Taken {
        wxMenuItem* item = nullptr;
        winui::ShownShortcut shortcut;
        bool enabled = true;
    };
    const std::vector<const commands::Row*> rows = Commands.RowsOf(place);
    std::vector<Taken> taken(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        wxMenuItem* item = menu->FindChildItem(rows[i]->itemId);
        if (!item) throw std::logic_error("command " + rows[i]->name + " has no item in its menu");
        if (item->IsCheckable()) continue;
        // Shortcut and enabled state are read while the item is still in the menu, before Remove.
        // For check items the pointer stays null, which is how the last pass tells them apart.
        taken[i] = {nullptr, winui::MenuShortcutShown(item), item->IsEnabled()};
        taken[i].item = menu->Remove(item);
    }
    for (size_t pos = 0; pos < menu->GetMenuItemCount();) {
        wxMenuItem* rest = menu->FindItemByPosition(pos);
        if (rest->IsSeparator()) {
            // The position is not advanced here, because the next item moves into the freed place.
            menu->Destroy(rest);
        } else if (!Commands.FindItem(rest->GetId())) {
            throw std::logic_error("menu item \"" + rest->GetItemLabelText().utf8_string() + "\" is not in the command table");
        } else {
            ++pos;
        }
    }
    // Example with rows A, check item B, and C with a separator before it: only B is left in the
    // menu. A goes in at 0, B is then found at 1 and passed over, the separator goes in at 2 and C
    // at 3.
    size_t pos = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A separator asked for by the first row is dropped, so the menu does not open with a
        // line.
        if (rows[i]->separatorBefore && pos > 0) menu->InsertSeparator(pos++);
        if (!taken[i].item) {
            if (menu->FindItemByPosition(pos)->GetId() != rows[i]->itemId)
                throw std::logic_error("check items of the table out of order at " + rows[i]->name);
            ++pos;
            continue;
        }
        menu->Insert(pos++, taken[i].item);
        taken[i].item->Enable(taken[i].enabled);
        if (taken[i].shortcut.virtualKey)
            winui::ShowMenuShortcut(taken[i].item, taken[i].shortcut.virtualKey, taken[i].shortcut.mask);
    }
}

void frmVelmora::LoadImageLists() {
    for (const auto& k : AutoTBImages()) ilAutoTB.Add(k, ToolbarBitmap(k));
    for (const auto& k : MainToolbarImages()) ilMainToolbar.Add(k, ToolbarBitmap(k));
}

// The bands are added first because the children are hung on them by key at the end. Toolbar2 and
// Toolbar4 share frMainToolBar, so both sit in one band.
void frmVelmora::BuildCoolBar() {
    CoolBar1 = new comctl::CoolBar(this);
    AddDesignBands(CoolBar1->Model());

    Toolbar1 = new comctl::Toolbar(CoolBar1);
    Toolbar1->SetImageList(&ilAutoTB);
    FillToolbar1(Toolbar1->Model());
    Toolbar1->Arrange();
    // Clicks are sent on as command names made of bar and button key; the handlers behind those
    // names are attached later, by BuildToolbarCommands.
    Toolbar1->ButtonClick = [this](int index) { Commands.Run("Toolbar1:" + Toolbar1->Model().Button(index).Key); };

    frMainToolBar = new wxPanel(CoolBar1);
    Toolbar2 = new comctl::Toolbar(frMainToolBar);
    Toolbar2->SetImageList(&ilMainToolbar);
    FillToolbar2(Toolbar2->Model());
    Toolbar2->Arrange();
    Toolbar2->ButtonClick = [this](int index) { Commands.Run("Toolbar2:" + Toolbar2->Model().Button(index).Key); };
    Toolbar2->ButtonMenuClick = [this](int index, int menuIndex) {
        const comctl::ToolButton& parent = Toolbar2->Model().Button(index);
        // These two use one command for their whole list and pass the picked index with it. Other
        // buttons have a command for each entry, named by the entry's key.
        if (parent.Key == "BACK" || parent.Key == "FORWARD") {
            Commands.Run("Toolbar2:" + parent.Key + ":entry", menuIndex);
        } else if (menuIndex >= 1 && menuIndex <= static_cast<int>(parent.ButtonMenus.size())) {
            // Menu indices count from 1: pick 1 reads element 0. An entry with an empty key runs
            // nothing.
            const std::string& entry = parent.ButtonMenus[static_cast<size_t>(menuIndex - 1)].Key;
            if (!entry.empty()) Commands.Run("Toolbar2:" + parent.Key + ":" + entry, menuIndex);
        }
    };
    Toolbar4 = new comctl::Toolbar(frMainToolBar);
    Toolbar4->SetImageList(&ilMainToolbar);
    // Its caption sits beside the picture, so it is as tall as Toolbar2.
    Toolbar4->Model().textRight = true;
    FillToolbar4(Toolbar4->Model());
    Toolbar4->Arrange();
    Toolbar4->ButtonClick = [this](int index) { Commands.Run("Toolbar4:" + Toolbar4->Model().Button(index).Key); };

    tbURL = new wxComboBox(CoolBar1, wxID_ANY);
    tbURL->SetToolTip(kURLTip);

    // The hot-key bar is a control of its own module; without it the band
    // stays empty.
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromProgID("prDravik.ucDravik", &clsid)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, HotKeyBar1.put_void()))) {
        // When the control cannot make its window the reference is dropped too, so HotKeyBarWindow
        // gives null just as when the module is absent.
        if (FAILED(HotKeyBar1->CreateControlWindow(CoolBar1, 0, 0, 400, 22))) HotKeyBar1 = nullptr;
    }

    Frame1 = new wxPanel(CoolBar1);
    Toolbar3 = new comctl::Toolbar(Frame1);
    Toolbar3->Arrange();

    auto& bands = CoolBar1->Model();
    bands.Band("ToolBar1").Child = Toolbar1;
    bands.Band("ToolBar2").Child = frMainToolBar;
    bands.Band("URL").Child = tbURL;
    bands.Band("HotKeyList").Child = HotKeyBarWindow();
    bands.Band("SlideShow").Child = Frame1;
    // Set last, so height changes while the bands are being filled do not start
    // CoolBar1_HeightChanged.
    CoolBar1->HeightChanged = [this](int) { CoolBar1_HeightChanged(); };
}

wxWindow* frmVelmora::HotKeyBarWindow() { return HotKeyBar1 ? HotKeyBar1->ControlWindow() : nullptr; }

double frmVelmora::FormWidthTwips() {
    // Adds the frame on both sides to the client width before converting. With a client width of
    // 800, a frame of 4 and 15 twips per pixel this gives 808 * 15 = 12120.
    return (GetClientSize().x + 2 * winui::GetSystemMetrics(winui::SM_CXFRAME)) * double(winui::TwipsPerPixelX());
}

// Sets only the checks and leaves the bands alone; SetupCoolbar later hands these checks to
// SetupCoolbarBands.
void frmVelmora::CheckToolbarMenuItemsFromSettings() {
    vmuViewAutoControlsToolBar->Check(Settings.ViewAutoControlsToolBar);
    vmuViewHotKeyListToolBar->Check(Settings.ViewHotKeyListToolBar);
}

// This and the three functions below keep the menu check and the band's Visible flag in step. They
// do not redraw, so the caller has to call RefreshBands afterwards.
void frmVelmora::ShowToolBar1Band() {
    vmuViewAutoControlsToolBar->Check(true);
    CoolBar1->Model().Band("ToolBar1").Visible = true;
}
void frmVelmora::HideToolBar1Band() {
    vmuViewAutoControlsToolBar->Check(false);
    CoolBar1->Model().Band("ToolBar1").Visible = false;
}
void frmVelmora::ShowHotKeyListBand() {
    vmuViewHotKeyListToolBar->Check(true);
    CoolBar1->Model().Band("HotKeyList").Visible = true;
}
void frmVelmora::HideHotKeyListBand() {
    vmuViewHotKeyListToolBar->Check(false);
    CoolBar1->Model().Band("HotKeyList").Visible = false;
}

// Measures the toolbars in pixels, converts to twips for SetupCoolbarBands, and sizes the windows
// from the placement it returns. The toolbars must already be filled and arranged, since their
// button sizes and counts are the input.
void frmVelmora::SetupCoolbar() {
    try {
        const double tx = winui::TwipsPerPixelX(), ty = winui::TwipsPerPixelY();
        CoolbarFigures f;
        f.twipsPerPixelX = tx;
        f.borderX = winui::GetSystemMetrics(winui::SM_CXBORDER);
        f.formWidth = FormWidthTwips();
        f.toolbar1ButtonWidth = Toolbar1->Model().ButtonWidth() * tx;
        f.toolbar1ButtonHeight = Toolbar1->Model().ButtonHeight() * ty;
        f.toolbar1Buttons = Toolbar1->Model().Count();
        f.toolbar2ButtonWidth = Toolbar2->Model().ButtonWidth() * tx;
        f.toolbar2ButtonHeight = Toolbar2->Model().ButtonHeight() * ty;
        f.toolbar2Buttons = Toolbar2->Model().Count();
        f.toolbar2Left = Toolbar2->GetPosition().x * tx;
        f.toolbar3ButtonHeight = Toolbar3->Model().ButtonHeight() * ty;
        f.panelsButtonWidth = Toolbar4->Model().Width(Toolbar4->Model().IndexOf("Panels")) * tx;
        // Without the hot-key bar the height keeps the default of CoolbarFigures.
        if (wxWindow* hk = HotKeyBarWindow()) f.hotKeyBarHeight = hk->GetSize().y * ty;
        CoolbarMenu menu{[this] { return vmuViewAutoControlsToolBar->IsChecked(); },
                         [this] { return vmuViewHotKeyListToolBar->IsChecked(); },
                         [this] { ShowToolBar1Band(); },
                         [this] { HideToolBar1Band(); },
                         [this] { ShowHotKeyListBand(); },
                         [this] { HideHotKeyListBand(); }};
        const CoolbarPlacement p = SetupCoolbarBands(CoolBar1->Model(), f, Settings, menu);
        // Halves go to the even pixel: at 15 twips per pixel, 2017.5 twips is 134.5 and becomes
        // 134, while 2032.5 is 135.5 and becomes 136.
        auto px = [tx](double twips) { return static_cast<int>(winui::RoundHalfEven(twips / tx)); };
        Toolbar2->SetSize(px(p.toolbar2Width), Toolbar2->Model().ButtonHeight());
        Toolbar4->SetSize(px(p.toolbar4Left), 0, px(p.toolbar4Width), Toolbar4->Model().ButtonHeight());
        Toolbar1->SetSize(px(p.toolbar1Width), Toolbar1->Model().ButtonHeight());
        frMainToolBar->SetSize(px(p.frMainToolBarWidth), Toolbar2->Model().ButtonHeight());
        // Spans the full client width and keeps the current height, but at least 1 pixel.
        CoolBar1->SetSize(0, CoolBar1->GetPosition().y, GetClientSize().x, std::max(CoolBar1->GetSize().y, 1));
        CoolBar1->RefreshBands();
    } catch (...) {
        const Trapped e = Current();
        popUpMsgBox("Setting up Coolbar: #" + std::to_string(e.number) + ", " + e.description, true, false);
    }
}

void frmVelmora::vmuViewAutoControlsToolBar_Click() {
    try {
        // AddCheckCommand has put the check back, so it shows the state before the click: checked
        // means the band is visible now and is to be hidden. An exception in any step skips the
        // rest, so the settings are then not saved.
        if (vmuViewAutoControlsToolBar->IsChecked()) HideToolBar1Band();
        else ShowToolBar1Band();
        CoolBar1->RefreshBands();
        RefocusBrowser(false);
        SaveToolbarSettings();
    } catch (...) {
        const Trapped e = Current();
        popUpMsgBox("vmuViewAutoControlsToolBar_Click Module Error #: " + std::to_string(e.number) + "\r\n" +
                        e.description,
                    true, false);
    }
}

void frmVelmora::vmuViewHotKeyListToolBar_Click() {
    try {
        if (vmuViewHotKeyListToolBar->IsChecked()) HideHotKeyListBand();
        else ShowHotKeyListBand();
        CoolBar1->RefreshBands();
        RefocusBrowser(false);
        SaveToolbarSettings();
    } catch (...) {
        const Trapped e = Current();
        popUpMsgBox("vmuViewHotKeyListToolBar_Click Module Error #: " + std::to_string(e.number) + "\r\n" +
                        e.description,
                    true, false);
    }
}

void frmVelmora::LayoutForm() { Form_Resize(); }

void frmVelmora::OnSize(wxSizeEvent& e) {
    e.Skip();
    // A size handler never lets events run: one pass comes after it, however
    // many size events arrive before the next idle turn.
    if (resizePending_) return;
    resizePending_ = true;
    CallAfter([this] {
        // Cleared before the layout runs, so a size event caused by Form_Resize itself can ask for
        // another pass instead of being lost.
        resizePending_ = false;
        if (closing_) return;
        // The menu bar's real height is the menu metric the layout subtracts.
        if (wxMenuBar* bar = GetMenuBar()) winui::SetMenuHeight(bar->GetSize().y);
        Form_Resize();
    });
}

// ---- the toolbar part of the panels' interface ----

namespace {
// Splits at the first colon only, so "Toolbar2:BACK:entry" gives the button "BACK:entry". Without
// a colon it returns false and leaves both outputs unchanged.
bool SplitKey(const std::string& key, std::string& bar, std::string& button) {
    const auto colon = key.find(':');
    if (colon == std::string::npos) return false;
    bar = key.substr(0, colon);
    button = key.substr(colon + 1);
    return true;
}
}  // namespace

// The match is case-sensitive, and the cool bar's bands are spelled "ToolBar1" and "ToolBar2", so
// a band key does not find a toolbar here.
static comctl::Toolbar* ToolbarByName(frmVelmora& f, const std::string& name) {
    if (name == "Toolbar1") return f.Toolbar1;
    if (name == "Toolbar2") return f.Toolbar2;
    if (name == "Toolbar3") return f.Toolbar3;
    if (name == "Toolbar4") return f.Toolbar4;
    return nullptr;
}

// The result tells whether the key named an existing toolbar button, not whether the state
// changed; on false SetItemEnabledAsKeyed goes on to the other kinds of item.
bool frmVelmora::SetToolbarItemEnabled(const std::string& key, bool enabled) {
    std::string bar, button;
    if (!SplitKey(key, bar, button)) return false;
    comctl::Toolbar* t = ToolbarByName(*this, bar);
    if (!t || !t->Model().IndexOf(button)) return false;
    t->SetEnabled(button, enabled);
    return true;
}

// False means either disabled or unknown; the caller cannot tell the two apart.
bool frmVelmora::ToolbarItemEnabled(const std::string& key) {
    std::string bar, button;
    if (!SplitKey(key, bar, button)) return false;
    comctl::Toolbar* t = ToolbarByName(*this, bar);
    return t && t->Model().IndexOf(button) && t->IsEnabled(button);
}

bool frmVelmora::ToolbarItemChecked(const std::string& key) {
    std::string bar, button;
    if (!SplitKey(key, bar, button)) return false;
    comctl::Toolbar* t = ToolbarByName(*this, bar);
    return t && t->Model().IndexOf(button) && t->Value(button) == 1;
}

// ---- IMainWindow ----

void frmVelmora::EnableErrorButton() { Toolbar2->SetEnabled("ERROR", true); }

void frmVelmora::EnableAndShow() {
    Enable();
    Show();
    Raise();
    // A question open meanwhile stays in front of the window.
    RaiseOpenModalDialogs();
}

bool frmVelmora::BandNewRow(const std::string& key) { return CoolBar1->Model().Band(key).NewRow; }

double frmVelmora::BandWidth(const std::string& key) {
    const auto* r = CoolBar1->Model().RectOf(key);
    // Prefers the width from the band's laid-out rectangle and falls back to the width stored in
    // the band when it has none.
    return r ? r->width : CoolBar1->Model().Band(key).Width;
}

int frmVelmora::URLListCount() { return static_cast<int>(tbURL->GetCount()); }

std::string frmVelmora::URLListItem(int index) {
    // An index outside the list gives an empty string, so the control is not asked for an item it
    // does not have.
    if (index < 0 || index >= URLListCount()) return {};
    return tbURL->GetString(static_cast<unsigned>(index)).utf8_string();
}

void frmVelmora::URLListInsert(const std::string& text, int index) {
    // A negative index or one past the end appends. With three items, -1 and 7 both become 3, and
    // 3 itself is already the place after the last item.
    if (index < 0 || index > URLListCount()) index = URLListCount();
    tbURL->Insert(wxString::FromUTF8(text), static_cast<unsigned>(index));
}

}  // namespace tabrelle
