/*
 * Keeps the main window's commands in one table that ties a name to its place, menu item, handler
 * and enabled condition. Rows are declared first, then Handle and AttachItem fill them in by name,
 * and Verify throws if something required is still absent. At run time FindItem leads from an item
 * id to its row, and Run calls the handler if the command is enabled. Declaration order is kept,
 * so RowsOf returns a place's commands in the order written here.
 */
#include "app/mainwindow/commands.h"

#include <algorithm>

namespace tabrelle::commands {

// Names are unique across the whole table, not per place, because lookups go by name alone. A
// duplicate throws before anything is added, so the table stays as it was.
void CommandTable::Declare(const std::string& place, const std::string& name, bool separatorBefore) {
    if (Find(name)) throw std::logic_error("command declared twice: " + name);
    Row row;
    row.name = name;
    row.place = place;
    row.separatorBefore = separatorBefore;
    rows_.push_back(std::move(row));
}

// Declare appends at the end, so back() is the new row; if it throws, no other row is marked. A
// submenu row needs no handler but still needs its menu item.
void CommandTable::DeclareSubmenu(const std::string& place, const std::string& name, bool separatorBefore) {
    Declare(place, name, separatorBefore);
    rows_.back().submenu = true;
}

// An inert row may stay without a handler and Missing will not list it for that. Enabled is then
// false for it, so Run does nothing.
void CommandTable::DeclareInert(const std::string& place, const std::string& name, bool separatorBefore) {
    Declare(place, name, separatorBefore);
    rows_.back().inert = true;
}

// Takes the separator's name before the command's. The separator flag is always set here, since a
// name without a separator would have nothing to belong to.
void CommandTable::DeclareAfter(const std::string& place, const std::string& separatorName, const std::string& name) {
    Declare(place, name, true);
    rows_.back().separatorName = separatorName;
}

// Compares exactly, including case. The pointer leads to the row in the table itself, so Handle
// and AttachItem change the table through it.
Row* CommandTable::FindRow(const std::string& name) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
    return it == rows_.end() ? nullptr : &*it;
}

// Shares FindRow's search. The cast is harmless because FindRow changes nothing and the result is
// const again.
const Row* CommandTable::Find(const std::string& name) const {
    return const_cast<CommandTable*>(this)->FindRow(name);
}

// 0 stands for "no item attached". Without the early return, id 0 would match the first row that
// has none, such as a toolbar command.
const Row* CommandTable::FindItem(int itemId) const {
    if (itemId == 0) return nullptr;
    for (const Row& r : rows_)
        if (r.itemId == itemId) return &r;
    return nullptr;
}

// Replaces the handler and the condition together, so an empty condition removes an earlier one.
// The row must already be declared: a mistyped name throws and does not create a row.
void CommandTable::Handle(const std::string& name, std::function<void(int)> handler, std::function<bool()> enabled) {
    Row* row = FindRow(name);
    if (!row) throw std::logic_error("command not in the table: " + name);
    row->handler = std::move(handler);
    row->enabled = std::move(enabled);
}

// Item ids are not compared with each other; if two rows get the same one, FindItem returns the
// row declared first.
void CommandTable::AttachItem(const std::string& name, int itemId) {
    Row* row = FindRow(name);
    if (!row) throw std::logic_error("command not in the table: " + name);
    row->itemId = itemId;
}

// False for an unknown name and for a row without a handler. A handler without a condition counts
// as enabled, and a condition is asked anew on each call.
bool CommandTable::Enabled(const std::string& name) const {
    const Row* row = Find(name);
    return row && row->handler && (!row->enabled || row->enabled());
}

// Asks the condition again at the moment of the call, so a command that has become disabled since
// its menu was drawn does not run. True means only that the handler was called, not that it
// succeeded.
bool CommandTable::Run(const std::string& name, int arg) {
    if (!Enabled(name)) return false;
    // A copy: a handler may replace its own row's handler.
    const std::function<void(int)> handler = Find(name)->handler;
    handler(arg);
    return true;
}

// The place must match in full: "File" does not bring in the rows of "File>E-Mail Web Page". An
// unknown place gives an empty list.
std::vector<const Row*> CommandTable::RowsOf(const std::string& place) const {
    std::vector<const Row*> out;
    for (const Row& r : rows_)
        if (r.place == place) out.push_back(&r);
    return out;
}

// A row is listed once even if both its handler and its item are absent. fmuFileEMail needs only
// an item, being a submenu; Toolbar2:BACK needs only a handler, being outside the menus;
// fmuFileExit needs both.
std::vector<std::string> CommandTable::Missing() const {
    std::vector<std::string> out;
    for (const Row& r : rows_)
        if ((!r.submenu && !r.inert && !r.handler) || (IsMenuPlace(r.place) && r.itemId == 0)) out.push_back(r.name);
    return out;
}

// Belongs after the handlers and items are attached, since freshly declared commands would fail
// it. It gathers the names first, so one exception reports them together.
void CommandTable::Verify() const {
    const std::vector<std::string> missing = Missing();
    if (missing.empty()) return;
    std::string text = "commands without a handler or an item:";
    for (const std::string& n : missing) text += " " + n;
    throw std::logic_error(text);
}

// rfind with position 0 tests only the start, so "Toolbar2 menus" is no menu place either, while
// "View>Toolbars" is one. Places outside the menus need no item id.
bool IsMenuPlace(const std::string& place) { return place.rfind("Toolbar", 0) != 0 && place != "History"; }

// Meant for a table that does not hold these names yet: a second call on the same table throws at
// the first command. Within a place, moving a line moves the entry.
void DeclareMainWindowCommands(CommandTable& t) {
    // File: the saved URLs, the hot keys, auto-loading, the page commands
    // together, and Exit last.
    t.Declare("File", "fmuFileOpenAllURLs");
    t.DeclareSubmenu("File", "fmuFileURLs");
    t.Declare("File", "fmuFileSaveURL");
    t.DeclareSubmenu("File", "fmuFileDeleteURL");
    // The last argument asks for a separator above the entry, so it starts a new group here.
    t.Declare("File", "fnmAssignHotKey", true);
    t.Declare("File", "fmuManageHotkeys");
    t.Declare("File", "fmuFileStart", true);
    t.Declare("File", "fmuFileStop");
    t.DeclareSubmenu("File", "fmuFileEMail", true);
    t.Declare("File", "fmuSaveWebPageAs");
    t.Declare("File", "fmuPageSetup");
    t.Declare("File", "fmuPrintPreview");
    t.Declare("File", "fmuFilePrint");
    t.Declare("File", "fmuFileMarkImages");
    t.Declare("File", "fmuFileExit", true);
    // The part after ">" is the submenu's caption, not the row name fmuFileEMail. Nothing in the
    // table checks that the two belong together, so a changed caption has to be changed here too.
    t.Declare("File>E-Mail Web Page", "fmuFileEMailPage");
    t.Declare("File>E-Mail Web Page", "fmuFileEMailLink");

    t.Declare("Edit", "emuFind");
    t.Declare("Edit", "emuAutoLoadingTimerValue", true);
    t.Declare("Edit", "emuRotationTimerValue");

    // View: the toolbars, the links list, the page's statistics and source,
    // the panel list, the slide show.
    t.DeclareSubmenu("View", "vmuViewToolBar");
    t.DeclareSubmenu("View", "vmuViewLinks");
    t.Declare("View", "vmuViewPageStats");
    t.Declare("View", "vmuViewSource");
    t.DeclareSubmenu("View", "vmuViewWebPanel");
    t.DeclareSubmenu("View", "vmuViewLinkedImageSlideShow");
    t.Declare("View>Toolbars", "vmuViewAutoControlsToolBar");
    t.Declare("View>Toolbars", "vmuViewHotKeyListToolBar");
    t.Declare("View>Linked Image Slide Show", "vmuLinkedImageSlideShowAutoMode");
    t.Declare("View>Linked Image Slide Show", "vmuLinkedImageSlideShowManualMode");
    // This separator carries the name lineSS; the plain form with true would leave it unnamed.
    t.DeclareAfter("View>Linked Image Slide Show", "lineSS", "vmuViewLinkedImageSetSavePath");
    t.Declare("View>Linked Image Slide Show", "vmuLinkedImageSlideShowSetTimer");
    t.Declare("View>Linked Image Slide Show", "vmuLinkedImageSlideShowAutoLoop");

    // Favorites: "add" above the list's entry.
    t.Declare("Favorites", "favMnuAdd");
    t.Declare("Favorites", "favMnuList", true);

    // History: opening the menu is the command.
    t.Declare("History", "hmuHistory");

    t.Declare("Options", "omuOptionsConfigureAlerts");
    t.Declare("Options", "omuOptionsConfigureMSIE");
    t.Declare("Options", "omuWindowsUpdate");
    t.Declare("Options", "omuDisplayImages", true);
    t.Declare("Options", "omuPlayBackground");
    t.Declare("Options", "omuPlayVideos");
    t.Declare("Options", "OmuClean", true);

    t.Declare("Help", "hmuHelpCorvalen");
    t.Declare("Help", "hmuHelpCorvalenSupportPage");
    t.Declare("Help", "hmuHelpCheckforUpdates", true);
    t.Declare("Help", "hmuHelpHelpFile", true);
    t.Declare("Help", "hmuHelpShowtips");
    t.Declare("Help", "hmuAbout");

    t.Declare("Toolbar1", "Toolbar1:StartAutoLoad");
    t.Declare("Toolbar1", "Toolbar1:StopAutoLoad");
    t.Declare("Toolbar1", "Toolbar1:StartRotating");
    // The toolbar's name goes in front of the key, giving "Toolbar2:BACK". Short keys such as
    // "Save" or "Stop" thus stay apart from other names in the table.
    for (const char* key : {"BACK", "FORWARD", "STOP", "REFRESH", "HOME", "PRINT", "MARKIMAGE", "FAV", "ERROR",
                            "SlideShow", "OpenAllNew"})
        t.Declare("Toolbar2", std::string("Toolbar2:") + key);
    // Drop-down entries: BACK and FORWARD take the picked entry's index.
    for (const char* entry : {"BACK:entry", "FORWARD:entry", "ERROR:View", "ERROR:Copy", "ERROR:Clear",
                              "SlideShow:AutoSlideShow", "SlideShow:ManualSlideShow"})
        t.Declare("Toolbar2 menus", std::string("Toolbar2:") + entry);
    t.Declare("Toolbar4", "Toolbar4:Panels");
    for (const char* key : {"First", "Previous", "Stop", "Pause", "NextImage", "Last", "StopShow", "Save"})
        t.Declare("Toolbar3", std::string("Toolbar3:") + key);
    // Drop-down entries have a place of their own, so RowsOf("Toolbar3") returns the buttons
    // alone.
    for (const char* entry : {"Save:SetPath", "Save:Always"})
        t.Declare("Toolbar3 menus", std::string("Toolbar3:") + entry);

    // The panel list's pop-up menu (a row of the list).
    t.Declare("mnuLPRC", "mnuLPRC_Refresh");
    t.Declare("mnuLPRC", "mnuLPRC_SaveImage");
    t.Declare("mnuLPRC", "mnuLPRC_Delete", true);
    t.Declare("mnuLPRC", "mnuLPRC_NewBlank", true);
    t.Declare("mnuLPRC", "mnuLPRC_StartAutoLoading", true);
    // Needs an item like other menu rows, but Verify accepts it without a handler.
    t.DeclareInert("mnuLPRC", "mnuLPRC_SetAutoLoadTimer");

    // The page's pop-up menus by what was right-clicked; their separators
    // are named (the pop-up code reaches items by name).
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_Open");
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_OpenNewPanel");
    t.DeclareAfter("mnuRPRC_Link", "LRCL1", "mnuRPRC_Link_SaveAs");
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_CopyHREF");
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_CopySelectedText");
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_CopySelectedHTML");
    t.Declare("mnuRPRC_Link", "mnuRPRC_Link_Properties");

    t.Declare("mnuRPRC_Ctrl", "mnuRPRC_Ctrl_Undo");
    // The first name is the separator's and the second the command's; swapped, the table would
    // hold a command called line13.
    t.DeclareAfter("mnuRPRC_Ctrl", "line13", "mnuRPRC_Ctrl_Cut");
    t.Declare("mnuRPRC_Ctrl", "mnuRPRC_Ctrl_Copy");
    t.Declare("mnuRPRC_Ctrl", "mnuRPRC_Ctrl_Paste");
    t.Declare("mnuRPRC_Ctrl", "mnuRPRC_Ctrl_Delete");
    t.DeclareAfter("mnuRPRC_Ctrl", "line14", "mnuRPRC_Ctrl_SelectAll");
    t.DeclareAfter("mnuRPRC_Ctrl", "line15", "mnuRPRC_Ctrl_Properties");

    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_OpenLink");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_OpenLinkNewPanel");
    t.DeclareAfter("mnuRPRC_Img", "LRCI1", "mnuRPRC_Img_CopyHref");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_SaveImageAs");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_SaveLinkedImage");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_Properties");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_Link_Prop");
    t.Declare("mnuRPRC_Img", "mnuRPRC_Img_Frame_Prop");

    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocNewBlank");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocNewSameURL");
    t.DeclareAfter("mnuRPRC_Doc", "LDRC1", "mnuRPRC_DocRefresh");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocEMailPage");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocEMailLink");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocFramePrint");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocPrint");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocFavoritesAdd");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_DocProperties");
    t.Declare("mnuRPRC_Doc", "mnuRPRC_FrameDocProperties");

    // The hot-key bar's pop-up.
    t.Declare("mnuHotKeyRightClick", "mnuHotKeyRightClickMgt");
}

}  // namespace tabrelle::commands
