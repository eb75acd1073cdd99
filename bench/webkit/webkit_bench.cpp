// The engine layer beside the engine alone, in one run, as ratios:
//  - loading a page of 2,000 links and 2,000 images: Navigate2 to the top
//    DocumentComplete against a plain WebKitWebView's load, runs interleaved;
//  - one property read, and advising a document sink, against one script
//    run in the page that does the same (one round trip each);
//  - enumerating the 2,000 links and 2,000 images with the attributes the
//    sinks read: the pushed summary, and two batched reads, against one
//    script run in the page that builds the same lists;
//  - the UI process's memory after each of 6 views loaded the 2,000-image
//    page and was closed, each side's series in turn;
//  - the memory of 10 and 50 views holding a page: only the processes of the
//    views made here (their page processes, and each side's network process,
//    found among this process's children), sampled after each side's loads,
//    sides taken in alternating order.
//  - before those, Navigate2 on a small page and on 200 paragraphs beside a
//    plain view, with each piece of our web context alone.
// Run under a display: xvfb-run -a build/bin/webkit_bench [--closed: only the
// closed views' memory; --load: only the small and 200-paragraph loads]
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
#include <set>
#include <sstream>
#include <string>
#include <malloc.h>
#include <unistd.h>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/engine.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLoadRounds = 9;
constexpr int kReadRounds = 300;
constexpr int kEnumRounds = 15;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

bool Pump(const std::function<bool()>& done, int ms = 60000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Hears the top document's completion of one browser object.
class Completion : public com::DispatchObject {
public:
    explicit Completion(IDispatch* top) : com::DispatchObject(webbrowser::DIID_DWebBrowserEvents2), top_(top) {}
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        if (id == webbrowser::evt::DocumentComplete && args[0].asDispatch().get() == top_) ++count;
        return S_OK;
    }
    int count = 0;

private:
    IDispatch* top_;
};

struct Ours {
    ComPtr<webbrowser::WebBrowser> browser;
    ComPtr<Completion> done;
    explicit Ours(wxWindow* parent) : browser(webbrowser::WebBrowser::Create()) {
        browser->CreateWindow(parent, 0, 0, 800, 600);
        done = com::MakeObject<Completion>(browser.get());
        DWORD cookie = 0;
        com::Advise(browser.get(), webbrowser::DIID_DWebBrowserEvents2, static_cast<IDispatch*>(done.get()), &cookie);
    }
    ~Ours() { browser->Close(); }
    WebKitWebView* View() { return browser->View(); }
    bool Load(const std::string& url) {
        int before = done->count;
        browser->Navigate2(Variant(url));
        return Pump([&] { return done->count > before; });
    }
};

// The pieces of our web context, each alone, for the load's breakdown.
WebKitWebContext* g_plainContext = nullptr;  // null: the engine's default
bool g_plainCacheHook = false;               // reads each finished resource, as the URL cache does

void OnPlainResource(WebKitWebView*, WebKitWebResource* r, WebKitURIRequest*, gpointer) {
    if (!g_plainCacheHook) return;
    g_signal_connect(r, "finished", G_CALLBACK(+[](WebKitWebResource* res, gpointer) {
                         webkit_web_resource_get_data(
                             res, nullptr,
                             [](GObject* src, GAsyncResult* result, gpointer) {
                                 gsize len = 0;
                                 g_free(webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(src), result, &len,
                                                                            nullptr));
                             },
                             nullptr);
                     }),
                     nullptr);
}

// A context as ours is made (profile folders, cookie file), with or without
// our extension.
WebKitWebContext* ContextLikeOurs(const std::filesystem::path& folder, bool extension) {
    std::filesystem::create_directories(folder / "cache");
    WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new(
        "base-data-directory", (folder / "data").c_str(), "base-cache-directory", (folder / "cache").c_str(), nullptr);
    auto* c = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", mgr, nullptr));
    g_object_unref(mgr);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(c),
                                                 (folder / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    if (extension) {
        std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        webkit_web_context_set_web_extensions_directory(c, (bin / "webext").c_str());
    }
    return c;
}

struct Plain {
    WebKitWebView* view;
    wxNativeWindow* window;
    int finished = 0;
    explicit Plain(wxWindow* parent) {
        view = WEBKIT_WEB_VIEW(g_plainContext ? webkit_web_view_new_with_context(g_plainContext) : webkit_web_view_new());
        g_signal_connect(view, "resource-load-started", G_CALLBACK(OnPlainResource), nullptr);
        window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(view));
        window->SetSize(0, 0, 800, 600);
        gtk_widget_show(GTK_WIDGET(view));
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                             if (e == WEBKIT_LOAD_FINISHED) ++static_cast<Plain*>(d)->finished;
                         }),
                         this);
    }
    ~Plain() {
        g_signal_handlers_disconnect_by_data(view, this);
        window->Destroy();
    }
    WebKitWebView* View() { return view; }
    bool Load(const std::string& url) {
        int before = finished;
        webkit_web_view_load_uri(view, url.c_str());
        return Pump([&] { return finished > before; });
    }
};

// Runs a script in the page's own world and waits for its value.
std::string RunScript(WebKitWebView* view, const std::string& script) {
    struct R {
        bool done = false;
        std::string text;
    } r;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
            auto* r = static_cast<R*>(d);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr)) {
                gchar* t = jsc_value_to_string(v);
                r->text = t ? t : "";
                g_free(t);
                g_object_unref(v);
            }
            r->done = true;
        },
        &r);
    Pump([&] { return r.done; });
    return r.text;
}

// ---- memory ----

// Kilobytes: proportional set size of a process.
long PssKb(int pid) {
    std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    auto at = text.find("\nPss:");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 5);
}

// This process's children by their command name: page and network processes.
std::map<int, std::string> Children() {
    std::map<int, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        int pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::string stat = testsupport::ReadFile(e.path() / "stat");
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) != 1 || ppid != getpid()) continue;
        found[pid] = stat.substr(open + 1, close - open - 1);
    }
    return found;
}

// Milliseconds of CPU a process has used (user and system).
double CpuMs(int pid) {
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long user = 0, system = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool IsPage(const std::string& name) { return name.rfind("WebKitWebProces", 0) == 0; }
bool IsNetwork(const std::string& name) { return name.rfind("WebKitNetworkPr", 0) == 0; }

// Lets processes of closed views end before the next measure.
void Settle(int ms = 2000) { Pump([] { return false; }, ms); }

struct Memory {
    long pagesKb = 0;    // page processes made for these views
    int pages = 0;
    long networkKb = 0;  // the side's network process
    long uiKb = 0;       // growth of this process
};

// Views of one side, loaded; the network process of each side is the one
// that appeared the first time that side loaded.
template <typename View>
Memory MeasureViews(wxWindow* parent, int count, const std::string& url, int* networkPid) {
    Settle();
    auto before = Children();
    long uiBefore = PssKb(getpid());
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < count; ++i) {
        views.push_back(std::make_unique<View>(parent));
        if (!views.back()->Load(url)) std::fprintf(stderr, "a view did not load\n");
    }
    Settle(1500);
    Memory m;
    for (auto& [pid, name] : Children()) {
        if (IsPage(name) && !before.count(pid)) {
            m.pagesKb += PssKb(pid);
            ++m.pages;
        }
    }
    if (*networkPid) m.networkKb = PssKb(*networkPid);
    m.uiKb = PssKb(getpid()) - uiBefore;
    views.clear();
    return m;
}

// The UI process's memory after each of `count` views loaded the page and
// was closed: flat when a closed view leaves nothing behind.
template <typename View>
std::vector<long> ClosedViews(wxWindow* parent, int count, const std::string& url) {
    std::vector<long> after;
    for (int i = 0; i < count; ++i) {
        {
            View v(parent);
            if (!v.Load(url + "&closed=" + std::to_string(i))) std::fprintf(stderr, "a view did not load\n");
        }
        Settle(1000);
        malloc_trim(0);
        after.push_back(PssKb(getpid()));
    }
    return after;
}

void PrintClosed(const char* side, const std::vector<long>& kb) {
    std::printf("  %-16s", side);
    for (long k : kb) std::printf(" %6.1f", k / 1024.0);
    std::printf(" MB; per closed view after the first %+.2f MB\n",
                kb.size() > 1 ? (kb.back() - kb.front()) / 1024.0 / static_cast<double>(kb.size() - 1) : 0.0);
}

void PrintMemory(const char* side, const Memory& m, int views) {
    std::printf("  %-16s %3d page processes %8.1f MB (%.1f MB each), network %6.1f MB, UI growth %6.1f MB;"
                " per view %.1f MB\n",
                side, m.pages, m.pagesKb / 1024.0, m.pages ? m.pagesKb / 1024.0 / m.pages : 0, m.networkKb / 1024.0,
                m.uiKb / 1024.0, (m.pagesKb + m.uiKb) / 1024.0 / views);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    wxApp::SetInstance(new wxApp);
    // The options are ours, not the toolkit's.
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv)) {
        std::fprintf(stderr, "webkit_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 620));
    frame->Show();

    webbrowser::PageServer server;
    std::ostringstream big;
    big << "<html><head><title>Bench page</title></head><body>";
    for (int i = 0; i < 2000; ++i)
        big << "<a href='/p" << i << ".html'>link " << i << "</a><img src='/pixel.gif?i=" << i << "' alt='" << i << "'>\n";
    big << "</body></html>";
    server.Add("big.html", big.str());
    server.Add("small.html", "<html><head><title>Small</title></head><body><p>A small page "
                             "<a href='/big.html'>link</a></p></body></html>");
    server.Add("pixel.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!"
                                        "\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                        43));

    // --closed: only the closed views' memory.
    const bool closedOnly = argc > 1 && std::string(argv[1]) == "--closed";
    if (closedOnly) {
        const std::string url = server.Url("/big.html?c=1");
        const auto ours = ClosedViews<Ours>(frame, 6, url);
        const auto plain = ClosedViews<Plain>(frame, 6, url);
        std::printf("UI process memory (PSS) after each of 6 views loaded the 2,000-image page and was closed:\n");
        PrintClosed("browser objects", ours);
        PrintClosed("plain views", plain);
        frame->Destroy();
        Pump([] { return false; }, 200);
        wxEntryCleanup();
        return 0;
    }
    {
        // Navigate2 to the top DocumentComplete on a small page and a page of
        // 200 paragraphs, beside a plain view's load in the engine's default
        // context, and the pieces of ours alone: a plain view in a context
        // like ours without the extension, with it, with it and the URL
        // cache's read of each resource, and in our own context.
        std::string para = "<html><head><title>Paragraphs</title></head><body>";
        for (int i = 0; i < 200; ++i)
            para += "<p>Paragraph " + std::to_string(i) + " with <a href='/p" + std::to_string(i) +
                    ".html'>a link</a> and some more words to wrap in the view.</p>\n";
        server.Add("para.html", para + "</body></html>");
        WebKitWebContext* bare = ContextLikeOurs(profile / "bare", false);
        WebKitWebContext* withExt = ContextLikeOurs(profile / "ext", true);
        struct Piece {
            const char* name;
            WebKitWebContext* context;  // for the plain views
            bool hook;
            bool ours;
            std::unique_ptr<Ours> o;
            std::unique_ptr<Plain> p;
            std::map<std::string, std::vector<double>> ms;
            int pagePid = 0;  // the page process made for its view
            double cpuMs = 0;
        };
        std::vector<Piece> pieces;
        pieces.push_back({"plain view, default context", nullptr, false, false, {}, {}, {}, 0, 0});
        pieces.push_back({"  context like ours, no extension", bare, false, false, {}, {}, {}, 0, 0});
        pieces.push_back({"  ... with our extension", withExt, false, false, {}, {}, {}, 0, 0});
        pieces.push_back({"  ... and the URL cache's reads", withExt, true, false, {}, {}, {}, 0, 0});
        pieces.push_back({"  our own context", webbrowser::Context(), false, false, {}, {}, {}, 0, 0});
        pieces.push_back({"browser object (Navigate2)", nullptr, false, true, {}, {}, {}, 0, 0});
        auto load = [&](Piece& piece, const std::string& url) {
            g_plainContext = piece.context;
            g_plainCacheHook = piece.hook;
            return piece.ours ? piece.o->Load(url) : piece.p->Load(url);
        };
        for (auto& piece : pieces) {
            g_plainContext = piece.context;
            const auto before = Children();
            if (piece.ours)
                piece.o = std::make_unique<Ours>(frame);
            else
                piece.p = std::make_unique<Plain>(frame);
            load(piece, server.Url("/para.html?warm"));
            load(piece, server.Url("/small.html?warm"));
            for (auto& [pid, name] : Children())
                if (IsPage(name) && !before.count(pid)) piece.pagePid = pid;
        }
        // The CPU each side's page process spends on the loads: the machine
        // may be shared, and a busy machine stretches every side's time by
        // the work it does.
        for (auto& piece : pieces) piece.cpuMs = piece.pagePid ? -CpuMs(piece.pagePid) : 0;
        const double uiBefore = CpuMs(getpid());
        const char* pages[] = {"small.html", "para.html"};
        constexpr int kPieceRounds = 41;
        for (int i = 0; i < kPieceRounds; ++i) {
            for (const char* page : pages) {
                const std::string url = server.Url(std::string("/") + page + "?r=" + std::to_string(i));
                // Each round in another order.
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    Piece& piece = pieces[(k + static_cast<std::size_t>(i)) % pieces.size()];
                    const auto start = Clock::now();
                    const bool ok = load(piece, url);
                    piece.ms[page].push_back(ok ? Ms(start) : -1);
                }
            }
        }
        for (auto& piece : pieces) piece.cpuMs += piece.pagePid ? CpuMs(piece.pagePid) : 0;
        const double uiCpu = CpuMs(getpid()) - uiBefore;
        std::printf("Load of a small page and of 200 paragraphs, medians of %d rounds, pieces in turn:\n",
                    kPieceRounds);
        const double smallBase = Median(pieces[0].ms["small.html"]), paraBase = Median(pieces[0].ms["para.html"]);
        for (auto& piece : pieces) {
            const double sm = Median(piece.ms["small.html"]), pm = Median(piece.ms["para.html"]);
            std::printf("  %-36s small %7.2f ms (%5.2f)   200 paragraphs %7.2f ms (%5.2f)", piece.name, sm,
                        sm / smallBase, pm, pm / paraBase);
            if (piece.pagePid)
                std::printf("   page process CPU per load %5.2f ms", piece.cpuMs / (2.0 * kPieceRounds));
            std::printf("\n");
        }
        std::printf("  this process's CPU per load, all sides together: %.2f ms\n", uiCpu / (2.0 * kPieceRounds * pieces.size()));
        std::printf("  (target for the browser object <= 1.10)\n");
        g_plainContext = nullptr;
        g_plainCacheHook = false;
        pieces.clear();
        g_object_unref(bare);
        g_object_unref(withExt);
        if (argc > 1 && std::string(argv[1]) == "--load") {
            frame->Destroy();
            Pump([] { return false; }, 200);
            wxEntryCleanup();
            return 0;
        }
    }
    std::vector<double> loadOurs, loadPlain, readOurs, readPage, adviseOurs, advisePage, sumOurs, collectOurs, enumPage;
    // Each side's network process: the one that appears at its first load.
    int netOurs = 0, netPlain = 0;
    auto newNetwork = [](const std::map<int, std::string>& before) {
        for (auto& [pid, name] : Children())
            if (IsNetwork(name) && !before.count(pid)) return pid;
        return 0;
    };
    {
        // First loads start the processes and fill the caches: not timed.
        auto before = Children();
        Ours o(frame);
        o.Load(server.Url("/big.html?warm"));
        netOurs = newNetwork(before);
        before = Children();
        Plain p(frame);
        p.Load(server.Url("/big.html?warm"));
        netPlain = newNetwork(before);
        for (int i = 0; i < kLoadRounds; ++i) {
            std::string url = server.Url("/big.html?r=" + std::to_string(i));
            // Interleaved, and each side first in turn.
            for (int side = 0; side < 2; ++side) {
                bool ours = (side == 0) == (i % 2 == 0);
                auto start = Clock::now();
                bool ok = ours ? o.Load(url) : p.Load(url);
                (ours ? loadOurs : loadPlain).push_back(ok ? Ms(start) : -1);
            }
        }

        ComPtr<IDispatch> doc = o.browser->Document();
        for (int i = 0; i < kReadRounds; ++i) {
            auto start = Clock::now();
            Variant title;
            com::GetProperty(doc.get(), "title", &title);
            readOurs.push_back(Ms(start));
            start = Clock::now();
            RunScript(o.View(), "document.title");
            readPage.push_back(Ms(start));
        }
        // Advising a sink on a fresh object each time (the document's body),
        // beside a script that adds the page listeners itself.
        auto sink = com::MakeObject<com::DispatchObject>(webbrowser::DIID_HTMLElementEvents);
        for (int i = 0; i < kReadRounds / 3; ++i) {
            Variant body;
            com::GetProperty(doc.get(), "body", &body);
            auto start = Clock::now();
            DWORD cookie = 0;
            com::Advise(body.asDispatch().get(), webbrowser::DIID_HTMLElementEvents, static_cast<IDispatch*>(sink.get()),
                        &cookie);
            adviseOurs.push_back(Ms(start));
            com::Unadvise(body.asDispatch().get(), webbrowser::DIID_HTMLElementEvents, cookie);
            start = Clock::now();
            RunScript(o.View(),
                      "for (const t of ['click','keydown','keypress','mousedown','mouseup','contextmenu','error',"
                      "'load']) document.body.addEventListener(t, () => {}); 1");
            advisePage.push_back(Ms(start));
        }
        const char* inPage =
            "JSON.stringify({l: Array.from(document.links, (a) => [a.href, a.innerText]),"
            " i: Array.from(document.images, (m) => [m.src, m.src.substring(m.src.lastIndexOf('/') + 1),"
            " performance.getEntriesByName(m.src)[0]?.encodedBodySize ?? -1])})";
        std::size_t links = 0, images = 0, json = 0;
        for (int i = 0; i < kEnumRounds; ++i) {
            auto start = Clock::now();
            Variant summary;
            com::GetProperty(doc.get(), webbrowser::kSummaryName, &summary);
            sumOurs.push_back(Ms(start));
            start = Clock::now();
            Variant l, m;
            com::CallMethod(doc.get(), webbrowser::kCollectName, {Variant("links"), Variant("href,innerText")}, &l);
            com::CallMethod(doc.get(), webbrowser::kCollectName, {Variant("images"), Variant("src,nameProp,fileSize")}, &m);
            collectOurs.push_back(Ms(start));
            links = l.items().size();
            images = m.items().size();
            start = Clock::now();
            json = RunScript(o.View(), inPage).size();  // the lists reach this process as text
            enumPage.push_back(Ms(start));
        }
        std::printf("Page of 2000 links and 2000 images (%zu links and %zu images read back; the script's lists: "
                    "%zu bytes)\n", links, images, json);
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    double lo = Median(loadOurs), lp = Median(loadPlain);
    std::printf("Load, Navigate2 to top DocumentComplete, median of %d interleaved loads:\n", kLoadRounds);
    std::printf("  browser object %8.2f ms   plain view %8.2f ms   ratio %5.2f  (target <= 1.10)\n", lo, lp,
                ratio(lo, lp));
    double ro = Median(readOurs), rp = Median(readPage);
    std::printf("One property read (document.title), median of %d:\n", kReadRounds);
    std::printf("  page object    %8.3f ms   script in page %8.3f ms   ratio %5.2f\n", ro, rp, ratio(ro, rp));
    double ao = Median(adviseOurs), ap = Median(advisePage);
    std::printf("Advising an element sink (8 event types), median of %d:\n", kReadRounds / 3);
    std::printf("  Advise         %8.3f ms   script in page %8.3f ms   ratio %5.2f\n", ao, ap, ratio(ao, ap));
    double so = Median(sumOurs), co = Median(collectOurs), ep = Median(enumPage);
    std::printf("Enumerating links (href, innerText) and images (src, nameProp, fileSize), median of %d:\n",
                kEnumRounds);
    std::printf("  pushed summary %8.3f ms   two batched reads %8.2f ms   script in page %8.2f ms\n", so, co, ep);
    std::printf("  ratio batched reads / script %5.2f (target <= 2), summary / script %5.3f\n", ratio(co, ep),
                ratio(so, ep));

    {
        // Each side in turn, ours first: what its first view leaves (caches
        // of the engine, the process's heap) is the base line.
        const std::string url = server.Url("/big.html?c=1");
        const auto ours = ClosedViews<Ours>(frame, 6, url);
        const auto plain = ClosedViews<Plain>(frame, 6, url);
        std::printf("UI process memory (PSS) after each of 6 views loaded the 2,000-image page and was closed:\n");
        PrintClosed("browser objects", ours);
        PrintClosed("plain views", plain);
    }

    for (int views : {10, 50}) {
        Memory mo, mp;
        // Ten views, each with a process of its own as the plain views have
        // (like for like: the difference is our context and extension);
        // fifty with the default budget, which shares processes.
        const int budget = webbrowser::WebBrowser::ProcessLimit();
        if (views == 10) webbrowser::WebBrowser::SetProcessLimit(views);
        // Alternating which side goes first.
        if (views == 10) {
            mo = MeasureViews<Ours>(frame, views, server.Url("/small.html"), &netOurs);
            mp = MeasureViews<Plain>(frame, views, server.Url("/small.html"), &netPlain);
        } else {
            mp = MeasureViews<Plain>(frame, views, server.Url("/small.html"), &netPlain);
            mo = MeasureViews<Ours>(frame, views, server.Url("/small.html"), &netOurs);
        }
        std::printf("Memory of %d views with a small page (PSS; process budget %d):\n", views,
                    webbrowser::WebBrowser::ProcessLimit());
        webbrowser::WebBrowser::SetProcessLimit(budget);
        PrintMemory("browser objects", mo, views);
        PrintMemory("plain views", mp, views);
        std::printf("  ratio of page processes and UI growth %5.2f; our network process beside the plain one %5.2f\n",
                    ratio(mo.pagesKb + mo.uiKb, mp.pagesKb + mp.uiKb), ratio(mo.networkKb, mp.networkKb));
        if (mo.pages == views && mp.pages == views)
            std::printf("  our context and extension per page process: %+.1f MB\n",
                        (static_cast<double>(mo.pagesKb) / mo.pages - static_cast<double>(mp.pagesKb) / mp.pages) /
                            1024.0);
    }

    frame->Destroy();
    Pump([] { return false; }, 200);
    wxEntryCleanup();
    return 0;
}
