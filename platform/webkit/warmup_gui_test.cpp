// A page process started ahead of the first view is the one that view's
// pages run in, and it ends with that view: nothing of the start is left.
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
