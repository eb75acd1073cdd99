#pragma once
// The main window's command table: every command that a menu item, a
// toolbar button, a drop-down entry or a key runs is a row with its handler
// and, where it has one, its enabled rule. Menus are put in the table's
// order, and their events, the toolbars' and the keys' go through it.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabrelle::commands {

struct Row {
    std::string name;   // "fmuFileExit", "Toolbar2:PRINT", "Toolbar2:ERROR:Copy"
    std::string place;  // the menu ("File", "Options") or the toolbar ("Toolbar1", ...)
    bool separatorBefore = false;
    // A submenu's item: it holds commands and runs none itself.
    bool submenu = false;
    // An item that runs nothing: the window gives it no handler.
    bool inert = false;
    // The name of the separator before the item, where one is named.
    std::string separatorName;
    // arg: the picked entry's index for a drop-down list, else 0.
    std::function<void(int arg)> handler;
    // Unset: always enabled.
    std::function<bool()> enabled;
    // The menu item's id once the item exists (0: not a menu item).
    int itemId = 0;
};

class CommandTable {
public:
    // Declares a row at the end of the table.
    void Declare(const std::string& place, const std::string& name, bool separatorBefore = false);
    void DeclareSubmenu(const std::string& place, const std::string& name, bool separatorBefore = false);
    void DeclareInert(const std::string& place, const std::string& name, bool separatorBefore = false);
    // A row after the separator so named.
    void DeclareAfter(const std::string& place, const std::string& separatorName, const std::string& name);
    // Gives a declared row its handler and enabled rule; an undeclared name
    // is a programming error.
    void Handle(const std::string& name, std::function<void(int)> handler, std::function<bool()> enabled = {});
    void AttachItem(const std::string& name, int itemId);

    // Runs a row when its rule allows; false when it did not run.
    bool Run(const std::string& name, int arg = 0);
    bool Enabled(const std::string& name) const;
    const Row* Find(const std::string& name) const;
    const Row* FindItem(int itemId) const;
    // The rows of one place, in order.
    std::vector<const Row*> RowsOf(const std::string& place) const;
    const std::vector<Row>& Rows() const { return rows_; }

    // Names of rows without a handler, and of menu rows without an item.
    std::vector<std::string> Missing() const;
    // Throws std::logic_error naming every row Missing() finds.
    void Verify() const;

private:
    Row* FindRow(const std::string& name);
    std::vector<Row> rows_;
};

// The main window's rows in menu order: File, Edit, View, Favorites,
// History, Options, Help, the toolbars' buttons and drop-down entries, then
// the pop-up menus.
void DeclareMainWindowCommands(CommandTable& table);
// The places that are menus (the menu bar's, their submenus and the pop-up
// menus): their rows are menu items. Toolbars and the History menu, whose
// opening is its command, have none.
bool IsMenuPlace(const std::string& place);

}  // namespace tabrelle::commands
