#pragma once
// For tests that make windows: wx started once per process, pumps, and a
// script that answers the system's message boxes.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

// Starts wx (a GUI app without a main loop) the first time it is called;
// later calls do nothing. Needs a display (tests labelled gui run under Xvfb).
void EnsureWxApp();

// Lets events run until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
// Lets events run for about ms milliseconds.
void RunEventsFor(int ms);

// A key press or release on window as the keyboard sends it (with the key's
// hardware code and the keyboard device); free it with gdk_event_free.
GdkEvent* NewKeyEvent(GdkEventType type, GdkWindow* window, guint keyval, guint state = 0);

// A click on a widget at x, y as the pointer gives it: press, then release
// with the button held in its state; state adds modifiers to both.
void ClickWidget(GtkWidget* widget, double x, double y, guint button = 1, guint state = 0);
// The press alone (a page's menu opens on the press of the right button).
void PressWidget(GtkWidget* widget, double x, double y, guint button, guint state = 0);

// What the display shows of a screen rectangle (rows of the root window's
// pixels); empty when it cannot be read.
std::vector<guchar> ScreenPixels(const wxRect& r);
// Whether a screen rectangle shows more than one colour: a view that has not
// drawn yet shows its window's background alone.
bool ShowsMoreThanOneColour(const wxRect& r);
// Waits until a screen rectangle is drawn (more than one colour) and its
// captures agree for half a second (a busy machine paints late and in
// steps); pixels gets the last capture. False when it never settled.
bool SettledPixels(const wxRect& r, std::vector<guchar>& pixels, int timeoutMs = 30000);

// A message box as it was shown.
struct SeenBox {
    std::string title;
    std::string text;
    bool errorIcon = false;
};

// While alive, answers every system message box that appears with OK and
// records it.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    static int Poll(void* self);
    std::vector<SeenBox> seen_;
    unsigned source_ = 0;
};

// The environment of a window test: wx started, the modules whose paths the
// named environment variables hold registered (REGSVR is the registrar), and,
// with fixedMetrics, the system metrics of a standard desktop instead of the
// virtual display's.
class WindowTestEnv : public ::testing::Environment {
public:
    WindowTestEnv(std::initializer_list<const char*> moduleVariables, bool fixedMetrics)
        : modules_(moduleVariables), fixedMetrics_(fixedMetrics) {}
    void SetUp() override;

private:
    std::vector<const char*> modules_;
    bool fixedMetrics_;
};

}  // namespace testsupport
