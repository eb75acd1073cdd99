// Web panels beside bare engine views, in one run, as ratios:
//  - making a panel (AddWebBrowser: its control, state object, wrapper and
//    selection) and loading a local page in it, to the top DocumentComplete,
//    against making a plain WebKitWebView in the same frame and loading the
//    same page; median of interleaved rounds, each made thing closed after;
//  - the memory of 10 and 50 panels on the same page against as many plain
//    views: the page processes that appeared for them (PSS, this process's
//    children) plus this process's growth, sides in alternating order.
// Run under a display: xvfb-run -a build/bin/panels_bench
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
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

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
// An odd number, so Median returns a true middle value, the fifth of nine.
constexpr int kRounds = 9;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Keeps wx and GLib events running until done returns true, or gives up with false after ms
// milliseconds. Loads finish through these events, so a plain sleep in its place would never see
// them complete. It sleeps 0.2 ms only when GLib had nothing to dispatch.
bool Pump(const std::function<bool()>& done, int ms = 60000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}

// Sorts its own copy, and gives 0 for an empty list, which the ratio below then guards against as
// a divisor.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Proportional set size of one process in kB. PSS divides a shared page among the processes that
// map it, so adding up several processes does not count shared libraries several times. Gives 0
// when the text has no such line.
long PssKb(int pid) {
    std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    // The leading newline keeps the search from stopping inside SwapPss. The match is five
    // characters long, and atol skips the blanks after it: "Pss:    1234 kB" gives 1234.
    auto at = text.find("\nPss:");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 5);
}

// Maps the pid of each direct child of this process to its name, by scanning /proc. Grandchildren
// are not followed.
std::map<int, std::string> Children() {
    std::map<int, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        int pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::string stat = testsupport::ReadFile(e.path() / "stat");
        // The name stands in parentheses and may itself contain spaces or parentheses, so it is
        // cut at the first opening and the last closing one.
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        // Two characters past the closing parenthesis is the state letter, which is skipped, and
        // then the parent's pid. From "4242 (WebKitWebProces) S 4100" this reads 4100.
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1 || ppid != getpid()) continue;
        found[pid] = stat.substr(open + 1, close - open - 1);
    }
    return found;
}
// The kernel cuts process names to 15 characters, so the last s of WebKitWebProcess is missing
// here; the full name would never match.
bool IsPage(const std::string& name) { return name.rfind("WebKitWebProces", 0) == 0; }
void Settle(int ms = 2000) { Pump([] { return false; }, ms); }

// A plain view in the frame, loaded once.
struct Plain {
    WebKitWebView* view;
    wxNativeWindow* window;
    int finished = 0;
    explicit Plain(wxWindow* parent) {
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(view));
        window->SetSize(0, 0, 800, 600);
        gtk_widget_show(GTK_WIDGET(view));
        // The handler keeps this object's address, so a Plain must stay where it was built. The
        // list of views below therefore holds pointers, not the objects themselves.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                             if (e == WEBKIT_LOAD_FINISHED) ++static_cast<Plain*>(d)->finished;
                         }),
                         this);
    }
    ~Plain() {
        // Must come before Destroy, which takes the view down with its window: the handler must
        // not run on a dying object, and the view must still exist to be disconnected.
        g_signal_handlers_disconnect_by_data(view, this);
        window->Destroy();
    }
    bool Load(const std::string& url) {
        // Waits for the count to pass its earlier value, so a load that finished before does not
        // pass for this one.
        int before = finished;
        webkit_web_view_load_uri(view, url.c_str());
        return Pump([&] { return finished > before; });
    }
};

// A panel made and loaded the program's way.
bool AddPanel(const std::string& url) {
    // AddWebBrowser stores the new panel's index here, and the next lines use it.
    std::int16_t n = -1;
    if (!AddWebBrowser(n, Variant(url), Variant(""), false)) return false;
    std::uint64_t id = Panel(n).Id();
    // The panel is looked up by its id on each pass, because its index may change or the panel may
    // vanish while events run; a negative index just means not ready. The address is compared too,
    // so a finished document at another address does not count.
    return Pump([&] {
        std::int16_t p = FindPanelById(id);
        return p >= 0 && Panel(p).NavComURL == url && Panel(p).BrowserWrapper->DocFinished;
    });
}

void DropPanels() {
    // Runs from the last panel down, so a removal does not shift the ones still to be removed.
    // Panel 0 stays, as the panel the next ones are added beside.
    for (std::int16_t p = PanelUBound(); p >= 1; --p) DeleteBrowser(p, true, false, false, false);
}

struct Memory {
    long pagesKb = 0;
    int pages = 0;
    long uiKb = 0;
};

// Calls make, measures what appeared, then calls drop. What make builds must stay alive until
// drop, since memory is read in between.
Memory Measure(const std::function<void()>& make, const std::function<void()>& drop) {
    // Gives processes of the previous side time to exit, so they are not in the starting picture.
    Settle();
    auto before = Children();
    long uiBefore = PssKb(getpid());
    make();
    Settle(1500);
    Memory m;
    // Page processes that were already running are left out, so only those started since the first
    // listing are added up.
    for (auto& [pid, name] : Children())
        if (IsPage(name) && !before.count(pid)) {
            m.pagesKb += PssKb(pid);
            ++m.pages;
        }
    // The growth can be negative if this process gave memory back meanwhile.
    m.uiKb = PssKb(getpid()) - uiBefore;
    drop();
    return m;
}

void PrintMemory(const char* side, const Memory& m, int count) {
    // The per-view figure joins both parts: 204800 kB of pages and 20480 kB of growth over 10
    // views give 22.00 MB.
    std::printf("  %-12s %3d new page processes %8.1f MB, UI growth %7.1f MB; per view %.2f MB\n", side, m.pages,
                m.pagesKb / 1024.0, m.uiKb / 1024.0, (m.pagesKb + m.uiKb) / 1024.0 / count);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    // Set before the toolkit starts, and inherited by the regsvr process below.
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
    setenv("TABRELLE_REGISTRY", (profile / "registry.db").c_str(), 1);
    // The program folder: where this benchmark, the control and regsvr are built.
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string reg = (bin / "regsvr").string() + " " + (bin / "TBL_WB_Control.so").string() + " >/dev/null 2>&1";
    if (std::system(reg.c_str()) != 0) {
        std::fprintf(stderr, "could not register the browser host control\n");
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "panels_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 620));
    frame->Show();

    webbrowser::PageServer server;
    server.Add("page.html", "<html><head><title>Local page</title></head><body><h1>A local page</h1>"
                            "<p>Some text and <a href='/other.html'>a link</a>.</p></body></html>");

    Settings.StopPopUps = true;
    Settings.ShowThumbs = true;
    // The registry gets a bare pointer while main keeps ownership, so the host must outlive its
    // use by the panels.
    auto host = std::make_unique<testing::WxPanelHost>(frame);
    host->grid = {"1. Loading..."};
    host->menu = {""};
    host->LoadBrowser(0);
    SetPanelHost(host.get());
    SetPanelReport([](const std::string& t, bool, bool) { std::fprintf(stderr, "report: %s\n", t.c_str()); });
    InitPanelRegistry();

    // Warm both sides: processes started, caches filled.
    AddPanel(server.Url("/page.html?warm"));
    DropPanels();
    {
        Plain p(frame);
        p.Load(server.Url("/page.html?warm"));
    }
    Settle(500);

    std::vector<double> panels, plains;
    for (int r = 0; r < kRounds; ++r) {
        std::string url = server.Url("/page.html?r=" + std::to_string(r));
        // Times one side, true for the panel. The sample is stored before the panel or view is
        // closed, so closing is not timed. Round 0 starts with the panel and round 1 with the
        // plain view, so neither side always goes first.
        auto one = [&](bool ours) {
            if (ours) {
                auto t = Clock::now();
                if (!AddPanel(url)) std::fprintf(stderr, "a panel did not load\n");
                panels.push_back(Ms(t));
                DropPanels();
            } else {
                auto t = Clock::now();
                auto p = std::make_unique<Plain>(frame);
                if (!p->Load(url)) std::fprintf(stderr, "a plain view did not load\n");
                plains.push_back(Ms(t));
            }
        };
        // Alternate which side goes first.
        one(r % 2 == 0);
        one(r % 2 != 0);
        Settle(200);
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    double mp = Median(panels), mv = Median(plains);
    std::printf("Create and load a local page, median of %d interleaved rounds:\n", kRounds);
    std::printf("  panel %8.2f ms   plain view %8.2f ms   ratio %5.2f\n", mp, mv, ratio(mp, mv));

    for (int count : {10, 50}) {
        std::string url = server.Url("/page.html?same");
        // Keeps the plain views alive after makePlain returns; clearing it is that side's drop
        // step.
        std::vector<std::unique_ptr<Plain>> views;
        auto makePanels = [&] {
            for (int i = 0; i < count; ++i)
                if (!AddPanel(url + "&n=" + std::to_string(i))) std::fprintf(stderr, "a panel did not load\n");
        };
        auto makePlain = [&] {
            for (int i = 0; i < count; ++i) {
                views.push_back(std::make_unique<Plain>(frame));
                if (!views.back()->Load(url + "&n=" + std::to_string(i))) std::fprintf(stderr, "a view did not load\n");
            }
        };
        Memory ours, plain;
        // With 10 the panels go first, with 50 the plain views.
        if (count == 10) {
            ours = Measure(makePanels, DropPanels);
            plain = Measure(makePlain, [&] { views.clear(); });
        } else {
            plain = Measure(makePlain, [&] { views.clear(); });
            ours = Measure(makePanels, DropPanels);
        }
        std::printf("Memory of %d on one page (PSS):\n", count);
        PrintMemory("panels", ours, count);
        PrintMemory("plain views", plain, count);
        std::printf("  ratio panels / plain views %5.2f\n",
                    ratio(static_cast<double>(ours.pagesKb + ours.uiKb), static_cast<double>(plain.pagesKb + plain.uiKb)));
    }

    // The panels and sinks are released while their host still exists. The registry's pointer is
    // cleared next, and only then is the host freed and its frame destroyed.
    ClosePanelsOnExit();
    ReleaseSinkArray();
    SetPanelHost(nullptr);
    host.reset();
    frame->Destroy();
    // Lets wx carry out the frame's delayed destruction before cleanup.
    Settle(300);
    wxEntryCleanup();
    return 0;
}
