/*
 * Draws a shortcut in a menu item's GTK label without creating an accelerator, and reads such
 * labels back. Virtual keys and mask bits are translated to GDK values on the way in and back
 * again on the way out. A separate check tells whether the toolkit itself would react to the item.
 */
#include "platform/winui/menushortcut.h"

#include <gtk/gtk.h>
#include <wx/menuitem.h>

namespace winui {

namespace {

// Gives null unless the item already has a GTK widget whose child is an accelerator label; callers
// take that as nothing to show.
GtkAccelLabel* AccelLabelOf(wxMenuItem* item) {
    if (!item) return nullptr;
    GtkWidget* w = item->GetMenuItem();
    if (!w || !GTK_IS_BIN(w)) return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return child && GTK_IS_ACCEL_LABEL(child) ? GTK_ACCEL_LABEL(child) : nullptr;
}

guint KeyvalOf(int vk) {
    // Letters map to lower-case key values, so 'H' becomes GDK_KEY_h; Shift is carried by the mask
    // alone.
    if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + static_cast<guint>(vk - 'A');
    if (vk >= 0x70 && vk <= 0x7B) return GDK_KEY_F1 + static_cast<guint>(vk - 0x70);
    return 0;
}

int VirtualKeyOfKeyval(guint k) {
    if (k >= GDK_KEY_a && k <= GDK_KEY_z) return 'A' + static_cast<int>(k - GDK_KEY_a);
    if (k >= GDK_KEY_A && k <= GDK_KEY_Z) return static_cast<int>(k);
    if (k >= GDK_KEY_F1 && k <= GDK_KEY_F12) return 0x70 + static_cast<int>(k - GDK_KEY_F1);
    return 0;
}

}  // namespace

bool ShowMenuShortcut(wxMenuItem* item, int virtualKey, int mask) {
    GtkAccelLabel* label = AccelLabelOf(item);
    const guint key = KeyvalOf(virtualKey);
    // KeyvalOf gives 0 for keys outside A-Z and F1-F12, so those are refused and the label stays
    // as it was.
    if (!label || !key) return false;
    unsigned mods = 0;
    if (mask & 1) mods |= GDK_SHIFT_MASK;
    if (mask & 2) mods |= GDK_CONTROL_MASK;
    if (mask & 4) mods |= GDK_MOD1_MASK;
    gtk_accel_label_set_accel(label, key, static_cast<GdkModifierType>(mods));
    return true;
}

ShownShortcut MenuShortcutShown(wxMenuItem* item) {
    ShownShortcut s;
    GtkAccelLabel* label = AccelLabelOf(item);
    if (!label) return s;
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(label, &key, &mods);
    s.virtualKey = VirtualKeyOfKeyval(key);
    s.mask = ((mods & GDK_SHIFT_MASK) ? 1 : 0) | ((mods & GDK_CONTROL_MASK) ? 2 : 0) | ((mods & GDK_MOD1_MASK) ? 4 : 0);
    return s;
}

bool MenuShortcutRegistered(wxMenuItem* item) {
    if (!item) return false;
    // wx takes the text after a tab in a label as the accelerator.
    if (item->GetItemLabel().Find('\t') != wxNOT_FOUND) return true;
    GtkWidget* w = item->GetMenuItem();
    if (!w) return false;
    GList* closures = gtk_widget_list_accel_closures(w);
    const bool any = closures != nullptr;
    // Only the list cells belong to the caller, not the closures; an empty list is a null pointer,
    // which g_list_free accepts.
    g_list_free(closures);
    return any;
}

}  // namespace winui
