// The real main window as the web panels' host, with real panels on pages
// served on 127.0.0.1: the browser controls, thumbnails and timers it
// makes, the panel list, the per-panel ticks and the panel commands.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>

#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        for (const char* m : {"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}) {
            std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(m) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str()));
        }
        winui::Metrics m;
        winui::SetMetricsForTests(&m);
    }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

class Pages : public webkit::PageServer {
public:
    Pages() {
        for (int i = 0; i < 10; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) +
                                                       "</body></html>");
    }
};

// Answers every box with OK (or a scripted input) and records it.
class ScriptedPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    std::vector<std::string> inputs;  // answers of input boxes in order; "\x18" cancels
    std::function<bool(winui::SaveFileRequest&)> save;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        return winui::vbOK;
    }
    bool InputBox(const std::string&, const std::string& title, const std::string& def,
                  std::string& answer) override {
        boxes.push_back("input " + title + " [" + def + "]");
        if (inputs.empty()) return false;
        answer = inputs.front();
        inputs.erase(inputs.begin());
        return answer != "\x18";
    }
    bool SaveFile(winui::SaveFileRequest& r) override { return save ? save(r) : false; }
};

class FormPanels : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        MainState = MainWindowState{};
        Panels = PanelRegistry{};
        winui::SetPrompter(&prompter);
        GetSetupValues();
        MakeCloseButtonPictures();
        Settings.ShowThumbs = true;
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        Settle(200);
        bool relayout = true;
        form->ShowLeftBox(relayout);
        Settle(200);
    }
    void TearDown() override {
        Flags.AppClosing = false;
        if (started) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
        }
        winui::SetPrompter(nullptr);
        form->Destroy();
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    static void Settle(int ms = 300) { testsupport::RunEventsFor(ms); }
    // Panel 0 and n - 1 more, each on a page of its own, all finished.
    void Start(int n) {
        InitPanelRegistry();
        started = true;
        // As start-up does: the list laid out and panel 0's thumbnail made.
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        NavigatePanel(0, Variant(server.Url("/p0.html")), false, false, Variant(""));
        for (int i = 1; i < n; ++i) {
            std::int16_t p = -1;
            ASSERT_TRUE(AddWebBrowser(p, Variant(server.Url("/p" + std::to_string(i) + ".html")), Variant(""), false))
                << LastErrorMessage;
            ASSERT_EQ(i, p);
        }
        ASSERT_TRUE(testsupport::PumpUntil(
            [n] {
                if (PanelUBound() != n - 1) return false;
                for (int i = 0; i < n; ++i)
                    if (!Panel(i).BrowserWrapper || !Panel(i).BrowserWrapper->DocFinished) return false;
                return true;
            },
            30000));
        Settle(200);
    }
    FormPanelHost& Host() { return form->PanelHostImpl(); }
    // No report of the list, the timers or the panel commands (other areas
    // of the window may still be at work).
    void ExpectNoReportHere() {
        const char* mine[] = {"AdjustGridWidth", "MSFlexGrid1", "_Timer Module", "cbCloseAllPanels", "mnuLPRC",
                              "ckShowThumbs", "Error # ", "RotatePanel", "Control array", "Subscript"};
        for (const char* k : mine) {
            EXPECT_EQ(std::string::npos, LastErrorMessage.find(k)) << LastErrorMessage;
            for (const auto& b : prompter.boxes) EXPECT_EQ(std::string::npos, b.find(k)) << b;
        }
    }
    wxWindow* BrowserOf(int panel) { return Host().BrowserWindow(Panels.MapArray.at(static_cast<size_t>(panel))); }

    ScriptedPrompter prompter;
    frmVelmora* form = nullptr;
    bool started = false;
    Pages server;
};

TEST_F(FormPanels, TheFormHostsRealPanelsThatThePanelCodeAddsAndDeletes) {
    ASSERT_EQ(PanelHost(), &Host());
    Start(2);
    // Both browser controls sit in the browser pane at the browsers' place.
    wxWindow* a = BrowserOf(0);
    wxWindow* b = BrowserOf(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(form->pbRightBox, a->GetParent());
    EXPECT_EQ(form->BrowserPaneRect(), a->GetRect());
    EXPECT_EQ(a->GetRect(), b->GetRect());
    // The new panel is the active one and the only one shown.
    EXPECT_EQ(1, Panels.ActivePanel);
    EXPECT_TRUE(b->IsShown());
    EXPECT_FALSE(a->IsShown());
    // Its row, View-menu entry, thumbnail picture and nine timers.
    EXPECT_EQ(2, form->MSFlexGrid1->Model().Rows());
    EXPECT_EQ(2, Host().ViewPanelEntryCount());
    EXPECT_TRUE(form->vmuViewWebPanel->IsEnabled());
    const std::int16_t c = Panels.MapArray[1];
    EXPECT_TRUE(Host().ThumbPicture(c));
    for (int t = 0; t < kPanelTimerCount; ++t) ASSERT_TRUE(Host().Timer(c, static_cast<PanelTimer>(t)));
    EXPECT_EQ(1500, Host().Timer(c, PanelTimer::PageTimeout)->Interval());
    EXPECT_EQ("Page 1", Panel(1).DocTitle);

    // The View menu's entry selects its panel.
    form->vmuViewWebPanelList_Click(0);
    EXPECT_EQ(0, Panels.ActivePanel);
    EXPECT_TRUE(a->IsShown());
    EXPECT_FALSE(b->IsShown());

    // The panel code deletes panel 1: every element of it goes.
    DeleteBrowser(1, true, true, true, true);
    Settle(200);
    EXPECT_EQ(0, PanelUBound());
    EXPECT_EQ(1, Host().BrowserCount());
    EXPECT_FALSE(Host().Browser(c));
    EXPECT_FALSE(Host().ThumbPicture(c));
    EXPECT_FALSE(Host().Timer(c, PanelTimer::PageTimeout));
    EXPECT_EQ(1, form->MSFlexGrid1->Model().Rows());
    EXPECT_EQ(1, Host().ViewPanelEntryCount());
    EXPECT_FALSE(form->vmuViewWebPanel->IsEnabled());
    ExpectNoReportHere();
}

}  // namespace
}  // namespace tabrelle
