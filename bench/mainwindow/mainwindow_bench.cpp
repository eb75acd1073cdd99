// Switching among ten panels, in one run, as a ratio:
//  - the real main window with ten panels on local pages: a click on a row
//    of the panel list (the list's own button-up handler) to the first paint
//    of the chosen panel's page;
//  - a GtkStack holding ten plain WebKitWebViews on the same pages: making a
//    view the visible child to its first paint.
// Each side switches round the ten in the same order; medians of all switches.
// Run under a display: xvfb-run -a build/bin/mainwindow_bench
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/nativewin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/closebuttons.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/testsupport.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/prompter.h"
#include "platform/winui/twips.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tabrelle;
// Page has ten background colours and picks one with i % 10, so a larger count here would make
// panels share a colour.
constexpr int kPanels = 10;
// Five rounds over ten panels give 50 timed switches for each side.
constexpr int kRounds = 5;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Runs wx's pending events and the GLib main loop until done returns true, or returns false after
// ms milliseconds. The condition is tested before the clock, so one that already holds succeeds at
// once. The 0.1 ms sleep happens only when GLib had nothing to dispatch, which keeps the delay it
// can add to a timed wait small. With a condition that is never true this serves as a fixed wait
// that keeps events flowing.
bool Pump(const std::function<bool()>& done, int ms = 60000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
    }
    return true;
}

// Takes a copy, so the caller's samples keep their order. With an even count this picks the upper
// of the two middle values: for 50 samples it is v[25], the 26th smallest. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Counts the draws of a widget.
struct Draws {
    int count = 0;
    // Returning FALSE lets GTK go on with the draw, so counting does not change what is painted.
    static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer d) {
        ++static_cast<Draws*>(d)->count;
        return FALSE;
    }
    // Connected after the default handler, so the count rises once the widget's own drawing code
    // has run. GTK keeps the address of this object, so it must not move or die while the widget
    // can still draw.
    void Watch(GtkWidget* w) { g_signal_connect_after(w, "draw", G_CALLBACK(OnDraw), this); }
};

// Answers a message box with OK at once and writes its text to stderr, since nobody is there to
// close a modal box and one would stall the run.
class QuietPrompter : public winui::IPrompter {
public:
    int MsgBox(const std::string& text, unsigned, const std::string&) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return winui::vbOK;
    }
};

std::string Page(int i) {
    const char* colours[] = {"#c33", "#3c3", "#33c", "#cc3", "#3cc", "#c3c", "#933", "#393", "#339", "#999"};
    return "<html><head><title>Panel " + std::to_string(i) + "</title></head><body style='background:" +
           colours[i % 10] + "'><h1>Panel " + std::to_string(i) + "</h1><p>" + std::string(400, 'x') +
           "</p></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    // These are set before the toolkit starts, because GLib remembers the user folders after first
    // reading them. The regsvr processes started below inherit them too.
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
    setenv("TABRELLE_REGISTRY", (profile / "registry.db").c_str(), 1);
    // Found through the running binary rather than the working directory, so regsvr and the
    // modules must lie in the same folder as this benchmark.
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const char* m : {"TBL_WB_Control.so", "Ov_CB.so", "prDravik.so", "Pictorn.so"}) {
        std::string reg = (bin / "regsvr").string() + " " + (bin / m).string() + " >/dev/null 2>&1";
        if (std::system(reg.c_str()) != 0) {
            std::fprintf(stderr, "could not register %s\n", m);
            return 1;
        }
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "mainwindow_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    QuietPrompter prompter;
    winui::SetPrompter(&prompter);

    webbrowser::PageServer server;
    for (int i = 0; i < kPanels; ++i) server.Add("p" + std::to_string(i) + ".html", Page(i));

    // ---- the main window with ten panels ----
    GetSetupValues();
    MakeCloseButtonPictures();
    // Set after GetSetupValues so that this call cannot undo it.
    Settings.ShowThumbs = true;
    auto* form = new frmVelmora;
    form->SetClientSize(1000, 700);
    form->Show();
    Pump([] { return false; }, 300);
    bool relayout = true;
    form->ShowLeftBox(relayout);
    InitPanelRegistry();
    form->AdjustGridWidth(1);
    Panel(0).FixUPImageObj(true);
    NavigatePanel(0, Variant(server.Url("/p0.html")), false, false, Variant(""));
    // Panel 0 already exists and was only navigated, so the loop adds the other nine, 1 to 9.
    for (int i = 1; i < kPanels; ++i) {
        std::int16_t n = -1;
        if (!AddWebBrowser(n, Variant(server.Url("/p" + std::to_string(i) + ".html")), Variant(""), false)) {
            std::fprintf(stderr, "could not add panel %d\n", i);
            return 1;
        }
    }
    // The panel count is tested first, so Panel(i) is not reached until the last index is 9. The
    // wrapper is tested before its DocFinished is read.
    if (!Pump([] {
            for (int i = 0; i < kPanels; ++i)
                if (PanelUBound() != kPanels - 1 || !Panel(i).BrowserWrapper || !Panel(i).BrowserWrapper->DocFinished)
                    return false;
            return true;
        })) {
        std::fprintf(stderr, "the panels did not load\n");
        return 1;
    }
    // Two seconds for paints left over from loading, since a late one would end a timed wait below
    // too early.
    Pump([] { return false; }, 2000);
    // Sized once and never grown: Watch hands out the addresses of the elements, which a
    // reallocation would leave dangling.
    std::vector<Draws> panelDraws(kPanels);
    for (int i = 0; i < kPanels; ++i)
        panelDraws[static_cast<size_t>(i)].Watch(static_cast<GtkWidget*>(form->BrowserWindow(i)->GetHandle()));

    auto& list = form->MSFlexGrid1->Model();
    std::vector<double> ours;
    for (int r = 0; r < kRounds; ++r)
        for (int k = 0; k < kPanels; ++k) {
            // Goes 1, 2, ... 9, 0 and then 1 again, so two switches in a row never aim at the same
            // panel.
            const int i = (k + 1) % kPanels;
            list.SetTopRow(0);
            // Puts row i at the top, or scrolls as far as the list allows: with a MaxTopRow of 6,
            // row 8 gives 6. Scrolling and setting the cell stay outside the timed part.
            list.SetTopRow(list.MaxTopRow() >= i ? i : list.MaxTopRow());
            list.SetCurrentCell(i, 0);
            const double y = list.RowTop(i) + 30;
            // Read before the click, so a paint that happens inside the handler itself also
            // counts.
            const int before = panelDraws[static_cast<size_t>(i)].count;
            const auto t0 = Clock::now();
            form->MSFlexGrid1_MouseUp(1, 0, 100, y);
            if (!Pump([&] { return panelDraws[static_cast<size_t>(i)].count > before; }, 10000)) {
                std::fprintf(stderr, "panel %d was not painted\n", i);
                return 1;
            }
            ours.push_back(Ms(t0));
            // Checked after the sample is stored, so it adds nothing to the time. It catches a
            // paint of the right page without the selection having moved.
            if (Panels.ActivePanel != i) {
                std::fprintf(stderr, "the click did not select panel %d\n", i);
                return 1;
            }
        }

    // ---- a GtkStack of ten plain views ----
    auto* frame = new wxFrame(nullptr, wxID_ANY, "stack", wxPoint(0, 0), wxSize(1000, 700));
    GtkWidget* stack = gtk_stack_new();
    // Without a transition no animation frames enter the measured time.
    gtk_stack_set_transition_type(GTK_STACK(stack), GTK_STACK_TRANSITION_TYPE_NONE);
    auto* holder = new wxNativeWindow(frame, wxID_ANY, stack);
    holder->SetSize(0, 0, 800, 650);
    std::vector<WebKitWebView*> views;
    std::vector<Draws> viewDraws(kPanels);
    int finished = 0;
    for (int i = 0; i < kPanels; ++i) {
        auto* v = WEBKIT_WEB_VIEW(webkit_web_view_new());
        // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs.
        // Each view loads one page, so finished reaches ten when the last load has ended.
        g_signal_connect(v, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                             if (e == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(d);
                         }),
                         &finished);
        gtk_stack_add_named(GTK_STACK(stack), GTK_WIDGET(v), std::to_string(i).c_str());
        gtk_widget_show(GTK_WIDGET(v));
        viewDraws[static_cast<size_t>(i)].Watch(GTK_WIDGET(v));
        webkit_web_view_load_uri(v, server.Url("/p" + std::to_string(i) + ".html").c_str());
        views.push_back(v);
    }
    gtk_widget_show(stack);
    frame->Show();
    if (!Pump([&] { return finished >= kPanels; })) {
        std::fprintf(stderr, "the plain views did not load\n");
        return 1;
    }
    // The same quiet time as the panels got before their first switch.
    Pump([] { return false; }, 2000);
    std::vector<double> plain;
    for (int r = 0; r < kRounds; ++r)
        for (int k = 0; k < kPanels; ++k) {
            const int i = (k + 1) % kPanels;
            const int before = viewDraws[static_cast<size_t>(i)].count;
            const auto t0 = Clock::now();
            // The timed part runs from just before this call to the first draw counted after it,
            // as on the other side.
            gtk_stack_set_visible_child(GTK_STACK(stack), GTK_WIDGET(views[static_cast<size_t>(i)]));
            if (!Pump([&] { return viewDraws[static_cast<size_t>(i)].count > before; }, 10000)) {
                std::fprintf(stderr, "view %d was not painted\n", i);
                return 1;
            }
            plain.push_back(Ms(t0));
        }

    const double a = Median(ours), b = Median(plain);
    std::printf("Switching among %d panels, %d switches each (median, row click to the page painted):\n", kPanels,
                kPanels * kRounds);
    std::printf("  main window panel list  %8.2f ms\n", a);
    std::printf("  GtkStack of plain views %8.2f ms\n", b);
    std::printf("  ratio                   %8.2f\n", b > 0 ? a / b : 0.0);

    // Panels and their sinks go before the windows that hold them.
    ClosePanelsOnExit();
    ReleaseSinkArray();
    form->Destroy();
    frame->Destroy();
    // wx destroys top-level windows from its idle handling, so events must run a little longer
    // before the toolkit is shut down.
    Pump([] { return false; }, 300);
    winui::SetPrompter(nullptr);
    wxEntryCleanup();
    return 0;
}
