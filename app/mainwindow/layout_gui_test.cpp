// The main window's layout, splitter and status bar on a virtual display:
// the real form with real panels on pages served on 127.0.0.1, the mouse
// driven through the display, a registry of its own.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <memory>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/testing/recordinghost.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

// The registration runs as a static initializer, so the environment exists before the first test
// starts. Googletest takes ownership of the new object and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// The real form with its resize handler counted and its three grid operations replaced by text
// records, so a test can compare which ran, in what order and with what argument.
class CountingForm : public frmVelmora {
public:
    int passes = 0;
    std::vector<std::string> grid;
    void Form_Resize() override {
        // Counts the pass and then forwards, so the real layout still runs and its rectangles can
        // be measured.
        ++passes;
        frmVelmora::Form_Resize();
    }
    void AdjustGridWidth(int f) override { grid.push_back("AdjustGridWidth " + std::to_string(f)); }
    void RefreshGridRows() override { grid.push_back("RefreshGridRows"); }
    void RedrawAllThumbs() override { grid.push_back("RedrawAllThumbs"); }
    // The list's deferred tick is the list's own test's: here it only ends the request.
    void TimerAdjustGridWidth_Timer() override {
        TimerAdjustGridWidth.SetEnabled(false);
        GridAdjustPending = false;
    }
};

class Pages : public webkit::PageServer {
public:
    Pages() {
        Add("a.html", "<html><head><title>A</title></head><body>a</body></html>");
        Add("b.html", "<html><head><title>B</title></head><body>b</body></html>");
    }
};

// Answers at once with vbOK, so a message box cannot block the run. It keeps no text; the tests
// look for errors in LastErrorMessage.
class RecordingPrompter : public winui::IPrompter {
public:
    int MsgBox(const std::string&, unsigned, const std::string&) override { return winui::vbOK; }
};

// Positions are relative to the parent, so two results compare only between windows of one parent.
// GetRight and GetBottom name the last pixel inside: a rectangle at x 0 and 100 wide has right
// edge 99, and its neighbour starts at 99 + 1.
wxRect Rect(wxWindow* w) { return w->GetRect(); }

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        // These globals outlive a test. They are reset before the form is built, so neither it nor
        // the error checks see what an earlier test left.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        MainState = MainWindowState{};
        winui::SetPrompter(&prompter);
        GetSetupValues();
        form = new CountingForm;
        form->SetClientSize(900, 560);
        form->Show();
        Settle();
        bool relayout = true;
        form->ShowLeftBox(relayout);
        Settle();
    }
    void TearDown() override {
        // The host exists only after StartTwoPanels. Panels and sinks go while it is still
        // registered; then the registration is cleared before the object dies, so the global
        // pointer never dangles.
        if (host) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
            SetPanelHost(nullptr);
            host.reset();
        }
        // The prompter is a member of the fixture, so the global pointer to it must go before the
        // fixture does.
        winui::SetPrompter(nullptr);
        shell::CloseHelp();
        form->Destroy();
        // Destroy only queues a top-level window for deletion, and the event loop does the rest.
        // Pumping until it leaves the queue keeps the old form out of the next test; the captured
        // pointer is compared, not dereferenced.
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // The condition is never true, so this pumps events for the full time. It serves where there
    // is no state to wait for, or where nothing is expected to happen.
    void Settle(int ms = 300) { testsupport::PumpUntil([] { return false; }, ms); }
    // Builds panel 0 on a.html and panel 1 on b.html. ASSERT in a helper leaves just the helper,
    // so a failure here is recorded but the calling test runs on.
    void StartTwoPanels() {
        Panels = PanelRegistry{};
        host = std::make_unique<testing::WxPanelHost>(form);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        // The first browser is loaded before the host is registered and the registry initialised;
        // the navigation below needs panel 0 in place.
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        InitPanelRegistry();
        // The form finds browser windows through this hook, so it must be set before a test asks
        // for BrowserWindow or a resize.
        form->BrowserControlWindow = [this](std::int16_t c) { return host->Window(c); };
        NavigatePanel(0, Variant(server.Url("/a.html")), false, false, Variant(""));
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/b.html")), Variant(""), false));
        // An upper bound of 1 means two panels, 0 and 1. The wait covers the second page's
        // document, not the first one's.
        ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1 && Panel(1).BrowserWrapper->DocFinished; },
                                           20000));
    }
    std::string StoredWidth() {
        return GetRegStr(kDefaultsKey, "DefaultLeftPanelWidth", HKEY_CURRENT_USER, true, "none");
    }

    RecordingPrompter prompter;
    // A plain pointer, because wxWidgets deletes the window after Destroy; an owning pointer would
    // delete it a second time.
    CountingForm* form = nullptr;
    std::unique_ptr<testing::WxPanelHost> host;
    Pages server;
};

TEST_F(Layout, ResizesLeaveThePaneBetweenTheBarsInOnePassAndBothViewsShareIt) {
    StartTwoPanels();
    // Showing the form and its left box has already caused passes, so the test measures the
    // difference.
    const int before = form->passes;
    // Twenty sizes from 820 x 520 to 915 x 577, with no event pumping in between. The layout
    // requests must merge into the single pass counted below.
    for (int i = 0; i < 20; ++i) form->SetClientSize(820 + 5 * i, 520 + 3 * i);
    Settle(600);
    EXPECT_EQ(before + 1, form->passes);

    const wxSize client = form->GetClientSize();
    const wxRect pane = Rect(form->pbRightBox), status = Rect(form->StatusBar1);
    EXPECT_EQ(status.y, pane.GetBottom() + 1);
    EXPECT_EQ(client.y, status.GetBottom() + 1);
    EXPECT_EQ(client.x, pane.GetRight() + 1);
    EXPECT_EQ(Rect(form->pbVSBar).GetRight() + 1, pane.x);
    EXPECT_EQ(Rect(form->pbLeftBox).GetRight() + 1, Rect(form->pbVSBar).x);
    // Both browser controls take the pane's browser rectangle.
    wxWindow* a = form->BrowserWindow(0);
    wxWindow* b = form->BrowserWindow(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetRect(), b->GetRect());
    EXPECT_EQ(pane.x, a->GetRect().x);
    // The browser is 4 pixels narrower than the pane, so a 600 pixel pane gives 596. Its top lies
    // 2 pixels above the cool bar's lower edge.
    EXPECT_EQ(pane.width - 4, a->GetRect().width);
    EXPECT_EQ(pane.y + form->CoolBarRightBox->GetSize().y - 2, a->GetRect().y);

    // -1 is the active panel, written back; a panel still without a map
    // entry is skipped and the others move.
    SelectPanel(1);
    std::int16_t p = -1;
    form->ResizeWebBrowser(p);
    EXPECT_EQ(1, p);
    // An index beyond the last panel is treated like -1: 9 comes back as 1, the active panel.
    p = 9;
    form->ResizeWebBrowser(p);
    EXPECT_EQ(1, p);
    // Displaces the first browser, so that matching the second one again proves the resize moved
    // it.
    a->SetSize(1, 1, 10, 10);
    const std::int16_t mapped = Panels.MapArray[1];
    // Keeps entry 0 and drops panel 1's. The saved value goes back right after the call, since
    // later code and the teardown use the map.
    Panels.MapArray.resize(1);
    form->ResizeAllWebBrowsers();
    Panels.MapArray.push_back(mapped);
    EXPECT_EQ(b->GetRect(), a->GetRect());
    EXPECT_EQ("", LastErrorMessage);
}

TEST_F(Layout, DraggingPastTheLimitPutsTheBarTwoPixelsLeftOfItAndSavesTheWidth) {
    wxUIActionSimulator sim;
    // The simulator works in screen coordinates, while the window rectangles are relative to the
    // form, hence the added origin.
    const wxPoint origin = form->ClientToScreen(wxPoint(0, 0));
    const wxRect bar = Rect(form->pbVSBar);
    sim.MouseMove(origin + wxPoint(bar.x + bar.width / 2, bar.y + bar.height / 2));
    Settle(100);
    sim.MouseDown();
    Settle(100);
    ASSERT_TRUE(form->PanelSplitter && form->PanelSplitter->Dragging());
    // Right limit: the client's right edge less three quarters of the form width.
    const int limit = form->GetClientSize().x - form->PanelSplitter->Border(3);
    // Aims 150 pixels beyond the limit, so the final position comes from the clamp and not from
    // the mouse.
    sim.MouseMove(origin + wxPoint(limit + 150, bar.y + 40));
    Settle(100);
    sim.MouseUp();
    Settle(300);
    EXPECT_FALSE(form->PanelSplitter->Dragging());
    EXPECT_EQ(limit - 2, form->pbVSBar->GetPosition().x);
    EXPECT_EQ(limit - 2, form->pbLeftBox->GetSize().x);
    // The registry holds 15 times the pixel width. With a limit of 600 the bar stands at 598 and
    // "8970" is stored.
    EXPECT_EQ(std::to_string((limit - 2) * 15), StoredWidth());
    EXPECT_EQ((std::vector<std::string>{"AdjustGridWidth 0", "RefreshGridRows", "RedrawAllThumbs"}), form->grid);
}

TEST_F(Layout, LosingTheCaptureMidDragMovesAndSavesNothing) {
    // Seeds a known value, so any save during the aborted drag would show as a change.
    SetRegStr(kDefaultsKey, "DefaultLeftPanelWidth", "0", HKEY_CURRENT_USER, true);
    const int x = form->pbVSBar->GetPosition().x;
    form->pbVSBar_MouseDown(1, 0, 0, 0);
    ASSERT_TRUE(form->PanelSplitter->Dragging());
    wxMouseCaptureLostEvent lost(form->GetId());
    lost.SetEventObject(form);
    // Releasing the capture does not send the capture-lost event, so the event is delivered by
    // hand on the next line.
    form->ReleaseMouse();
    form->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(form->PanelSplitter->Dragging());
    // The button comes up after the drag has ended. It must not be taken as the drop that moves
    // the bar and stores a width.
    form->Form_MouseUp(1, 0, 0, 0);
    Settle(100);
    EXPECT_EQ(x, form->pbVSBar->GetPosition().x);
    EXPECT_EQ("0", StoredWidth());
    EXPECT_TRUE(form->grid.empty());
}

TEST_F(Layout, HidingTheColumnGivesThePaneTheWidthAndPressesTheButton) {
    form->HidePanelColumn();
    Settle();
    EXPECT_FALSE(form->pbLeftBox->IsShown());
    EXPECT_FALSE(form->pbVSBar->IsShown());
    EXPECT_FALSE(form->PanelSplitter == nullptr);  // the resize made a fresh one
    EXPECT_EQ(0, form->pbRightBox->GetPosition().x);
    // The button is pressed while the column is hidden, and its caption names what the next click
    // does.
    EXPECT_EQ(1, form->Toolbar4->Value("Panels"));
    EXPECT_EQ("Show Panels", form->Toolbar4->Model().Button("Panels").Caption);
    form->ShowPanelColumn(true);
    Settle();
    EXPECT_TRUE(form->pbLeftBox->IsShown());
    EXPECT_EQ(0, form->Toolbar4->Value("Panels"));
    EXPECT_EQ(Rect(form->pbVSBar).GetRight() + 1, form->pbRightBox->GetPosition().x);
}

TEST_F(Layout, ProgressPictureOnTheImageObject) {
    StartTwoPanels();
    SelectPanel(1);
    // Panel 2 hidden: nothing is drawn and the busy flag clears.
    form->StatusBar1->Panel(2).Visible = false;
    // An empty bitmap is not Ok, so the check below would notice any picture drawn.
    form->StatusBar1->Panel(2).Picture = wxBitmap();
    form->PanelBar4(*form->StatusBar1, 2);
    EXPECT_FALSE(form->PanelBarBusy);
    EXPECT_FALSE(form->StatusBar1->Panel(2).Picture.IsOk());

    bool show = true;
    form->StatusBar1->Panel(1).Width = form->FitStatusPanels(show);
    form->StatusBar1->RefreshPanels();
    // The page's document sink is up and reports the whole page.
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return Panel(1).ArrayCount() == 1 && Panel(1).oIESinkPercentDone(0) == 100; }, 8000));
    form->PanelBar4(*form->StatusBar1, 2);
    EXPECT_FALSE(form->PanelBarBusy);
    const wxBitmap& pic = form->StatusBar1->Panel(2).Picture;
    ASSERT_TRUE(pic.IsOk());
    const wxRect r = form->StatusBar1->PanelRect(2);
    EXPECT_EQ(r.width, pic.GetWidth());
    // A finished document: a green bar from column 0 to w - 1 in the top row.
    wxImage img = pic.ConvertToImage();
    EXPECT_EQ(0, img.GetRed(0, 0));
    EXPECT_EQ(255, img.GetGreen(0, 0));
    // Stays -1 if no pure green pixel is found, which fails the check below.
    int lastGreen = -1;
    for (int x = 0; x < img.GetWidth(); ++x)
        if (img.GetGreen(x, 0) == 255 && img.GetRed(x, 0) == 0) lastGreen = x;
    // In a panel 100 pixels wide the columns run from 0 to 99; the last green one is 98, and
    // column 99 stays uncoloured.
    EXPECT_EQ(r.width - 2, lastGreen);
    EXPECT_EQ("", LastErrorMessage);
}

// The picture reads every document of the panel, and each read lets events
// run: a close among them empties the panel's list. The sink being read
// lives until its read returns; then nothing is drawn.
TEST_F(Layout, ACloseDuringTheProgressPicturesReadsDrawsNothing) {
    StartTwoPanels();
    SelectPanel(1);
    // The page's own sink must hold index 0 first, so that the fake frame added below lands at
    // index 1.
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panel(1).ArrayCount() == 1; }, 8000));
    auto frame = com::MakeObject<testing::FakeBrowser>();
    frame->location = server.Url("/b.html");
    frame->document = com::MakeObject<testing::FakeBrowser>();
    ASSERT_TRUE(Panel(1).Add_oIESink(ComPtr<IDispatch>(frame.get()), 0, Variant(""), 1));
    ASSERT_EQ(Panel(1).UboundSink_Array(), 1);
    // A weak pointer watches the sink without keeping it alive, so it shows when the last owner
    // lets go.
    std::weak_ptr<cClassOIESink> read = Panel(1).oIESinkArray[1];
    bool closed = false, aliveThen = false;
    // Runs inside the picture's read of the fake frame. The first call empties the sink list; the
    // guard makes later reads return at once.
    frame->onRead = [&] {
        if (closed) return;
        closed = true;
        Flags.AppClosing = true;
        Panel(1).Kill_oIE_Array();
        // With the list emptied, the sink can still be alive only through a reference held by the
        // read in progress.
        aliveThen = !read.expired();
    };
    bool show = true;
    form->StatusBar1->Panel(1).Width = form->FitStatusPanels(show);
    form->StatusBar1->RefreshPanels();
    form->StatusBar1->Panel(2).Picture = wxBitmap();
    form->PanelBar4(*form->StatusBar1, 2);
    // Restored before the teardown, which closes the panels and would otherwise run with the flag
    // set.
    Flags.AppClosing = false;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(aliveThen);
    // Once the read has returned, no owner is left, so the sink must be gone.
    EXPECT_TRUE(read.expired());
    EXPECT_FALSE(form->PanelBarBusy);
    EXPECT_FALSE(form->StatusBar1->Panel(2).Picture.IsOk());
}

TEST_F(Layout, BlinkersAndTheDownloadClip) {
    // Sixteen ticks: eight red, ending on the plain picture; a second error
    // meanwhile (enabling the running timer) does not restart the count.
    form->TimerInfoIconBlinker.SetEnabled(true);
    int red = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 5) form->TimerInfoIconBlinker.SetEnabled(true);
        // The handler is called directly and no events are pumped, so the real timer adds no ticks
        // to the sixteen.
        form->TimerInfoIconBlinker_Timer();
        red += form->Toolbar2->Model().Button("ERROR").Image == "InfoRed";
    }
    EXPECT_EQ(8, red);
    EXPECT_EQ("Info", form->Toolbar2->Model().Button("ERROR").Image);
    EXPECT_FALSE(form->TimerInfoIconBlinker.Enabled());

    // The interval alternates with the colour: from 1000 a tick turns the label red for 400, and
    // the next one turns it black for 1000.
    form->TimerIndicator.SetInterval(1000);
    form->TimerIndicator_Timer();
    EXPECT_EQ(400, form->TimerIndicator.Interval());
    EXPECT_EQ(wxColour(255, 0, 0), form->lbRtBox1->GetForegroundColour());
    form->TimerIndicator_Timer();
    EXPECT_EQ(1000, form->TimerIndicator.Interval());
    EXPECT_EQ(wxColour(0, 0, 0), form->lbRtBox1->GetForegroundColour());
    // Stopped here so that it cannot fire while the teardown pumps events.
    form->TimerIndicator.SetEnabled(false);

    // The clip from the program folder; two rewinds in a row rewind once.
    shell::SetProgramFolderForTests(std::getenv("TABRELLE_BIN_DIR"));
    // The flag is true after a stop and false after a start, so it marks a clip waiting to be
    // rewound. The first start opens the clip and clears the flag; the second finds it clear and
    // leaves the closed clip alone.
    form->StopDownloadAnimation();
    EXPECT_TRUE(form->AnimationPlaying);
    form->StartDownloadAnimation();
    EXPECT_TRUE(form->aviDownload->IsOpen());
    EXPECT_FALSE(form->AnimationPlaying);
    form->aviDownload->Close();
    form->StartDownloadAnimation();
    EXPECT_FALSE(form->aviDownload->IsOpen());
    EXPECT_EQ(wxSize(16, 20), form->aviDownload->GetSize());
    // A missing clip leaves the box empty and reports nothing.
    shell::SetProgramFolderForTests(std::getenv("TABRELLE_TEST_TMP"));
    // Sets the flag again; without it the start below would skip the load and the missing clip
    // would go untested.
    form->StopDownloadAnimation();
    form->StartDownloadAnimation();
    EXPECT_FALSE(form->aviDownload->IsOpen());
    EXPECT_EQ("", LastErrorMessage);
    shell::SetProgramFolderForTests("");
}

TEST_F(Layout, DoubleClickingTheStatusBarOpensItsHelpTopic) {
    // Counts the visible top-level windows, the main form among them, so a help window shows as a
    // rise over the earlier count.
    auto shown = [] {
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows) n += w->IsShown();
        return n;
    };
    shell::SetProgramFolderForTests(std::getenv("TABRELLE_TEST_TMP"));  // no book there
    const int before = shown();
    form->StatusBar1_PanelDblClick(3);
    // The absence of a window cannot be waited for, so a fixed time is given for one to appear.
    Settle(200);
    EXPECT_EQ(before, shown());
    EXPECT_EQ("", LastErrorMessage);

    shell::SetProgramFolderForTests(std::getenv("TABRELLE_BIN_DIR"));
    // The target names the book, the topic after "::/" and the window after ">". Resolving it
    // first separates a book that cannot be found from a window that fails to open.
    const shell::HelpTarget t = shell::ResolveHelpTopic(shell::ProgramFolder() + "/Tabrelle.chm::/statusbar.htm>main");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ("statusbar.htm", t.topic);
    form->StatusBar1_PanelDblClick(3);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return shown() > before; }, 5000));
    EXPECT_EQ("", LastErrorMessage);
    shell::SetProgramFolderForTests("");
}

}  // namespace
}  // namespace tabrelle
