// Time from Navigate2 to the top DocumentComplete for a page on 127.0.0.1,
// and the memory of ten views holding the same page: our browser objects
// beside plain WebKitWebViews doing the same work in the same run.
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/nativewin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20;
constexpr int kViews = 10;

bool Pump(const std::function<bool()>& done, int ms = 30000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return true;
}

// Hears the top document's completion of one browser object.
class Completion : public com::DispatchObject {
public:
    explicit Completion(IDispatch* top) : com::DispatchObject(webkit::DIID_DWebBrowserEvents2), top_(top) {}
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        if (id == webkit::evt::DocumentComplete && args[0].asDispatch().get() == top_) ++count;
        return S_OK;
    }
    int count = 0;

private:
    IDispatch* top_;
};

struct Ours {
    ComPtr<webkit::WebBrowser> browser;
    ComPtr<Completion> done;
    explicit Ours(wxWindow* parent) : browser(webkit::WebBrowser::Create()) {
        browser->CreateWindow(parent, 0, 0, 800, 600);
        done = com::MakeObject<Completion>(browser.get());
        DWORD cookie = 0;
        com::Advise(browser.get(), webkit::DIID_DWebBrowserEvents2, static_cast<IDispatch*>(done.get()), &cookie);
    }
    ~Ours() { browser->Close(); }
    bool Load(const std::string& url) {
        int before = done->count;
        browser->Navigate2(Variant(url));
        return Pump([&] { return done->count > before; });
    }
};

struct Plain {
    WebKitWebView* view;
    wxNativeWindow* window;
    int finished = 0;
    explicit Plain(wxWindow* parent) {
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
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
    bool Load(const std::string& url) {
        int before = finished;
        webkit_web_view_load_uri(view, url.c_str());
        return Pump([&] { return finished > before; });
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename View>
double TimeLoad(View& view, const std::string& url) {
    auto start = Clock::now();
    if (!view.Load(url)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Kilobytes: proportional set size of a process.
long PssKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// This process and every web-content process of the engine.
long EngineMemoryKb() {
    long total = PssKb(getpid());
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKitWebProces", 0) == 0) total += PssKb(pid);
    }
    if (d) closedir(d);
    return total;
}

// Lets processes of closed views end before the next measure.
void Settle() { Pump([] { return false; }, 1500); }

template <typename View>
long MemoryOfViews(wxWindow* parent, const std::string& url) {
    Settle();
    long before = EngineMemoryKb();
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < kViews; ++i) {
        views.push_back(std::make_unique<View>(parent));
        if (!views.back()->Load(url)) return -1;
    }
    Settle();
    long after = EngineMemoryKb();
    views.clear();
    return after - before;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "webkit_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 620));
    frame->Show();

    webkit::PageServer server;
    std::ostringstream page;
    page << "<html><head><title>Bench page</title></head><body>";
    for (int i = 0; i < 200; ++i) page << "<p>Paragraph " << i << " <a href='/p" << i << ".html'>link " << i << "</a></p>";
    page << "<img src='/pixel.gif'></body></html>";
    server.Add("page.html", page.str());
    server.Add("pixel.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!"
                                        "\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                        43));

    std::vector<double> ours, plain;
    {
        Ours o(frame);
        Plain p(frame);
        // First loads start the web processes; they are not timed.
        o.Load(server.Url("/page.html?warm"));
        p.Load(server.Url("/page.html?warm"));
        for (int i = 0; i < kRounds; ++i) {
            std::string url = server.Url("/page.html?r=" + std::to_string(i));
            ours.push_back(TimeLoad(o, url));
            plain.push_back(TimeLoad(p, url));
        }
    }
    double mo = Median(ours), mp = Median(plain);
    std::printf("Navigate2 to top DocumentComplete, median of %d loads of a local page:\n", kRounds);
    std::printf("  browser object  %8.2f ms\n  plain view      %8.2f ms\n  ratio           %8.2f\n", mo, mp,
                mp > 0 ? mo / mp : 0);

    long memOurs = MemoryOfViews<Ours>(frame, server.Url("/page.html"));
    long memPlain = MemoryOfViews<Plain>(frame, server.Url("/page.html"));
    std::printf("Memory of %d views with the same page (UI process and web processes, PSS):\n", kViews);
    std::printf("  browser objects %8.1f MB\n  plain views     %8.1f MB\n  ratio           %8.2f\n", memOurs / 1024.0,
                memPlain / 1024.0, memPlain > 0 ? static_cast<double>(memOurs) / memPlain : 0);

    frame->Destroy();
    Pump([] { return false; }, 200);
    wxEntryCleanup();
    return 0;
}
