// The real main window as the web panels' host, with real panels on pages
// served on 127.0.0.1: the browser controls, thumbnails and timers it
// makes, the panel list, the per-panel ticks and the panel commands.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdlib>

#include <glib.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/uiaction.h>

#include "app/mainwindow/formtest_state.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/features/host/feature_host.h"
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
#include "platform/winui/setvalue.h"
#include "platform/winui/twips.h"
#include "app/dialogs/jpegquality/frmJPGComp.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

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

// Records the list's layout runs with the highest panel number at each.
class TestForm : public frmVelmora {
public:
    std::vector<int> adjustedAt;
    void AdjustGridWidth(int callerRefreshes) override {
        adjustedAt.push_back(PanelUBound());
        frmVelmora::AdjustGridWidth(callerRefreshes);
    }
};

class FormPanels : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        winui::SetPrompter(&prompter);
        GetSetupValues();
        MakeCloseButtonPictures();
        Settings.ShowThumbs = true;
        form = new TestForm;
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
        // Each panel's own page: until its document arrives, the finished
        // flag still stands for the blank page the panel was made with.
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                if (PanelUBound() != n - 1) return false;
                for (int i = 0; i < n; ++i)
                    if (!Panel(i).BrowserWrapper || !Panel(i).BrowserWrapper->DocFinished ||
                        Panel(i).NavComURL != server.Url("/p" + std::to_string(i) + ".html"))
                        return false;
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
    TestForm* form = nullptr;
    bool started = false;
    Pages server;
};

TEST_F(FormPanels, TheFormHostsRealPanelsThatThePanelCodeAddsAndDeletes) {
    ASSERT_EQ(PanelHost(), &Host());
    ASSERT_TRUE(FeatureHost());
    EXPECT_EQ(form, FeatureHost()->MainForm());
    // Keys of other areas' items reach them.
    ASSERT_TRUE(form->fmuFileSaveURL);
    Host().SetItemEnabled("fmuFileSaveURL", false);
    EXPECT_FALSE(form->fmuFileSaveURL->IsEnabled());
    Host().SetItemEnabled("fmuFileSaveURL", true);
    EXPECT_TRUE(form->fmuFileSaveURL->IsEnabled());
    Host().SetItemEnabled("Toolbar2:REFRESH", false);
    EXPECT_FALSE(form->ToolbarItemEnabled("Toolbar2:REFRESH"));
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
    // The title is taken by the page-finished steps, which run on their own ticks.
    EXPECT_TRUE(testsupport::PumpUntil([] { return Panel(1).DocTitle == "Page 1"; }, 10000)) << Panel(1).DocTitle;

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

TEST_F(FormPanels, RowsSelectCloseAndOfferTheirMenu) {
    Start(4);
    auto& m = form->MSFlexGrid1->Model();
    ASSERT_GE(m.Rows(), 4);
    // A click on row 1 through the display shows panel 1.
    SelectPanel(0);
    // Rows change height while thumbnails are drawn: aim only once none is.
    ASSERT_TRUE(testsupport::PumpUntil(
        [] {
            for (std::int16_t p = 0; p <= PanelUBound(); ++p)
                if (Panel(p).DrawingThumb) return false;
            return true;
        },
        10000));
    m.SetTopRow(0);
    form->MSFlexGrid1->Sync();
    Settle(100);
    const double tp = winui::TwipsPerPixelY();
    const wxPoint at = form->MSFlexGrid1->ClientToScreen(
        wxPoint(20, static_cast<int>((m.RowTop(1) + m.RowHeight(1) / 2) / tp)));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    // The click goes where the pointer is once the display has moved it.
    ASSERT_TRUE(testsupport::PumpUntil([at] { return wxGetMousePosition() == at; }, 15000));
    Settle(100);
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panels.ActivePanel == 1; }, 15000));
    EXPECT_EQ(1, MainState.GridClickedPanel);
    EXPECT_TRUE(BrowserOf(1)->IsShown());
    EXPECT_FALSE(BrowserOf(0)->IsShown());

    // The tooltip names the panel under the pointer, else the list.
    form->MSFlexGrid1_MouseMove(0, 0, 100, m.RowTop(2) + 30);
    EXPECT_EQ("Page 2", m.ToolTipText);
    form->MSFlexGrid1_MouseMove(0, 0, 100, 1e6);
    EXPECT_EQ("Web Panel Tabs w/Thumbnail Preview Images", m.ToolTipText);

    // Right click below the rows: the four panel items are off.
    std::vector<bool> shown;
    form->PopupLeftPaneMenu = [&](wxMenu*) {
        shown = {form->mnuLPRC_Refresh->IsEnabled(), form->mnuLPRC_SaveImage->IsEnabled(),
                 form->mnuLPRC_Delete->IsEnabled(), form->mnuLPRC_StartAutoLoading->IsEnabled(),
                 form->mnuLPRC_NewBlank->IsEnabled()};
    };
    form->MSFlexGrid1_MouseUp(2, 0, 100, 1e6);
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), shown);
    // On a row of a finished page every item is on.
    m.SetTopRow(0);
    form->MSFlexGrid1_MouseUp(2, 0, 100, m.RowTop(2) + 30);
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true}), shown);
    EXPECT_EQ(Panel(2).Id(), form->LeftPaneMenuPanelId);

    // Row 3's close corner deletes panel 3 and nothing else.
    SelectPanel(3);
    m.SetTopRow(m.MaxTopRow());
    m.SetCurrentCell(3, 0);
    const double tx = winui::TwipsPerPixelX();
    form->MSFlexGrid1_MouseUp(1, 0, m.ColumnWidth - 5 * tx, m.RowTop(3) + 3 * tp);
    Settle(300);
    EXPECT_EQ(2, PanelUBound());
    EXPECT_GE(Panels.ActivePanel, 0);
    EXPECT_LE(Panels.ActivePanel, 2);
    EXPECT_TRUE(BrowserOf(Panels.ActivePanel)->IsShown());
    EXPECT_EQ("Page 2", Panel(2).DocTitle);

    // The menu opened for panel 2 deletes panel 2 even after the rows moved;
    // once it is gone the menu does nothing.
    SelectPanel(0);
    form->LeftPaneMenuPanelId = Panel(2).Id();
    form->mnuLPRC_Delete_Click();
    Settle(300);
    EXPECT_EQ(1, PanelUBound());
    form->mnuLPRC_Delete_Click();
    Settle(100);
    EXPECT_EQ(1, PanelUBound());

    // Thumbnails off: rows of the text's height; on again: taller.
    winui::SetValueAndClick(form->ckShowThumbs, 1);
    winui::SetValueAndClick(form->ckShowThumbs, 0);
    EXPECT_FALSE(Settings.ShowThumbs);
    for (int r = 0; r <= PanelUBound(); ++r) EXPECT_EQ(form->GridState.textRowHeightTwips, m.RowHeight(r));
    EXPECT_GE(form->GridState.textRowHeightTwips, 18 * tp);
    winui::SetValueAndClick(form->ckShowThumbs, 1);
    EXPECT_GT(m.RowHeight(0), form->GridState.textRowHeightTwips);
    ExpectNoReportHere();
}

TEST_F(FormPanels, CloseAllDeletesTheLastPanelPerTickAndRelaysTheListOnce) {
    Start(4);
    form->adjustedAt.clear();
    std::vector<int> seen{PanelUBound()};
    // Sampled on a 1 ms source, which also runs in the engine's nested waits
    // (two ticks can pass inside one turn of the test's own loop).
    const guint sampler = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<std::vector<int>*>(data);
            if (PanelUBound() != s->back()) s->push_back(PanelUBound());
            return G_SOURCE_CONTINUE;
        },
        &seen);
    form->cbCloseAllPanels_Click();
    const bool closed = testsupport::PumpUntil(
        [&] { return PanelUBound() == 0 && !form->TimerCloseAllPanels.Enabled() && form->adjustedAt.size() >= 2; },
        20000);
    g_source_remove(sampler);
    ASSERT_TRUE(closed);
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), seen);
    // Only the deletion of panel 1 and the closing tick lay the list out.
    EXPECT_EQ((std::vector<int>{0, 0}), form->adjustedAt);
    EXPECT_EQ(server.Url("/p0.html"), form->URLBoxText());
    EXPECT_EQ(1, form->MSFlexGrid1->Model().Rows() - (form->MSFlexGrid1->Model().Tag.empty() ? 0 : 1));
    ExpectNoReportHere();
}

TEST_F(FormPanels, RotationStepsEveryThirdTickAtTwoSecondsAndWraps) {
    Start(3);
    Settings.MultiModeTimer = 2;
    MainState.RotationCountdown = 2;
    SelectPanel(1);
    form->TimerRotatePanels.SetEnabled(true);
    std::vector<int> active;
    for (int i = 0; i < 9; ++i) {
        form->TimerRotatePanels_Timer();
        active.push_back(Panels.ActivePanel);
    }
    form->TimerRotatePanels.SetEnabled(false);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 2, 0, 0, 0, 1}), active);
    // The active row is in view.
    auto& m = form->MSFlexGrid1->Model();
    EXPECT_EQ(m.TopRow(), grid::RowToShow(Panels.ActivePanel, m.TopRow(), m.RowHeight(0), m.Height));
    // The active panel past the last (a panel closed meanwhile) goes on at 0.
    Panels.ActivePanel = 7;
    MainState.RotationCountdown = 0;
    form->TimerRotatePanels_Timer();
    form->TimerRotatePanels.SetEnabled(false);
    EXPECT_EQ(0, Panels.ActivePanel);
    ExpectNoReportHere();
}

TEST_F(FormPanels, AnElementsTickReachesItsPanelsWork) {
    Start(2);
    // Held by the hook too: the form's other timers go on ticking after this body.
    auto log = std::make_shared<std::vector<std::string>>();
    auto& ran = *log;
    const std::int16_t c = Panels.MapArray[1];
    winui::FormTimer* t = Host().Timer(c, PanelTimer::PageTimeout);
    ASSERT_TRUE(t);
    // Whether the element was still on when its work ran (the tick stops it first).
    auto onAtWork = std::make_shared<std::vector<bool>>();
    form->PanelTickWork = [log, onAtWork, t](PanelTimer timer, cSinkArrayClass& p) {
        log->push_back(std::string(PanelTimerName(timer)) + " " + std::to_string(p.ElemNum));
        if (timer == PanelTimer::PageTimeout && p.ElemNum == 1) onAtWork->push_back(t->Enabled());
    };
    const std::string want = std::string(PanelTimerName(PanelTimer::PageTimeout)) + " 1";
    const auto ticked = [&] { return std::find(ran.begin(), ran.end(), want) != ran.end(); };
    // The page's own late events (a download beginning or ending) stop or
    // restart this element as they should; armed again until it ticks.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            if (!ticked() && !t->Enabled()) {
                t->SetInterval(10);
                t->SetEnabled(true);
            }
            return ticked();
        },
        15000))
        << "element on: " << t->Enabled() << ", interval " << t->Interval() << ", ticks seen: " << ran.size();
    ASSERT_FALSE(onAtWork->empty());
    EXPECT_FALSE(onAtWork->front());
}

TEST_F(FormPanels, IntervalPromptsStoreWhatTheyAccept) {
    Start(2);
    Settings.MultiModeTimer = 30;
    prompter.inputs = {"0:30", "0:04", "1:75", "600:00", "\x18"};
    for (int i = 0; i < 5; ++i) form->emuRotationTimerValue_Click();
    EXPECT_EQ(30, Settings.MultiModeTimer);
    EXPECT_EQ("30", GetRegStr(kDefaultsKey, "MultiModeTimer", HKEY_CURRENT_USER, true, ""));
    ASSERT_GE(prompter.boxes.size(), 8u);
    EXPECT_EQ("input Set Timer for Multi-Site Mode [00:30]", prompter.boxes[0]);
    EXPECT_EQ("Error!|16|Please enter a value of more than 5 Seconds! The previous value will be kept!",
              prompter.boxes[2]);
    EXPECT_EQ("Error!|64|An Invalid Value was entered, the Previous Value will be Kept!", prompter.boxes[4]);
    EXPECT_EQ("Error!|64|The Value Entered is Too Large, the Previous Value will be Kept!", prompter.boxes[6]);
    EXPECT_EQ(8u, prompter.boxes.size());  // Cancel shows nothing

    prompter.boxes.clear();
    Settings.SingleModeTimer = 300;
    prompter.inputs = {"0:20", "0:09"};
    form->emuAutoLoadingTimerValue_Click();
    form->emuAutoLoadingTimerValue_Click();
    EXPECT_EQ(20, Settings.SingleModeTimer);
    EXPECT_EQ("20", GetRegStr(kDefaultsKey, "SingleModeTimer", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ(20, Panel(1).SecondTimer);
    ASSERT_EQ(4u, prompter.boxes.size());
    EXPECT_EQ("input Set Timer for Single Site [05:00]", prompter.boxes[0]);
    EXPECT_EQ(0u, prompter.boxes[1].rfind("Warning|64|A value of less than 30 Seconds", 0));
    EXPECT_EQ("Error!|16|Please enter a value of more than 10 Seconds! The previous value will be kept!",
              prompter.boxes[3]);
}

TEST_F(FormPanels, AJpegPageImageWhosePromptIsCancelledWritesNothing) {
    Start(2);
    const std::filesystem::path dir = std::filesystem::path(std::getenv("TABRELLE_TEST_TMP")) / "pageimage";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SetRegStr(kDefaultsKey, "LastWebImageType", "9", HKEY_CURRENT_USER, true);
    SetRegStr(kDefaultsKey, "WebImageSaveQualityValue", "400", HKEY_CURRENT_USER, true);
    winui::SaveFileRequest asked;
    prompter.save = [&](winui::SaveFileRequest& r) {
        asked = r;
        r.fileName = (dir / "page.jpg").string();
        r.filterIndex = 5;
        return true;
    };
    // The quality prompt opens with 100 (the stored 400 is out of range) and is cancelled.
    int startValue = -1;
    // A timer looks for the modal prompt (a queue of idle calls would starve
    // the engine's answers while the command reads the page).
    winui::FormTimer poll;
    poll.SetInterval(50);
    poll.OnTimer = [&] {
        frmJPGComp* d = frmJPGComp::Open();
        if (d && d->IsModal()) {
            poll.SetEnabled(false);
            startValue = d->QualityValue();
            d->cbCancel_Click();
        }
    };
    poll.SetEnabled(true);
    form->LeftPaneMenuPanelId = Panel(1).Id();
    form->mnuLPRC_SaveImage_Click();
    poll.SetEnabled(false);
    EXPECT_EQ(100, startValue);
    EXPECT_EQ("File Save Location for Image of Web Page", asked.title);
    EXPECT_EQ("127_0_0_1", asked.fileName);
    EXPECT_EQ(5, asked.filterIndex);  // the stored 9 is out of range
    EXPECT_EQ("jpg", asked.defaultExtension);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ("9", GetRegStr(kDefaultsKey, "LastWebImageType", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ("400", GetRegStr(kDefaultsKey, "WebImageSaveQualityValue", HKEY_CURRENT_USER, true, ""));
    // Cancelling the file chooser ends the command without a word.
    prompter.save = nullptr;
    prompter.boxes.clear();
    form->mnuLPRC_SaveImage_Click();
    EXPECT_TRUE(prompter.boxes.empty());
    ExpectNoReportHere();
}

TEST_F(FormPanels, ABmpPageImageLandsInTheFolderChosenAndIsRemembered) {
    Start(2);
    const std::filesystem::path dir = std::filesystem::path(std::getenv("TABRELLE_TEST_TMP")) / "pageimage-bmp";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SetRegStr(kDefaultsKey, "LastWebImageSave", "", HKEY_CURRENT_USER, true);
    winui::SaveFileRequest asked;
    prompter.save = [&](winui::SaveFileRequest& r) {
        asked = r;
        r.fileName = (dir / "page.bmp").string();
        r.filterIndex = 1;
        return true;
    };
    // Menu opened for panel 1, which is not the active one.
    SelectPanel(0);
    form->LeftPaneMenuPanelId = Panel(1).Id();
    form->mnuLPRC_SaveImage_Click();
    EXPECT_EQ(g_get_tmp_dir(), asked.folder);  // nothing stored yet: the temporary folder
    const auto file = dir / "page.bmp";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ('B', magic[0]);
    EXPECT_EQ('M', magic[1]);
    EXPECT_EQ(dir.string(), GetRegStr(kDefaultsKey, "LastWebImageSave", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ("1", GetRegStr(kDefaultsKey, "LastWebImageType", HKEY_CURRENT_USER, true, ""));
    ExpectNoReportHere();
}

// Rotation starts and stops on panel 0: the list shows its row, outlined,
// wherever the list had been scrolled to.
TEST_F(FormPanels, RotationStartAndStopShowPanelZerosRow) {
    Start(10);
    auto& m = form->MSFlexGrid1->Model();
    const int rotate = form->Toolbar1->Model().IndexOf("StartRotating");
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start ? "start" : "stop");
        SelectPanel(9);
        form->ShowActivePanelRow();
        ASSERT_GT(m.TopRow(), 0) << "the list must be scrolled for this test";
        form->Toolbar1->Click(rotate);
        ASSERT_EQ(start, form->TimerRotatePanels.Enabled());
        EXPECT_EQ(0, Panels.ActivePanel);
        EXPECT_EQ(0, m.TopRow());
        EXPECT_EQ(0, m.RowAt(1));
    }
    ExpectNoReportHere();
}

}  // namespace
}  // namespace tabrelle
