// A hidden panel's thumbnail beside the bare engine picture of the same
// view, in one run: the whole thumbnail (the control asked for the page's
// picture, the picture into an image object, crop, scale to 120 x 100,
// sharpen, compose, hand-over to the row) against
//  - the engine's own snapshot of the view (webkit_web_view_get_snapshot
//    to a cairo surface), and
//  - the control's Snapshot member (the same picture as a .BMP file).
// Median of interleaved rounds on a panel behind the active one.
// Run under a display: xvfb-run -a build/bin/thumbs_bench
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>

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
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/testsupport.h"
#include "platform/webkit/pageserver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tabrelle;
// An odd count, so Median picks a real middle sample, and a multiple of 3, so each of the three
// sides goes first equally often.
constexpr int kRounds = 21;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Polls without blocking: done is tested before the deadline, and an idle pass sleeps 200
// microseconds. That sleep can delay the answer a little, so the timed engine snapshot uses Wait
// instead.
bool Pump(const std::function<bool()>& done, int ms = 30000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}
// The condition is never true, so this runs the loop for the full time and drops Pump's false
// result.
void Settle(int ms) { Pump([] { return false; }, ms); }

// Sleeps in the main loop until done: the engine's answer is taken the
// moment it comes, as the control's own wait takes it.
bool Wait(const std::function<bool()>& done, int ms = 30000) {
    bool late = false;
    // The loop below blocks until some source is ready; this timer guarantees a wake-up, without
    // which a callback that never comes would hang it.
    const guint timer = g_timeout_add(static_cast<guint>(ms), [](gpointer d) -> gboolean {
        *static_cast<bool*>(d) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself through G_SOURCE_REMOVE. One still pending
    // must go before the return, because it holds the address of the local variable late.
    if (!late) g_source_remove(timer);
    // Asked once more, so an answer that arrived in the same pass as the timeout still counts.
    return done();
}

// Takes a copy, so sorting leaves the caller's samples in order. With 21 samples the result is
// index 10; an even count gives the upper of the two middle values, and an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The tool's output is discarded, so its exit status is the only result. As a child process it
// inherits the TABRELLE_REGISTRY that main sets beforehand.
bool Register(const std::filesystem::path& bin, const char* module) {
    std::string cmd = (bin / "regsvr").string() + " " + (bin / module).string() + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool AddPanel(const std::string& url) {
    std::int16_t n = -1;
    if (!AddWebBrowser(n, Variant(url), Variant(""), false)) return false;
    // The id is kept rather than the index: each poll looks the panel up again, and the p >= 0
    // test keeps a missing panel from being indexed.
    std::uint64_t id = Panel(n).Id();
    return Pump([&] {
        std::int16_t p = FindPanelById(id);
        return p >= 0 && Panel(p).NavComURL == url && Panel(p).BrowserWrapper->DocFinished;
    });
}

// The engine's own picture of the view, to a cairo surface.
bool BareSnapshot(WebKitWebView* view) {
    struct W {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } w;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            auto* k = static_cast<W*>(d);
            // The finish call returns a surface owned by the caller, or null on failure. done is
            // set either way, so a failed snapshot ends the wait at once.
            k->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            k->done = true;
        },
        &w);
    Wait([&] { return w.done; });
    if (!w.surface) return false;
    cairo_surface_destroy(w.surface);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    // The profile variables are set before the registration tool and the toolkit start: the child
    // inherits them, and GLib remembers the XDG folders after first reading them.
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
    setenv("TABRELLE_REGISTRY", (profile / "registry.db").c_str(), 1);
    // Modules are found beside the executable itself, whatever the working directory is.
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    if (!Register(bin, "TBL_WB_Control.so") || !Register(bin, "Pictorn.so")) {
        std::fprintf(stderr, "could not register the browser host control or the image object\n");
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "thumbs_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    frame->Show();

    webbrowser::PageServer server;
    std::string body;
    for (int i = 0; i < 30; ++i)
        body += "<p>Paragraph " + std::to_string(i) + " with <a href='/x'>a link</a> and some words to wrap.</p>";
    server.Add("page.html", "<html><head><title>Local page</title></head><body style='background:#e8f0ff'>"
                            "<h1>A local page</h1><div style='width:300px;height:80px;background:#c03030'></div>" +
                                body + "</body></html>");

    Settings.StopPopUps = true;
    Settings.ShowThumbs = true;
    // The weights sum to 24: 40 less four times 1 and four times 3.
    Settings.SharpenMatrix = {-1, -3, -1, -3, 40, -3, -1, -3, -1};
    MakeCloseButtonPictures();
    auto host = std::make_unique<testing::WxPanelHost>(frame);
    host->thumbnails = true;
    host->columnWidth = 1830;  // a cell of 120 x 100 pixels
    host->rowHeight = 1515;
    host->grid = {"1. Loading..."};
    host->pictures.resize(1);
    host->menu = {""};
    host->LoadBrowser(0);
    SetPanelHost(host.get());
    // Reports go to stderr, which keeps the result table on stdout apart.
    SetPanelReport([](const std::string& t, bool, bool) { std::fprintf(stderr, "report: %s\n", t.c_str()); });
    InitPanelRegistry();
    Panel(0).FixUPImageObj(true);  // as the main window's start-up does

    // Panel 1 holds the page and stays behind panel 2.
    if (!AddPanel(server.Url("/page.html")) || !AddPanel(server.Url("/page.html?front"))) {
        std::fprintf(stderr, "a panel did not load\n");
        return 1;
    }
    Settle(500);
    const std::int16_t hidden = 1;
    wxWindow* window = host->Window(Panels.MapArray[hidden]);
    // Relies on the engine's widget being the native handle of the panel window's first child;
    // another child placed before it would break this cast.
    auto* view = WEBKIT_WEB_VIEW(window->GetChildren().GetFirst()->GetData()->GetHandle());
    ComPtr<IDispatch> control = PanelBrowser(hidden);
    std::printf("Panel %d behind the active one: view %s, %dx%d\n", hidden, window->IsShown() ? "shown" : "hidden",
                window->GetSize().x, window->GetSize().y);

    // Counts only log entries added by this call: if the log held 40 entries, the search starts at
    // index 40. Exactly one hand-over must be there when DrawThumbNew returns, so a missing or
    // doubled one fails.
    auto thumbnail = [&] {
        const size_t before = host->log.size();
        Panel(hidden).DrawThumbNew(false, false, "", 5, 100);
        return std::count(host->log.begin() + static_cast<long>(before), host->log.end(), "picture 1") == 1;
    };
    auto controlSnapshot = [&] {
        std::vector<Variant> args{Variant(false)};
        Variant r;
        com::InvokeId(control.get(), browserhost::id::Snapshot, DISPATCH_METHOD, args, &r);
        // A .BMP file starts with a 14-byte file header and a 40-byte info header, so more than 54
        // bytes means pixel data follows.
        return r.bytes().size() > 54;
    };
    // Warm all three.
    if (!thumbnail() || !BareSnapshot(view) || !controlSnapshot()) {
        std::fprintf(stderr, "a picture failed\n");
        return 1;
    }
    std::vector<double> thumbs, bare, viaControl;
    for (int r = 0; r < kRounds; ++r) {
        std::vector<std::function<void()>> sides{
            [&] {
                auto t = Clock::now();
                // A failed round is reported, and its time still enters the samples.
                if (!thumbnail()) std::fprintf(stderr, "no thumbnail\n");
                thumbs.push_back(Ms(t));
            },
            [&] {
                auto t = Clock::now();
                if (!BareSnapshot(view)) std::fprintf(stderr, "no engine picture\n");
                bare.push_back(Ms(t));
            },
            [&] {
                auto t = Clock::now();
                if (!controlSnapshot()) std::fprintf(stderr, "no control picture\n");
                viaControl.push_back(Ms(t));
            }};
        // The list is built afresh each round, then turned by r % 3: round 0 starts with the
        // thumbnail, round 1 with the engine, round 2 with the control. This spreads any cost or
        // gain of following another side.
        std::rotate(sides.begin(), sides.begin() + r % 3, sides.end());
        for (auto& s : sides) s();
        // Lets leftover work run between rounds, outside the timed spans.
        Settle(20);
    }
    const double mt = Median(thumbs), mb = Median(bare), mc = Median(viaControl);
    std::printf("Hidden panel, 120 x 100 thumbnail, median of %d interleaved rounds:\n", kRounds);
    std::printf("  thumbnail (snapshot, scale, sharpen, compose) %8.2f ms\n", mt);
    // The ratio is thumbnail time over this side's time: 12 ms against 8 ms prints 1.50. A zero
    // median prints 0 instead of dividing.
    std::printf("  bare engine snapshot of the same view         %8.2f ms   ratio %5.2f\n", mb, mb > 0 ? mt / mb : 0);
    std::printf("  the control's Snapshot (.BMP) of the view     %8.2f ms   ratio %5.2f\n", mc, mc > 0 ? mt / mc : 0);

    // Panels close while the host is still set; the host pointer is then cleared before the object
    // it refers to is destroyed.
    ClosePanelsOnExit();
    ReleaseSinkArray();
    SetPanelHost(nullptr);
    host.reset();
    ReleaseCloseButtonPictures();
    frame->Destroy();
    // Gives work queued by the closing steps time to run before the toolkit shuts down.
    Settle(300);
    wxEntryCleanup();
    return 0;
}
