/* The reference for the start-up benchmark: a plain GTK window with a bare
 * WebKitWebView on the URL given; each further URL read from standard input
 * (one a line) opens in a new view of the same window, as a hand-off opens
 * a new panel. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static GtkWidget* stack;
static int views;

static void open_view(const char* url) {
    GtkWidget* view = webkit_web_view_new();
    char name[32];
    g_snprintf(name, sizeof name, "v%d", views++);
    gtk_stack_add_named(GTK_STACK(stack), view, name);
    gtk_widget_show(view);
    gtk_stack_set_visible_child(GTK_STACK(stack), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
}

static gboolean on_line(GIOChannel* ch, GIOCondition cond, gpointer data) {
    (void)cond;
    (void)data;
    gchar* line = NULL;
    gsize len = 0;
    GIOStatus st = g_io_channel_read_line(ch, &line, &len, NULL, NULL);
    if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (line) {
        g_strstrip(line);
        if (*line) open_view(line);
        g_free(line);
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1000, 700);
    stack = gtk_stack_new();
    gtk_container_add(GTK_CONTAINER(win), stack);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    open_view(argv[1]);
    gtk_widget_show_all(win);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_line, NULL);
    gtk_main();
    return 0;
}
