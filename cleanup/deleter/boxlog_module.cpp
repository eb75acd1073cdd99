// A toolkit module for tests of whole programs: loaded through GTK_MODULES,
// it appends to $BOXLOG_FILE each message box the program shows ("box",
// title, text) and the first showing of every other window ("window",
// title), fields split by tabs, records ended by a record separator, and
// answers each box with OK.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

void Log(const char* kind, const char* title, const char* text) {
    const char* file = std::getenv("BOXLOG_FILE");
    if (!file || !*file) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\t%s\t%s\x1e", kind, title ? title : "", text ? text : "");
        std::fclose(f);
    }
}

int Poll(void*) {
    static std::set<GtkWidget*> shown;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w)) continue;
        if (!GTK_IS_MESSAGE_DIALOG(w)) {
            if (gtk_widget_get_mapped(w) && shown.insert(w).second)
                Log("window", gtk_window_get_title(GTK_WINDOW(w)), "");
            continue;
        }
        const char* title = gtk_window_get_title(GTK_WINDOW(w));
        gchar* text = nullptr;
        g_object_get(w, "text", &text, nullptr);
        Log("box", title, text);
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
    }
    g_list_free(all);
    return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void gtk_module_init(gint*, gchar***) {
    g_timeout_add(20, &Poll, nullptr);
}
