#pragma once
// For window tests: answers the toolkit's own page setup, print and save
// dialogs as a user would.
#include <gtk/gtkunixprint.h>

#include <string>

namespace tabrelle {
namespace {

// Answers the first of the toolkit's dialogs that shows: page setup with the
// page given; print once the file printer writing to pdfUri is chosen; the
// save chooser with the folder, name and filter given (an empty folder: where
// it opened; an empty name: the one proposed), or by cancelling it. The
// engine's module shows them, so they are found among the toolkit's windows.
struct DialogAnswer {
    GtkPageSetup* setup = nullptr;
    std::string pdfUri;
    std::string folder, name;
    int filter = 0;
    bool cancel = false;
    std::string proposedName;  // what the chooser proposed
    bool answered = false;
    bool gaveUp = false;
    std::string seen;  // "setup", "print" or "save"
    int ticks = 0;
    bool settingsGiven = false;
    bool chooserAsked = false;
    guint source = 0;
    DialogAnswer() { source = g_timeout_add(50, &DialogAnswer::Poll, this); }
    ~DialogAnswer() {
        if (source) g_source_remove(source);
    }
    static gboolean Poll(gpointer d) {
        auto* a = static_cast<DialogAnswer*>(d);
        const bool late = ++a->ticks > 400;
        // Held while answering: an answer may take windows of the list down.
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
        for (GList* l = tops; l && !a->answered; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(w)) continue;
            int response = GTK_RESPONSE_OK;
            if (GTK_IS_PAGE_SETUP_UNIX_DIALOG(w)) {
                a->seen = "setup";
                if (a->setup) gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(w), a->setup);
            } else if (GTK_IS_PRINT_UNIX_DIALOG(w)) {
                a->seen = "print";
                auto* dialog = GTK_PRINT_UNIX_DIALOG(w);
                if (!a->settingsGiven) {
                    GtkPrintSettings* s = gtk_print_settings_new();
                    gtk_print_settings_set_printer(s, "Print to File");
                    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, a->pdfUri.c_str());
                    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                    gtk_print_unix_dialog_set_settings(dialog, s);
                    g_object_unref(s);
                    a->settingsGiven = true;
                    continue;
                }
                GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(dialog);
                GtkPrintSettings* now = gtk_print_unix_dialog_get_settings(dialog);
                const char* uri = gtk_print_settings_get(now, GTK_PRINT_SETTINGS_OUTPUT_URI);
                const bool ready = p && std::string(gtk_printer_get_name(p)) == "Print to File" && uri &&
                                   a->pdfUri == uri;
                g_object_unref(now);
                if (!ready && !late) continue;
                if (!ready) {
                    a->gaveUp = true;
                    response = GTK_RESPONSE_CANCEL;
                }
            } else if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
                auto* chooser = GTK_FILE_CHOOSER(w);
                if (a->seen != "save") {
                    a->seen = "save";
                    gchar* proposed = gtk_file_chooser_get_current_name(chooser);
                    a->proposedName = proposed ? proposed : "";
                    g_free(proposed);
                    if (!a->cancel) {
                        GSList* filters = gtk_file_chooser_list_filters(chooser);
                        if (GSList* f = g_slist_nth(filters, a->filter))
                            gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(f->data));
                        g_slist_free(filters);
                        if (!a->folder.empty()) gtk_file_chooser_set_current_folder(chooser, a->folder.c_str());
                        gtk_file_chooser_set_current_name(chooser,
                                                          (a->name.empty() ? a->proposedName : a->name).c_str());
                    }
                }
                // The chooser checks the name before it lets the answer
                // through: asked again until it has closed.
                gtk_dialog_response(GTK_DIALOG(w), a->cancel || late ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
                a->gaveUp = late;
                a->chooserAsked = true;
                break;
            } else {
                continue;
            }
            gtk_dialog_response(GTK_DIALOG(w), response);
            a->answered = true;
        }
        g_list_free_full(tops, g_object_unref);
        if (a->chooserAsked && !a->answered) {
            // Answered once no chooser is left.
            bool open = false;
            GList* now = gtk_window_list_toplevels();
            for (GList* l = now; l; l = l->next)
                open = open || (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)));
            g_list_free(now);
            if (!open) a->answered = true;
        }
        if (!a->answered && !late) return G_SOURCE_CONTINUE;
        if (!a->answered) a->gaveUp = true;
        a->source = 0;
        return G_SOURCE_REMOVE;
    }
};

}  // namespace
}  // namespace tabrelle
