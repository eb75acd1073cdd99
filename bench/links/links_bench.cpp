// A page of 2,000 links and 2,000 images in a real panel, in one run:
//  - link sinks: the document sink's link enumeration (one batched read, a
//    sink per link);
//  - link records: the panel's link enumeration (records, captions and the
//    slide-show marks, letting events run as the panel does), and the one
//    read they make;
//  - image reads: every image with what the image sinks and the page
//    statistics read (element, src, nameProp, fileSize), one batched read;
//  - image sinks: the document sink's image enumeration in mark-images mode
//    (each image sink hooks its image's click);
// each beside one script run in the same page that builds the same lists
// (links: href, text and tag; images: src, file name and transfer size) and
// hands them back as one text. Medians of interleaved rounds, as ratios.
// Run under a display: xvfb-run -a build/bin/links_bench
#include <glib.h>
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

#include "app/foundation/programstate.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/testsupport/testsupport.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/pageserver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tabrelle;
namespace lb = latebound;
constexpr int kCount = 2000;
constexpr int kRounds = 31;  // the times are short: a median of few rounds moved by a third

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

std::string Page() {
    std::string p = "<html><head><title>Many</title></head><body>";
    for (int i = 0; i < kCount; ++i)
        p += "<a href='/pics/p" + std::to_string(i) + ".jpg'>link " + std::to_string(i) + "</a> ";
    for (int i = 0; i < kCount; ++i) p += "<img src='/pic.gif?" + std::to_string(i) + "' width='2' height='2'>";
    return p + "</body></html>";
}

constexpr const char* kLinksScript =
    "JSON.stringify(Array.from(document.links, function (a) { return [a.href, a.innerText, a.tagName]; }))";
constexpr const char* kImagesScript =
    "JSON.stringify(Array.from(document.images, function (i) {"
    "  var p = new URL(i.src).pathname, e = performance.getEntriesByName(i.src)[0];"
    "  return [i.src, p.substring(p.lastIndexOf('/') + 1), e ? e.transferSize || e.encodedBodySize : -1]; }))";

// One script in the page, its result handed back as one text.
std::size_t RunScript(IDispatch* window, const char* script) {
    return lb::CallNamed(window, "eval", {Variant(std::string(script))}).asString().size();
}

struct Side {
    const char* name;
    std::function<void()> ours, script;
    std::vector<double> oursMs, scriptMs;
};

}  // namespace

int main(int argc, char** argv) {
    testsupport::TempDir profile;
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
    setenv("TABRELLE_REGISTRY", (profile / "registry.db").c_str(), 1);
    std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string reg = (bin / "regsvr").string() + " " + (bin / "TBL_WB_Control.so").string() + " >/dev/null 2>&1";
    if (std::system(reg.c_str()) != 0) {
        std::fprintf(stderr, "could not register the browser host control\n");
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "links_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 620));
    frame->Show();

    webbrowser::PageServer server;
    server.Add("many.html", Page());
    server.Add("pic.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
                                      "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                      43));

    Settings.StopPopUps = true;
    Settings.ImageSlideShowMM = {"jpg", "jpeg", "gif", "giff", "bmp"};
    auto host = std::make_unique<testing::WxPanelHost>(frame);
    host->grid = {"1. Loading..."};
    host->menu = {""};
    host->LoadBrowser(0);
    SetPanelHost(host.get());
    SetPanelReport([](const std::string& t, bool, bool) { std::fprintf(stderr, "report: %s\n", t.c_str()); });
    InitPanelRegistry();

    const std::string url = server.Url("/many.html");
    NavigatePanel(0, Variant(url), false, false, Variant(""));
    auto get = [](DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(0).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    };
    if (!Pump([&] {
            return get(3).asString() == url && !get(4).asBool() && Panel(0).BrowserWrapper->DocFinished &&
                   Panel(0).Sink(0).m_docHTML();
        })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    cSinkArrayClass& panel = Panel(0);
    panel.Dying = panel.DyingResetToggle = panel.UserClicked = panel.OnStopFired = false;
    Pump([] { return false; }, 500);
    cClassOIESink& doc = panel.Sink(0);
    ComPtr<IDispatch> window = lb::GetNamed(doc.m_docHTML(), "parentWindow").asDispatch();
    ComPtr<IDispatch> document(doc.m_docHTML());

    std::vector<Side> sides;
    sides.push_back({"link sinks", [&] { doc.EnumLinks(); }, [&] { RunScript(window.get(), kLinksScript); }, {}, {}});
    sides.push_back({"link records", [&] { links::EnumLinks(panel); },
                     [&] { RunScript(window.get(), kLinksScript); }, {}, {}});
    sides.push_back({"link reads (records')", [&] { doc.LinkRows(); },
                     [&] { RunScript(window.get(), kLinksScript); }, {}, {}});
    sides.push_back({"image reads",
                     [&] {
                         lb::CallNamed(document.get(), webbrowser::kCollectName,
                                       {Variant(std::string("images")), Variant(std::string("*,src,nameProp,fileSize"))});
                     },
                     [&] { RunScript(window.get(), kImagesScript); }, {}, {}});
    sides.push_back({"image sinks (mark mode)",
                     [&] {
                         Flags.MarkImagesMode = true;
                         doc.EnumImages();
                         Flags.MarkImagesMode = false;
                     },
                     [&] { RunScript(window.get(), kImagesScript); }, {}, {}});

    // Warm both sides once.
    for (auto& s : sides) {
        s.ours();
        s.script();
    }
    const int links = doc.UboundLinkSinks() + 1;
    const int records = panel.UboundLinksArray() + 1;
    const int images = static_cast<int>(doc.UboundImageSinks()) + 1;
    for (int r = 0; r < kRounds; ++r) {
        for (auto& s : sides) {
            auto one = [&](bool ours) {
                auto t = Clock::now();
                (ours ? s.ours : s.script)();
                (ours ? s.oursMs : s.scriptMs).push_back(Ms(t));
            };
            one(r % 2 == 0);
            one(r % 2 != 0);
        }
    }
    std::printf("A page of %d links and %d images (%d link sinks, %d records, %d image sinks); medians of %d "
                "interleaved rounds:\n",
                kCount, kCount, links, records, images, kRounds);
    for (auto& s : sides) {
        double o = Median(s.oursMs), p = Median(s.scriptMs);
        std::printf("  %-24s %9.2f ms   one script in the page %8.2f ms   ratio %6.2f\n", s.name, o, p,
                    p > 0 ? o / p : 0);
    }

    SetPanelReport(nullptr);
    ClosePanelsOnExit();
    ReleaseSinkArray();
    SetPanelHost(nullptr);
    host.reset();
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return 0;
}
