/*
 * Drives GTK and wx windows from a test: it starts wx once, delivers made-up mouse and key events,
 * and compares pixels taken from the screen. Waiting is done by pumping events on the calling
 * thread until a condition holds or time runs out. Message boxes are answered by a timer, which
 * depends on that same event processing to fire.
 */
#include "platform/testsupport/wxtest.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/winui/metrics.h"
#include "platform/winui/pump.h"

namespace testsupport {

namespace {
void SendButton(GtkWidget* widget, GdkEventType type, double x, double y, guint button, guint state) {
    GdkEvent* e = gdk_event_new(type);
    // The event owns a reference to its window, which gdk_event_free gives back, so one has to be
    // taken here.
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    e->button.button = button;
    e->button.x = x;
    e->button.y = y;
    // GDK reports the state from just before an event, so a release still shows its button as
    // held. Button 3 shifts the first mask by 2 and gives GDK_BUTTON3_MASK.
    e->button.state = state | (type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0);
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, e);
    gdk_event_free(e);
}
}  // namespace

void PressWidget(GtkWidget* widget, double x, double y, guint button, guint state) {
    SendButton(widget, GDK_BUTTON_PRESS, x, y, button, state);
}

void ClickWidget(GtkWidget* widget, double x, double y, guint button, guint state) {
    SendButton(widget, GDK_BUTTON_PRESS, x, y, button, state);
    SendButton(widget, GDK_BUTTON_RELEASE, x, y, button, state);
}

std::vector<guchar> ScreenPixels(const wxRect& r) {
    std::vector<guchar> out;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
    if (!pb) return out;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    // The last row of a pixbuf may lack its padding, so it counts by its pixels alone. For 10 by 3
    // pixels of 3 channels with a stride of 32 that is 32 * 2 + 30 = 94 bytes, not 96.
    out.assign(p, p + static_cast<size_t>(gdk_pixbuf_get_rowstride(pb)) * (r.height - 1) +
                      static_cast<size_t>(r.width) * gdk_pixbuf_get_n_channels(pb));
    g_object_unref(pb);
    return out;
}

bool ShowsMoreThanOneColour(const wxRect& r) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
    if (!pb) return false;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    bool more = false;
    for (int y = 0; y < r.height && !more; ++y)
        for (int x = 0; x < r.width && !more; ++x)
            more = !std::equal(p, p + 3, p + y * stride + x * n);
    g_object_unref(pb);
    return more;
}

// Succeeds once the area has stayed the same for half a second. The first capture differs from the
// cleared vector and starts the clock, so a timeout must be above 500 ms. An area of a single
// colour keeps restarting it, so a window not yet painted does not pass as settled. After a
// timeout, pixels still holds the last capture.
bool SettledPixels(const wxRect& r, std::vector<guchar>& pixels, int timeoutMs) {
    pixels.clear();
    auto since = std::chrono::steady_clock::now();
    return PumpUntil([&] {
        std::vector<guchar> now = ScreenPixels(r);
        if (now.empty() || now != pixels || !ShowsMoreThanOneColour(r)) since = std::chrono::steady_clock::now();
        pixels = std::move(now);
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500);
    }, timeoutMs);
}

// The caller owns the event and frees it with gdk_event_free, which also drops the window
// reference taken here.
GdkEvent* NewKeyEvent(GdkEventType type, GdkWindow* window, guint keyval, guint state) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(window));
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // A keyval that the current layout cannot produce leaves the hardware code at 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
        n > 0)
        e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    return e;
}

void WindowTestEnv::SetUp() {
    EnsureWxApp();
    const char* regsvr = std::getenv("REGSVR");
    ASSERT_TRUE(regsvr);
    // Each entry names an environment variable that holds a module's path. A failed assertion
    // leaves SetUp at once, so later modules stay unregistered.
    for (const char* m : modules_) {
        const char* path = std::getenv(m);
        ASSERT_TRUE(path) << m;
        const std::string cmd = std::string(regsvr) + " " + path + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str())) << m;
    }
    if (fixedMetrics_) {
        winui::Metrics m;
        winui::SetMetricsForTests(&m);
    }
}

void EnsureWxApp() {
    static bool started = false;
    if (started) return;
    started = true;
    // These are static because wx keeps pointers to the arguments after this function returns.
    static int argc = 1;
    static char name[] = "tabrelle-test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wx could not start (no display?)\n");
        std::abort();
    }
    // wxEntryStart only initialises the library; OnInit has to be called separately when wxEntry
    // is not used.
    wxTheApp->CallOnInit();
    std::atexit([] { wxEntryCleanup(); });
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        // Past the deadline the condition gets one last look, so something that came true during
        // the final wait still counts.
        if (std::chrono::steady_clock::now() > end) return pred();
        winui::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunEventsFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Events are processed at least once, even when ms is 0.
    do {
        winui::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

// The timer holds a plain pointer to this object, so the destructor must remove it before the
// object goes.
MessageBoxScript::MessageBoxScript() { source_ = g_timeout_add(20, &MessageBoxScript::Poll, this); }

MessageBoxScript::~MessageBoxScript() {
    if (source_) g_source_remove(source_);
}

int MessageBoxScript::Poll(void* data) {
    auto* self = static_cast<MessageBoxScript*>(data);
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        // Hidden dialogs are skipped, so a box closed but not yet destroyed is not recorded again.
        if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
        SeenBox box;
        const char* title = gtk_window_get_title(GTK_WINDOW(w));
        box.title = title ? title : "";
        gchar* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        // g_object_get hands back a copy of the text, which is freed below; the title belongs to
        // the window and is not.
        g_object_get(w, "text", &text, "message-type", &type, nullptr);
        box.text = text ? text : "";
        g_free(text);
        box.errorIcon = type == GTK_MESSAGE_ERROR;
        self->seen_.push_back(box);
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
    }
    // Frees the list alone; the windows in it are not owned here.
    g_list_free(all);
    return G_SOURCE_CONTINUE;
}

}  // namespace testsupport
