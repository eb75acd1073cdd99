#pragma once
// A menu item's shortcut shown beside its label without being registered:
// the key itself goes through the form's key handlers only, so it never
// acts twice.
class wxMenuItem;

namespace winui {

// virtualKey: 'A'..'Z' or F1..F12 (0x70..0x7B); mask: 1 Shift, 2 Ctrl, 4 Alt.
// False when the item has no label that can show it (not yet in a menu).
bool ShowMenuShortcut(wxMenuItem* item, int virtualKey, int mask);

// What the item's label shows ("Ctrl+H"); empty when nothing.
struct ShownShortcut {
    int virtualKey = 0;
    int mask = 0;
};
ShownShortcut MenuShortcutShown(wxMenuItem* item);
// True when the toolkit would act on the item's shortcut by itself.
bool MenuShortcutRegistered(wxMenuItem* item);

}  // namespace winui
