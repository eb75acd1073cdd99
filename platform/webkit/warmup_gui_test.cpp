// A page process started ahead of the first view is the one that view's
// pages run in, and it ends with that view: nothing of the start is left.
// The view takes the started blank page as its own first blank page, or
// shows nothing of it when its first page is another. Each test needs a
// process of its own: a start is warmed once.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/com/connpoint.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/webkit/webbrowser.h"

namespace {

using webbrowser::PageServer;
using webbrowser::WebBrowser;

// The running page processes this process started.
std::set<long> PageProcesses() {
    std::set<long> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state != "Z" && stat.substr(open + 1, close - open - 1).rfind("WebKitWebProc", 0) == 0)
            found.insert(pid);
    }
    closedir(proc);
    return found;
}

// The navigation events of the top document: (event, address).
class Navigations : public com::DispatchObject {
public:
    std::vector<std::pair<DISPID, std::string>> seen;
    Navigations() : com::DispatchObject(webbrowser::DIID_DWebBrowserEvents2) {}
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override {
        if (id == webbrowser::evt::BeforeNavigate2 || id == webbrowser::evt::NavigateComplete2 ||
            id == webbrowser::evt::DocumentComplete)
            seen.emplace_back(id, args[1].asString());
        return S_OK;
    }
    int Count(DISPID id, const std::string& url) const {
        int n = 0;
        for (auto& [i, u] : seen) n += i == id && u == url;
        return n;
    }
    std::string Log() const {
        std::string out;
        for (auto& [i, u] : seen) out += std::to_string(i) + " " + u + "\n";
        return out;
    }
};

// A browser made at once after the warm-up, in a shown frame, with its
// navigation events recorded.
struct FirstView {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxSize(620, 420));
    ComPtr<WebBrowser> browser;
    ComPtr<Navigations> events = com::MakeObject<Navigations>();
    FirstView() {
        frame->Show();
        browser = WebBrowser::Create();
        browser->CreateWindow(frame, 0, 0, 600, 400);
        DWORD cookie = 0;
        EXPECT_EQ(com::Advise(browser.get(), webbrowser::DIID_DWebBrowserEvents2, events.get(), &cookie), S_OK);
    }
    // Waits for url's next top completion.
    bool Completes(const std::string& url) {
        const int before = events->Count(webbrowser::evt::DocumentComplete, url);
        return testsupport::PumpUntil([&] {
            return events->Count(webbrowser::evt::DocumentComplete, url) > before && browser->LocationURL() == url &&
                   !browser->Busy() && browser->ReadyState() == webbrowser::kComplete;
        }, 20000);
    }
    ~FirstView() {
        browser->Close();
        browser = nullptr;
        frame->Destroy();
        testsupport::PumpUntil([] { return PageProcesses().empty(); }, 20000);
    }
};

TEST(WarmUp, TheFirstBlankPageIsTheStartedOneAndComesOnce) {
    testsupport::EnsureWxApp();
    PageServer server;
    server.Add("one.html", "<html><head><title>One</title></head><body><p>one</p></body></html>");
    WebBrowser::WarmUp();
    FirstView v;
    // Nothing of the started page shows before the browser's first
    // navigation, also once the page's process answers.
    EXPECT_GT(v.browser->PageProcessId(), 0);
    v.browser->Refresh();
    v.browser->GoBack();
    v.browser->Stop();
    EXPECT_FALSE(testsupport::PumpUntil([&] { return !v.events->seen.empty(); }, 1000)) << v.events->Log();
    EXPECT_EQ(v.browser->LocationURL(), "");
    ASSERT_EQ(v.browser->Navigate2(Variant("about:blank")), S_OK);
    ASSERT_TRUE(v.Completes("about:blank")) << v.events->Log();
    ASSERT_EQ(v.browser->Navigate2(Variant(server.Url("/one.html"))), S_OK);
    ASSERT_TRUE(v.Completes(server.Url("/one.html"))) << v.events->Log();
    for (DISPID id : {webbrowser::evt::BeforeNavigate2, webbrowser::evt::NavigateComplete2,
                      webbrowser::evt::DocumentComplete})
        EXPECT_EQ(v.events->Count(id, "about:blank"), 1) << id << "\n" << v.events->Log();
    EXPECT_EQ(v.events->seen.size(), 6u) << v.events->Log();
    // Back to the blank page, the first in the history.
    v.browser->GoBack();
    ASSERT_TRUE(v.Completes("about:blank")) << v.events->Log();
    EXPECT_FALSE(webkit_web_view_can_go_back(v.browser->View())) << v.events->Log();
    // One page process, the started one.
    const std::set<long> running = PageProcesses();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(v.browser->PageProcessId(), *running.begin());
}

TEST(WarmUp, AFirstPageElsewhereShowsNothingOfTheStartedBlankPage) {
    testsupport::EnsureWxApp();
    PageServer server;
    server.Add("one.html", "<html><head><title>One</title></head><body><p>one</p></body></html>");
    server.Add("two.html", "<html><head><title>Two</title></head><body><p>two</p></body></html>");
    WebBrowser::WarmUp();
    FirstView v;
    ASSERT_EQ(v.browser->Navigate2(Variant(server.Url("/one.html"))), S_OK);
    ASSERT_TRUE(v.Completes(server.Url("/one.html"))) << v.events->Log();
    // A blank page asked for later is the browser's own and loads.
    ASSERT_EQ(v.browser->Navigate2(Variant("about:blank")), S_OK);
    ASSERT_TRUE(v.Completes("about:blank")) << v.events->Log();
    ASSERT_EQ(v.browser->Navigate2(Variant(server.Url("/two.html"))), S_OK);
    ASSERT_TRUE(v.Completes(server.Url("/two.html"))) << v.events->Log();
    // No event of the started page: three pages, three navigations each.
    EXPECT_EQ(v.events->seen.size(), 9u) << v.events->Log();
    // The history starts at the first page.
    v.browser->GoBack();
    ASSERT_TRUE(v.Completes("about:blank")) << v.events->Log();
    v.browser->GoBack();
    ASSERT_TRUE(v.Completes(server.Url("/one.html"))) << v.events->Log();
    EXPECT_FALSE(webkit_web_view_can_go_back(v.browser->View())) << v.events->Log();
}

TEST(WarmUp, TheFirstViewTakesTheStartedProcessAndNothingOfTheStartStays) {
    testsupport::EnsureWxApp();
    PageServer server;
    server.Add("one.html", "<html><head><title>One</title></head><body><p>one</p></body></html>");
    server.Add("two.html", "<html><head><title>Two</title></head><body><p>two</p></body></html>");
    ASSERT_TRUE(PageProcesses().empty());

    WebBrowser::WarmUp();
    std::set<long> started;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !(started = PageProcesses()).empty(); }, 20000))
        << "no page process before the first view";
    ASSERT_EQ(started.size(), 1u);
    // A second ask while one waits starts nothing more.
    WebBrowser::WarmUp();

    auto* frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxSize(620, 420));
    frame->Show();
    ComPtr<WebBrowser> browser = WebBrowser::Create();
    browser->CreateWindow(frame, 0, 0, 600, 400);
    // The view works as any other: its page, title and history.
    // Each page's title comes with its load.
    auto shows = [&](const std::string& path, const std::string& title) {
        return testsupport::PumpUntil([&] {
            return browser->LocationURL() == server.Url(path) && browser->LocationName() == title &&
                   !browser->Busy() && browser->ReadyState() == webbrowser::kComplete;
        }, 20000);
    };
    ASSERT_EQ(browser->Navigate2(Variant(server.Url("/one.html"))), S_OK);
    ASSERT_TRUE(shows("/one.html", "One")) << browser->LocationURL();
    ASSERT_EQ(browser->Navigate2(Variant(server.Url("/two.html"))), S_OK);
    ASSERT_TRUE(shows("/two.html", "Two")) << browser->LocationURL();
    browser->GoBack();
    EXPECT_TRUE(shows("/one.html", "One")) << browser->LocationURL();
    EXPECT_EQ(browser->PageProcessId(), *started.begin());
    EXPECT_EQ(PageProcesses(), started);

    // The started page gave way to the view's: closing the view leaves no
    // page process behind.
    browser->Close();
    browser = nullptr;
    frame->Destroy();
    EXPECT_TRUE(testsupport::PumpUntil([] { return PageProcesses().empty(); }, 20000))
        << PageProcesses().size() << " page process(es) left";
}

}  // namespace
