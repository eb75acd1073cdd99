// The real main window on a virtual display, with a registry of its own:
// the cool bar's bands and children, the toolbars as the form defines them,
// the View menu's toolbar items, and the toolbar commands on real panels
// with pages served on 127.0.0.1.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/formtest_state.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/panel_registry.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

namespace id = browserhost::id;

// Windows-like sizes, whatever the display says.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// The later members of the form, recorded.
class RecordingForm : public frmVelmora {
public:
    // Holds the overridden calls in order, with the argument spelled out, as in "ShowPanelColumn
    // True". Tests compare the whole vector, so an unexpected extra call fails them too; a test
    // that first does other work on the form clears it.
    std::vector<std::string> calls;
    void HidePanelColumn() override { calls.push_back("HidePanelColumn"); }
    void ShowPanelColumn(bool c) override { calls.push_back(std::string("ShowPanelColumn ") + (c ? "True" : "False")); }
    void StartDownloadAnimation() override { calls.push_back("StartDownloadAnimation"); }
    void ResetStatusBar(bool r) override { calls.push_back(std::string("ResetStatusBar ") + (r ? "True" : "False")); }
};

// Real browser controls on the form; the toolbar part of the panels'
// interface is the form's own.
class FormHost : public testing::WxPanelHost {
public:
    explicit FormHost(frmVelmora* form) : WxPanelHost(form), form_(form) {}
    // The form gets the key first, and its return value says whether it is one of its toolbar
    // buttons. On false the key goes on to the base host, so menu items and other keys still work.
    void SetItemEnabled(const std::string& key, bool e) override {
        if (!form_->SetToolbarItemEnabled(key, e)) WxPanelHost::SetItemEnabled(key, e);
    }
    bool ItemChecked(const std::string& key) override {
        // rfind with position 0 is a prefix test: "Toolbar1:StartRotating" is answered by the
        // form, while a key that starts otherwise goes to the base host. A new toolbar key has to
        // keep the "Toolbar" prefix to reach the form.
        return key.rfind("Toolbar", 0) == 0 ? form_->ToolbarItemChecked(key) : WxPanelHost::ItemChecked(key);
    }
    bool RotationTimerEnabled() override { return form_->RotationTimerEnabled(); }
    void SetRotationTimerEnabled(bool e) override { form_->SetRotationTimerEnabled(e); }

private:
    // Not owned. The fixture resets the host before it destroys the form, so this pointer stays
    // valid for the host's whole life.
    frmVelmora* form_;
};

class Pages : public webkit::PageServer {
public:
    Pages() {
        // Gives p1.html to p5.html, titled "Page 1" to "Page 5". The numbers let a test tell from
        // the URL alone which page a panel ended on.
        for (int i = 1; i <= 5; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) + "</body></html>");
        Add("home.html", "<html><head><title>Home</title></head><body>home</body></html>");
    }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The program state is global and outlives a test, so it is put back to defaults before
        // GetSetupValues loads the stored settings over it. The prompter is set before that call,
        // so a message box raised while loading is recorded as well.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        MainState = MainWindowState{};
        winui::SetPrompter(&prompter);
        GetSetupValues();
        form = new RecordingForm;
        form->SetClientSize(900, 500);
        // The menu ticks have to be in place before SetupCoolbar, because the set-up shows or
        // hides the two optional bands by whether their menu items are checked.
        form->CheckToolbarMenuItemsFromSettings();
        form->Show();
        form->SetupCoolbar();
    }
    void TearDown() override {
        // The host exists just in tests that called StartPanels. The panels are closed while form
        // and host are still alive, and the global host pointer is cleared before the object
        // behind it is freed. The form goes last, since the browser controls sit on it.
        if (host) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
            SetPanelHost(nullptr);
            host.reset();
        }
        winui::SetPrompter(nullptr);
        Destroy(form);
    }
    static void Destroy(wxFrame* f) {
        // wxWidgets deletes a destroyed frame later, from its event loop. Pumping until the frame
        // is off the pending list keeps its late events out of the next test. After that the
        // pointer is compared at most, not followed.
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // The condition is never true, so this runs events for the full time limit; it is a plain wait
    // that keeps the window alive.
    void Settle() { testsupport::PumpUntil([] { return false; }, 200); }

    // Real panels on the form, panel 0 on about:blank.
    void StartPanels() {
        // Starts from an empty registry, then gives the host one grid row and one menu entry for
        // panel 0. The browser is loaded before the host is published and before InitPanelRegistry
        // runs, so the registry finds a control for panel 0.
        Panels = PanelRegistry{};
        host = std::make_unique<FormHost>(form);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        InitPanelRegistry();
    }
    std::string Location(std::int16_t panel) {
        std::vector<Variant> none;
        Variant r;
        // Asks the control itself by dispatch id and not the panel's own record, so a test can
        // compare the two.
        com::InvokeId(PanelBrowser(panel).get(), id::LocationURL, DISPATCH_PROPERTYGET, none, &r);
        return r.asString();
    }
    bool Busy(std::int16_t panel) {
        std::vector<Variant> none;
        Variant r;
        // Read from the control at the moment of the call; the waits below poll it while events
        // run.
        com::InvokeId(PanelBrowser(panel).get(), id::Busy, DISPATCH_PROPERTYGET, none, &r);
        return r.asBool();
    }
    // The page is in the panel and finished.
    bool Shows(std::int16_t panel, const std::string& url) {
        return testsupport::PumpUntil([&] {
            // The bound is tested first, so the later terms don't index a panel that isn't there
            // yet. After that the panel's record, the control's address, its busy state and the
            // wrapper's finished mark all have to agree, as they can change at different moments
            // of a load.
            return PanelUBound() >= panel && Panel(panel).NavComURL == url && Location(panel) == url && !Busy(panel) &&
                   Panel(panel).BrowserWrapper->DocFinished;
        }, 20000);
    }
    void Open(std::int16_t panel, const std::string& url) {
        // Returns once the page is finished and late events have been run, so the next step starts
        // from a quiet panel. A failed ASSERT in here leaves this helper but not the calling test.
        NavigatePanel(panel, Variant(url), false, false, Variant(""));
        ASSERT_TRUE(Shows(panel, url)) << Location(panel);
        Settle();
    }

    RecordingPrompter prompter;
    // Made with new and released through Destroy, since wxWidgets deletes its own top-level
    // windows; no smart pointer may hold it.
    RecordingForm* form = nullptr;
    // Null until StartPanels, and TearDown uses that to see whether there are panels to close.
    std::unique_ptr<FormHost> host;
};

TEST_F(MainWindow, BandChildrenSitAtTheModelsRectanglesAndToolbarsReadBack) {
    Settle();
    // Laid out again after the waiting events have run, so the rectangles compared below belong to
    // the window's settled size.
    form->SetupCoolbar();
    auto& bands = form->CoolBar1->Model();
    // Defaults: both optional bands shown, the hot-key bar in a row of its own.
    EXPECT_TRUE(form->vmuViewAutoControlsToolBar->IsChecked());
    EXPECT_TRUE(form->vmuViewHotKeyListToolBar->IsChecked());
    for (const char* key : {"ToolBar1", "ToolBar2", "URL", "HotKeyList"}) {
        wxWindow* child = form->CoolBar1->BandChild(key);
        ASSERT_NE(nullptr, child) << key;
        // Left edge and width must match the band's rectangle exactly. Vertically the child need
        // only lie inside it, because a control may be lower than its row.
        const wxRect want = form->CoolBar1->ChildRect(key);
        EXPECT_TRUE(child->IsShown()) << key;
        EXPECT_EQ(want.x, child->GetPosition().x) << key;
        EXPECT_EQ(want.width, child->GetSize().x) << key;
        EXPECT_GE(child->GetPosition().y, want.y) << key;
        EXPECT_LE(child->GetRect().GetBottom(), want.GetBottom()) << key;
    }
    EXPECT_FALSE(form->Frame1->IsShown());
    // A hidden band has no rectangle at all: RectOf gives null. Code that uses the result has to
    // know the band is shown, as the lines below do for the hot-key and URL bands.
    EXPECT_EQ(nullptr, bands.RectOf("SlideShow"));
    EXPECT_EQ(0, bands.RectOf("HotKeyList")->left);
    EXPECT_GT(bands.RectOf("HotKeyList")->row, bands.RectOf("URL")->row);
    EXPECT_GE(form->CoolBar1->GetSize().y, form->CoolBar1->BarHeight());
    EXPECT_EQ(form->GetClientSize().x, form->CoolBar1->GetSize().x);
    EXPECT_EQ(form->CoolBar1->GetPosition(), wxPoint(0, 0));

    // Toolbar4 sits right of Toolbar2 in the frame, at the formula's place.
    EXPECT_EQ(form->Toolbar2->GetRect().GetRight() + 1, form->Toolbar4->GetPosition().x);
    EXPECT_EQ("Hide Panels", form->Toolbar4->Model().Button("Panels").Caption);
    // The count includes the placeholder at the end, so there are 11 buttons that carry a command.
    EXPECT_EQ(form->Toolbar2->Model().Count(), 12);
    EXPECT_EQ("Stop Web Page Loading", form->Toolbar2->Model().Button("STOP").ToolTipText);
    EXPECT_TRUE(form->ilMainToolbar.Get("InfoRed") && form->ilMainToolbar.Get("InfoRed")->IsOk());
    EXPECT_EQ(16, form->ilAutoTB.Get("Clock")->GetWidth());
    // Just the first 13 characters are compared, which is the length of "Web Address, "; the rest
    // of the tip is left open.
    EXPECT_EQ(form->tbURL->GetToolTipText().substr(0, 13), "Web Address, ");
}

TEST_F(MainWindow, UncheckingAutoBrowseHidesItsBandWritesTheSettingAndTheNextStartKeepsIt) {
    const double heightBefore = form->CoolBar1->Model().Height();
    wxCommandEvent click(wxEVT_MENU, form->vmuViewAutoControlsToolBar->GetId());
    // The tick is changed first and the event sent afterwards, in the order of a real menu pick.
    // The handler therefore finds the item already unchecked and must end with it still unchecked,
    // not turn it back.
    form->vmuViewAutoControlsToolBar->Check(false);  // the toolkit's own flip
    form->ProcessWindowEvent(click);
    EXPECT_FALSE(form->vmuViewAutoControlsToolBar->IsChecked());
    EXPECT_FALSE(form->CoolBar1->Model().Band("ToolBar1").Visible);
    EXPECT_FALSE(form->Toolbar1->IsShown());
    EXPECT_EQ("False", GetRegStr(kSetupKey, "ViewAutoControlsToolbar", HKEY_CURRENT_USER, true, ""));
    // At most as high, not lower: the band may share its row with others, and then hiding it
    // leaves the row in place.
    EXPECT_LE(form->CoolBar1->Model().Height(), heightBefore);

    // The hot-key item the same way, and back on.
    form->vmuViewHotKeyListToolBar_Click();
    // Here the handler was called directly, with no flip before it, and the band still went from
    // shown to hidden. The second call below brings it back, so a direct call acts as a toggle.
    EXPECT_FALSE(form->CoolBar1->Model().Band("HotKeyList").Visible);
    EXPECT_EQ("False", GetRegStr(kSetupKey, "ViewHotKeyListToolBar", HKEY_CURRENT_USER, true, ""));
    form->vmuViewHotKeyListToolBar_Click();
    EXPECT_TRUE(form->CoolBar1->Model().Band("HotKeyList").Visible);

    // Wiping the settings and loading them again means the second form sees what was stored in the
    // registry and nothing left in memory.
    Settings = SettingsValues{};
    GetSetupValues();
    auto* next = new RecordingForm;
    next->CheckToolbarMenuItemsFromSettings();
    next->Show();
    next->SetupCoolbar();
    EXPECT_FALSE(next->vmuViewAutoControlsToolBar->IsChecked());
    EXPECT_FALSE(next->CoolBar1->Model().Band("ToolBar1").Visible);
    EXPECT_TRUE(next->CoolBar1->Model().Band("HotKeyList").Visible);
    Destroy(next);
    // A second form has come and gone, so the first is made the main window again before its
    // handler runs.
    SetMainWindow(form);
    // Toggles the band back on and checks that the stored text returns to "True".
    form->vmuViewAutoControlsToolBar_Click();
    EXPECT_EQ("True", GetRegStr(kSetupKey, "ViewAutoControlsToolbar", HKEY_CURRENT_USER, true, ""));
}

TEST_F(MainWindow, ErrorButtonShowsTheLastErrorAndClearDisablesItUntilTheNextError) {
    // No error has happened yet, so the box appears with nothing after its heading. The recorded
    // text holds title, flags and prompt, parted by bars.
    form->Toolbar2_ButtonClick("ERROR");
    ASSERT_EQ(1u, prompter.boxes.size());
    EXPECT_EQ("The Last Error Message Generated Was...|64|The Last Error Message Generated Was: \r\n\r\n",
              prompter.boxes[0]);
    // With these arguments the error is stored and the button enabled but no box is shown: the
    // count of two after the next pick includes just the box from that pick.
    popUpMsgBox("something broke", true, true);
    EXPECT_TRUE(form->Toolbar2->IsEnabled("ERROR"));
    // Menu entries are counted from 1 here: 1 shows the error, 2 copies, 3 is the separator and 4
    // clears. The model's ButtonMenus vector counts from 0, so "Clear" is entry 4 here and index 3
    // there.
    form->Toolbar2_ButtonMenuClick("ERROR", 1);
    ASSERT_EQ(2u, prompter.boxes.size());
    EXPECT_NE(std::string::npos, prompter.boxes[1].find("Was: \r\n\r\nERROR - something broke"));
    // "Copy": the support text with the last error on the clipboard, and its notice.
    form->Toolbar2_ButtonMenuClick("ERROR", 2);
    ASSERT_EQ(3u, prompter.boxes.size());
    EXPECT_NE(std::string::npos, prompter.boxes[2].find("Information Copied to Clipboard")) << prompter.boxes[2];
    std::string copied;
    // The clipboard has to be open while it is read and closed afterwards. If it can't be opened,
    // the string stays empty and the check below fails, showing what was found.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) copied = data.GetText().utf8_string();
        wxTheClipboard->Close();
    }
    EXPECT_NE(std::string::npos, copied.find("ERROR - something broke")) << copied;
    form->Toolbar2_ButtonMenuClick("ERROR", 3);  // the separator
    form->Toolbar2_ButtonMenuClick("ERROR", 4);
    // Neither the separator nor "Clear" shows a box, so the count stays at three.
    EXPECT_EQ(3u, prompter.boxes.size());
    EXPECT_FALSE(form->Toolbar2->IsEnabled("ERROR"));
    EXPECT_EQ("", LastErrorMessage);
    form->Toolbar2->Click(form->Toolbar2->Model().IndexOf("ERROR"));  // disabled: nothing
    // A click may reach its handler as a queued event, so the queue is run before the boxes are
    // counted. Without this a late box could be missed.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(3u, prompter.boxes.size());
    popUpMsgBox("again", true, true);
    EXPECT_TRUE(form->Toolbar2->IsEnabled("ERROR"));
}

TEST_F(MainWindow, SlideShowButtonFollowsTheStoredModeAndItsMenuRepairsIt) {
    // Each mode command sets the show's mode and starts its button relay.
    std::vector<std::string> modes;
    // Notes the mode a command chose, provided the command started the relay timer, then stops the
    // timer and puts the mode back to -1. Each command is so judged on its own and can't pass on
    // what the one before it left behind.
    auto taken = [&] {
        if (form->TimerSlideShowButton.Enabled()) modes.push_back(Settings.SlideShowMode == 0 ? "AutoMode" : "ManualMode");
        form->TimerSlideShowButton.SetEnabled(false);
        Settings.SlideShowMode = -1;
    };
    Settings.SlideShowMode = -1;
    // Neither 0 nor 1, so the plain button click that follows has no mode to start and the list
    // stays empty until the menu repairs the value.
    Settings.SlideShowModeDefault = 7;  // as a stored "7" loads
    form->Toolbar2_ButtonClick("SlideShow");
    taken();
    EXPECT_TRUE(modes.empty());
    // The second menu entry is the manual show. It starts that mode and also stores 1 as the
    // default, which the next plain click then uses.
    form->Toolbar2_ButtonMenuClick("SlideShow", 2);
    taken();
    EXPECT_EQ(1, Settings.SlideShowModeDefault);
    EXPECT_EQ("1", GetRegStr(kDefaultsKey, "SlideShowModeDefault", HKEY_CURRENT_USER, true, ""));
    form->Toolbar2_ButtonClick("SlideShow");
    taken();
    form->Toolbar2_ButtonMenuClick("SlideShow", 1);
    taken();
    EXPECT_EQ("0", GetRegStr(kDefaultsKey, "SlideShowModeDefault", HKEY_CURRENT_USER, true, ""));
    form->Toolbar2_ButtonClick("SlideShow");
    taken();
    // In order: menu entry 2 gives manual and the button repeats it, then menu entry 1 gives
    // automatic and the button repeats that. The first click, with 7 stored, adds nothing.
    EXPECT_EQ((std::vector<std::string>{"ManualMode", "ManualMode", "AutoMode", "AutoMode"}), modes);

    // (PRINT and MARKIMAGE reach their File items on a real page: the command walk.)
    // FAV opens the favourites window.
    Settings.ViewFavoritesInMenu = false;
    // The window must not be left from an earlier test, or its being there after the click would
    // prove nothing.
    ASSERT_EQ(nullptr, favorites::FavTView());
    form->Toolbar2_ButtonClick("FAV");
    ASSERT_NE(nullptr, favorites::FavTView());
    EXPECT_TRUE(favorites::FavTView()->IsShown());
    Destroy(favorites::FavTView());
    form->Toolbar2_ButtonClick("OpenAllNew");
}

TEST_F(MainWindow, PanelsButtonHidesAndShowsTheColumnButNotDuringASlideShow) {
    const int panels = form->Toolbar4->Model().IndexOf("Panels");
    // The button starts pressed, with the column shown. The first click releases it and hides the
    // column, the second presses it and shows the column again.
    form->Toolbar4->Click(panels);
    form->Toolbar4->Click(panels);
    EXPECT_EQ((std::vector<std::string>{"HidePanelColumn", "ShowPanelColumn True"}), form->calls);
    Flags.SlideShowRunning = true;
    form->Toolbar4->Click(panels);  // released by the click, pressed again
    EXPECT_EQ(1, form->Toolbar4->Value("Panels"));
    EXPECT_EQ("Show Panels", form->Toolbar4->Model().Button("Panels").Caption);
    // Still the two calls from before the slide show, so the third click moved no column.
    EXPECT_EQ(2u, form->calls.size());
}

TEST_F(MainWindow, NavigationButtonsOnRealPanels) {
    StartPanels();
    Pages server;
    Open(0, server.Url("/p1.html"));
    // Two pages are opened so that the panel has a step to go back to and, after BACK, one to go
    // forward to.
    Open(0, server.Url("/p2.html"));

    // BACK: three stops, then one step back.
    form->Toolbar2_ButtonClick("BACK");
    ASSERT_TRUE(Shows(0, server.Url("/p1.html"))) << Location(0);
    form->Toolbar2_ButtonClick("FORWARD");
    ASSERT_TRUE(Shows(0, server.Url("/p2.html"))) << Location(0);

    // The BACK menu's third entry: recorded as a jump of 3 and followed.
    auto& menu = form->Toolbar2->Model().Button("BACK").ButtonMenus;
    menu = {{"Page 2", "", server.Url("/p2.html")}, {"Page 1", "", server.Url("/p1.html")},
            {"Page 4", "", server.Url("/p4.html")}};
    // A page is waiting to be recorded: the pick records it in the forward list.
    Panel(0).ForwardBackToggle = true;
    const std::string recorded = server.Url("/p2.html");
    // The address that waits to be recorded. The pick has to move it to the end of the forward
    // list and lower the toggle before it leaves for the new page.
    Panel(0).CurrentPageURL = recorded;
    form->Toolbar2_ButtonMenuClick("BACK", 3);
    EXPECT_FALSE(Panel(0).ForwardBackToggle);
    // Checked with ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(Panel(0).ForwardURLsArray.empty());
    EXPECT_EQ(recorded, Panel(0).ForwardURLsArray.back().PageURL);
    ASSERT_TRUE(Shows(0, server.Url("/p4.html"))) << Location(0);

    // HOME: the user's start page.
    SetRegStr(kIEMainKey, "Start Page", server.Url("/home.html"), HKEY_CURRENT_USER, true);
    // The start page was written to the registry just before the click, so the button has to read
    // it at that moment and not use a value loaded at start-up.
    form->Toolbar2_ButtonClick("HOME");
    ASSERT_TRUE(Shows(0, server.Url("/home.html"))) << Location(0);

    // STOP on a finished page: the panel's page-end work and the status bar.
    form->calls.clear();
    // Raised on purpose, so that the check after the click shows STOP taking the pass away.
    MainState.ProgramWindowAllowed = true;
    form->Toolbar2_ButtonClick("STOP");
    EXPECT_FALSE(MainState.ProgramWindowAllowed);
    EXPECT_EQ((std::vector<std::string>{"StartDownloadAnimation", "ResetStatusBar True"}), form->calls);
    // Stopping a finished page must not move the panel anywhere.
    EXPECT_EQ(server.Url("/home.html"), Location(0));
}

TEST_F(MainWindow, RotationFromPanelTwoSelectsPanelZeroAndRunsTheTimer) {
    StartPanels();
    Pages server;
    for (int i = 1; i <= 2; ++i) {
        // Starts at -1 and is passed for the new panel's number. After both rounds the panels are
        // 0, 1 and 2, with p2.html in panel 2.
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/p" + std::to_string(i) + ".html")), Variant(""), false));
    }
    ASSERT_TRUE(Shows(2, server.Url("/p2.html")));
    SelectPanel(2);
    // The timer setting is the value the countdown starts from: 30 here, and 30 expected in
    // RotationCountdown after the start.
    Settings.MultiModeTimer = 30;
    MainState.GridClickedPanel = 7;  // a row below the panels: not used
    std::vector<std::int16_t> outlined;
    // Replaces the step that outlines a thumbnail with one that notes the panel's number, which
    // makes a selection visible to the test. It refers to the local vector, so it has to be
    // removed before the test returns.
    Steps().ThumbOutline = [&](cSinkArrayClass& p, std::int32_t, bool, std::int32_t) { outlined.push_back(p.ElemNum); };
    const int rotate = form->Toolbar1->Model().IndexOf("StartRotating");
    form->Toolbar1->Click(rotate);
    EXPECT_EQ(0, Panels.ActivePanel);
    EXPECT_TRUE(form->TimerRotatePanels.Enabled());
    EXPECT_EQ(30, MainState.RotationCountdown);
    ASSERT_FALSE(outlined.empty());
    // The last outline is what counts: whatever was outlined on the way, the selection ends on
    // panel 0.
    EXPECT_EQ(0, outlined.back());
    // Starting again on panel 0 selects nothing more; stopping returns to 0.
    form->Toolbar1->Click(rotate);
    EXPECT_FALSE(form->TimerRotatePanels.Enabled());
    EXPECT_EQ(0, Panels.ActivePanel);
    // Emptied here so that the next start is judged alone. Panel 0 is already active, so starting
    // must run the timer without outlining anything.
    outlined.clear();
    form->Toolbar1->Click(rotate);
    EXPECT_TRUE(form->TimerRotatePanels.Enabled());
    EXPECT_TRUE(outlined.empty());
    EXPECT_TRUE(form->ToolbarItemChecked("Toolbar1:StartRotating"));
    Steps().ThumbOutline = nullptr;

    // The auto-loading buttons go to the active panel; the placeholder does nothing.
    ASSERT_FALSE(Panel(0).AutoLoading);
    // Buttons are passed by number, counted from 1: the first turns auto-loading on, the second
    // turns it off, and the third is the placeholder.
    form->Toolbar1_ButtonClick(1);
    EXPECT_TRUE(Panel(0).AutoLoading);
    EXPECT_FALSE(Panel(1).AutoLoading);
    form->Toolbar1_ButtonClick(2);
    EXPECT_FALSE(Panel(0).AutoLoading);
    form->Toolbar1_ButtonClick(3);
    EXPECT_FALSE(Panel(0).AutoLoading);
}

TEST_F(MainWindow, APanelDeletedDuringBacksPumpsIsNotNavigated) {
    StartPanels();
    Pages server;
    std::int16_t n = -1;
    // Panel 1 gets p1.html and then p2.html, so BACK has a real target there. Panel 0 gets two
    // pages as well: if BACK fell on it by mistake it would move to p3.html, and the last location
    // check would show it.
    ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url("/p1.html")), Variant(""), false));
    ASSERT_TRUE(Shows(1, server.Url("/p1.html")));
    Open(1, server.Url("/p2.html"));
    Open(0, server.Url("/p3.html"));
    Open(0, server.Url("/p4.html"));
    SelectPanel(1);
    // Panel 1 goes while BACK lets events run.
    wxTheApp->CallAfter([] { DeleteBrowser(1, true, true, true, false); });
    form->Toolbar2_ButtonClick("BACK");
    // The upper bound is the highest panel number, so 0 means that one panel is left and the
    // queued deletion did run.
    EXPECT_EQ(0, PanelUBound());
    Settle();
    EXPECT_EQ(server.Url("/p4.html"), Location(0)) << "the panel left standing was not sent back";
    // The deletion's own steps may report; the button's handler does not.
    EXPECT_EQ(std::string::npos, LastErrorMessage.find("Toolbar2_ButtonClick")) << LastErrorMessage;
}

// A server whose page starts and then holds the rest back for half a minute.
class HeldBackServer {
public:
    HeldBackServer() {
        // "exec" lets Python take the shell's place, and -u sends its first line at once. That
        // line holds the process id and the port; port 0 in the bind asks the system for a free
        // one. The handler flushes the start of the page and then sleeps, so the browser has
        // content but no end.
        pipe_ = popen(
            "exec python3 -u -c \""
            "import http.server, socketserver, time, os\n"
            "class H(http.server.BaseHTTPRequestHandler):\n"
            "    def do_GET(self):\n"
            "        self.send_response(200); self.send_header('Content-Type', 'text/html'); self.end_headers()\n"
            "        self.wfile.write(b'<html><head><title>Slow</title></head><body>start'); self.wfile.flush()\n"
            "        time.sleep(30)\n"
            "    def log_message(self, *a): pass\n"
            "socketserver.ThreadingTCPServer.daemon_threads = True\n"
            "s = socketserver.ThreadingTCPServer(('127.0.0.1', 0), H)\n"
            "print(os.getpid(), s.server_address[1])\n"
            "s.serve_forever()\n"
            "\"",
            "r");
        // Blocks until the server has printed its line, so the port is ready when the constructor
        // ends. Unless both numbers were read, both become 0, which the test checks before using
        // the address.
        if (pipe_ && std::fscanf(pipe_, "%d %d", &pid_, &port_) != 2) pid_ = port_ = 0;
    }
    ~HeldBackServer() {
        // The signal comes first because pclose waits for the process to end, and the server would
        // otherwise go on serving.
        if (pid_ > 0) kill(pid_, SIGTERM);
        if (pipe_) pclose(pipe_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow.html"; }
    int port() const { return port_; }

private:
    FILE* pipe_ = nullptr;
    int pid_ = 0, port_ = 0;
};

TEST_F(MainWindow, StopEndsAHeldBackLoad) {
    StartPanels();
    HeldBackServer slow;
    ASSERT_GT(slow.port(), 0);
    // Navigates directly and not through Open, which waits for a finished load that won't come
    // here.
    NavigatePanel(0, Variant(slow.Url()), false, false, Variant(""));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Busy(0) && Location(0) == slow.Url(); }, 10000));
    // Runs events a little longer and then looks again, so the load is known to be held back and
    // not just about to end.
    testsupport::PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(Busy(0)) << "the page is still loading";
    form->Toolbar2_ButtonClick("STOP");
    // The server holds its answer for 30 seconds, and this wait is far shorter, so the end of the
    // load comes from the button.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Busy(0); }, 3000)) << "STOP ended the load";
    EXPECT_EQ(std::string::npos, LastErrorMessage.find("Toolbar2_ButtonClick")) << LastErrorMessage;
}

}  // namespace
}  // namespace tabrelle
