/*
 * Switches a window's stay-on-top style and reports close requests before the window handles them.
 * A watch consists of a hook on the delete signal plus a destroy handler, both pointing at one
 * heap record. The hook sees the signal for every widget and filters by the recorded one.
 */
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include "platform/winui/window.h"

namespace winui {

void SetTopMost(wxTopLevelWindow* window, bool topMost) {
    if (!window) return;
    long style = window->GetWindowStyleFlag();
    long want = topMost ? (style | wxSTAY_ON_TOP) : (style & ~static_cast<long>(wxSTAY_ON_TOP));
    // The style is set only when it differs, so a repeated call leaves the window alone.
    if (want != style) window->SetWindowStyleFlag(want);
}

bool IsTopMost(const wxTopLevelWindow* window) {
    return window && (window->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0;
}

namespace {

// Owned by its window's destroy handler, which frees it.
struct CloseWatch {
    GtkWidget* widget = nullptr;
    std::function<void()> asked;
    gulong hook = 0;
};

guint DeleteEventSignal() { return g_signal_lookup("delete-event", GTK_TYPE_WIDGET); }

// Runs before every handler of the signal, the window's own included.
gboolean SeeCloseRequest(GSignalInvocationHint*, guint count, const GValue* params, gpointer data) {
    const auto* watch = static_cast<const CloseWatch*>(data);
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&params[0]) && g_value_get_object(&params[0]) == watch->widget &&
        watch->asked)
        watch->asked();
    // Returning TRUE keeps the hook installed for the next request.
    return TRUE;
}

void EndWatch(GtkWidget* widget, gpointer data) {
    auto* watch = static_cast<CloseWatch*>(data);
    // Both the handler and the hook hold the record's address, so they are removed before it is
    // deleted.
    g_signal_handlers_disconnect_by_data(widget, watch);
    g_signal_remove_emission_hook(DeleteEventSignal(), watch->hook);
    delete watch;
}

}  // namespace

void WatchCloseRequests(wxTopLevelWindow* window, std::function<void()> asked) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget) return;
    auto* watch = new CloseWatch{widget, std::move(asked), 0};
    watch->hook = g_signal_add_emission_hook(DeleteEventSignal(), 0, &SeeCloseRequest, watch, nullptr);
    g_signal_connect(widget, "destroy", G_CALLBACK(&EndWatch), watch);
}

}  // namespace winui
