#include "app/mainwindow/commands.h"

#include <algorithm>

namespace tabrelle::commands {

void CommandTable::Declare(const std::string& place, const std::string& name, bool separatorBefore) {
    if (Find(name)) throw std::logic_error("command declared twice: " + name);
    Row row;
    row.name = name;
    row.place = place;
    row.separatorBefore = separatorBefore;
    rows_.push_back(std::move(row));
}

void CommandTable::DeclareSubmenu(const std::string& place, const std::string& name, bool separatorBefore) {
    Declare(place, name, separatorBefore);
    rows_.back().submenu = true;
}

Row* CommandTable::FindRow(const std::string& name) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
    return it == rows_.end() ? nullptr : &*it;
}

const Row* CommandTable::Find(const std::string& name) const {
    return const_cast<CommandTable*>(this)->FindRow(name);
}

const Row* CommandTable::FindItem(int itemId) const {
    if (itemId == 0) return nullptr;
    for (const Row& r : rows_)
        if (r.itemId == itemId) return &r;
    return nullptr;
}

void CommandTable::Handle(const std::string& name, std::function<void(int)> handler, std::function<bool()> enabled) {
    Row* row = FindRow(name);
    if (!row) throw std::logic_error("command not in the table: " + name);
    row->handler = std::move(handler);
    row->enabled = std::move(enabled);
}

void CommandTable::AttachItem(const std::string& name, int itemId) {
    Row* row = FindRow(name);
    if (!row) throw std::logic_error("command not in the table: " + name);
    row->itemId = itemId;
}

bool CommandTable::Enabled(const std::string& name) const {
    const Row* row = Find(name);
    return row && row->handler && (!row->enabled || row->enabled());
}

bool CommandTable::Run(const std::string& name, int arg) {
    if (!Enabled(name)) return false;
    // A copy: a handler may replace its own row's handler.
    const std::function<void(int)> handler = Find(name)->handler;
    handler(arg);
    return true;
}

std::vector<const Row*> CommandTable::RowsOf(const std::string& place) const {
    std::vector<const Row*> out;
    for (const Row& r : rows_)
        if (r.place == place) out.push_back(&r);
    return out;
}

std::vector<std::string> CommandTable::Missing() const {
    std::vector<std::string> out;
    for (const Row& r : rows_)
        if ((!r.submenu && !r.handler) || (IsMenuPlace(r.place) && r.itemId == 0)) out.push_back(r.name);
    return out;
}

void CommandTable::Verify() const {
    const std::vector<std::string> missing = Missing();
    if (missing.empty()) return;
    std::string text = "commands without a handler or an item:";
    for (const std::string& n : missing) text += " " + n;
    throw std::logic_error(text);
}

bool IsMenuPlace(const std::string& place) {
    return place == "File" || place == "Edit" || place == "Options" || place == "Help" ||
           place == "File>E-Mail Web Page";
}

void DeclareMainWindowCommands(CommandTable& t) {
    // File: the saved URLs, the hot keys, auto-loading, the page commands
    // together, and Exit last.
    t.Declare("File", "fmuFileOpenAllURLs");
    t.DeclareSubmenu("File", "fmuFileURLs");
    t.Declare("File", "fmuFileSaveURL");
    t.DeclareSubmenu("File", "fmuFileDeleteURL");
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
    t.Declare("File>E-Mail Web Page", "fmuFileEMailPage");
    t.Declare("File>E-Mail Web Page", "fmuFileEMailLink");

    t.Declare("Edit", "emuFind");
    t.Declare("Edit", "emuAutoLoadingTimerValue", true);
    t.Declare("Edit", "emuRotationTimerValue");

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
    for (const char* key : {"BACK", "FORWARD", "STOP", "REFRESH", "HOME", "PRINT", "MARKIMAGE", "FAV", "ERROR",
                            "SlideShow", "OpenAllNew"})
        t.Declare("Toolbar2", std::string("Toolbar2:") + key);
    // Drop-down entries: BACK and FORWARD take the picked entry's index.
    for (const char* entry : {"BACK:entry", "FORWARD:entry", "ERROR:View", "ERROR:Copy", "ERROR:Clear",
                              "SlideShow:AutoSlideShow", "SlideShow:ManualSlideShow"})
        t.Declare("Toolbar2 menus", std::string("Toolbar2:") + entry);
    t.Declare("Toolbar4", "Toolbar4:Panels");
}

}  // namespace tabrelle::commands
