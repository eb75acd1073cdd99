// The real main window, its own panel host and real panels on pages served
// on 127.0.0.1: the browser host controls' events reach the form's handlers
// through the host's load hook, the URL box completes from the URL cache,
// and the box keeps the focus a loading page would take from it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/mainwindow/formtest_state.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/keys_form.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/startup_urlcomplete.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/testsupport/pageserver.h"
#include "platform/testsupport/slowserver.h"
#include "platform/testsupport/wxtest.h"
#include "platform/wininet/urlfuncs.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"

namespace tabrelle {
namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// Pictures that answer after 4000 ms, so the page holding one loads slowly.
constexpr int kSlowPictureMs = 4000;

class RecordingPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    int MsgBox(const std::string& prompt, unsigned, const std::string&) override {
        boxes.push_back(prompt);
        return winui::vbOK;
    }
    bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

class FormEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        winui::SetPrompter(&prompter);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back((e ? "error: " : "alert: ") + t); });
        GetSetupValues();
        MakeCloseButtonPictures();
        pages.Add("a.html", "<html><head><title>A</title></head><body>a</body></html>");
        pages.Add("b.html", "<html><head><title>B</title></head><body>b</body></html>");
        pages.Add("slow.html", "<html><head><title>Slow</title></head><body>slow<img src='http://127.0.0.1:" +
                                   std::to_string(slow.port()) + "/x.gif'></body></html>");
        pages.Add("link.html", "<html><head><title>Link</title></head><body style='margin:0'>"
                               "<a href='/b.html?over' style='display:block;height:2000px'>over</a></body></html>");
        pages.Add("opener.html",
                  "<html><head><title>Opener</title></head><body style='margin:0'>"
                  "<button style='width:100%;height:2000px' onclick=\"window.open('/closes.html')\">open</button>"
                  "</body></html>");
        pages.Add("closes.html", "<html><head><title>Closes</title></head><body>bye"
                                 "<script>setTimeout(function(){window.close()},700)</script></body></html>");
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        testsupport::RunEventsFor(200);
        bool relayout = true;
        form->ShowLeftBox(relayout);
        testsupport::RunEventsFor(200);
        form->Keys().browserEventSeen = [this](const std::string& event, std::int16_t index) {
            std::lock_guard<std::mutex> hold(seenLock);
            seen.push_back(event + ":" + std::to_string(index));
        };
        InitPanelRegistry();
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        Open(0, pages.Url("/a.html"));
    }
    void TearDown() override {
        Flags.AppClosing = false;
        form->Keys().browserEventSeen = nullptr;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        winui::SetPrompter(nullptr);
        form->Destroy();
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }

    std::string Location(std::int16_t panel) {
        return latebound::GetNamed(PanelBrowser(panel).get(), "LocationURL").asString();
    }
    // The page at url has finished: the panel has its document (the view
    // gives the address as soon as the load starts, and the finished flag
    // still stands for the page before until url's document arrives).
    bool Shows(std::int16_t panel, const std::string& url, int ms = 20000) {
        return testsupport::PumpUntil([&] {
            return PanelUBound() >= panel && Panel(panel).NavComURL == url && Location(panel) == url &&
                   Panel(panel).BrowserWrapper && Panel(panel).BrowserWrapper->DocFinished;
        }, ms);
    }
    void Open(std::int16_t panel, const std::string& url) {
        NavigatePanel(panel, Variant(url), false, false, Variant(""));
        ASSERT_TRUE(Shows(panel, url)) << Location(panel);
        ASSERT_TRUE(testsupport::PumpUntil([panel] { return Panel(panel).PageFinished; }, 10000));
        testsupport::RunEventsFor(200);
    }
    int Seen(const std::string& event) {
        std::lock_guard<std::mutex> hold(seenLock);
        return static_cast<int>(std::count(seen.begin(), seen.end(), event));
    }
    std::string SeenText() {
        std::lock_guard<std::mutex> hold(seenLock);
        std::string all;
        for (const auto& s : seen) all += s + " ";
        return all;
    }
    wxWindow* PageView(std::int16_t panel) {
        wxWindow* control = form->PanelHostImpl().BrowserWindow(Panels.MapArray[panel]);
        if (!control) return nullptr;
        for (wxWindow* child : control->GetChildren())
            if (child->GetName().StartsWith("TBLWBControl")) return child;
        return nullptr;
    }
    // Where a click into the page puts the focus: the engine's view.
    void FocusPage(std::int16_t panel) {
        wxWindow* view = PageView(panel);
        ASSERT_NE(nullptr, view);
        view->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == view; }, 3000));
        testsupport::RunEventsFor(200);
    }
    bool BoxHasFocus() {
        for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
            if (f == form->tbURL) return true;
        return false;
    }
    void FocusBox() {
        form->tbURL->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return BoxHasFocus(); }, 3000));
        testsupport::RunEventsFor(150);
    }
    void Press(int key, int mods = wxMOD_NONE) {
        wxUIActionSimulator sim;
        if (mods & wxMOD_SHIFT) sim.KeyDown(WXK_SHIFT);
        if (mods & wxMOD_CONTROL) sim.KeyDown(WXK_CONTROL, mods & wxMOD_SHIFT);
        sim.KeyDown(key, mods);
        sim.KeyUp(key, mods);
        if (mods & wxMOD_CONTROL) sim.KeyUp(WXK_CONTROL, mods & wxMOD_SHIFT);
        if (mods & wxMOD_SHIFT) sim.KeyUp(WXK_SHIFT);
        testsupport::RunEventsFor(300);
    }

    testsupport::SlowServer slow{kSlowPictureMs};
    testsupport::PageServer pages;
    RecordingPrompter prompter;
    std::vector<std::string> reports;
    std::mutex seenLock;
    std::vector<std::string> seen;
    frmVelmora* form = nullptr;
};

// The rows the URL box's completion holds for the text in the box.
std::vector<std::string> CompletionRows(wxComboBox* box) {
    std::vector<std::string> rows;
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(box->GetHandle()));
    GtkEntryCompletion* c = GTK_IS_ENTRY(entry) ? gtk_entry_get_completion(GTK_ENTRY(entry)) : nullptr;
    GtkTreeModel* m = c ? gtk_entry_completion_get_model(c) : nullptr;
    GtkTreeIter it;
    for (bool ok = m && gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar* text = nullptr;
        gtk_tree_model_get(m, &it, 0, &text, -1);
        rows.push_back(text ? text : "");
        g_free(text);
    }
    return rows;
}

TEST_F(FormEvents, TypingInTheURLBoxOffersTheBoxListAndCachedPages) {
    // A page the panel loaded is in the cache index (the engine writes it on
    // a thread of its own).
    const std::string cached = pages.Url("/b.html");
    Open(0, cached);
    const std::string host = "127.0.0.1:" + std::to_string(pages.port());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !wininet::CachedPageAddresses(host + "/b", 5).empty(); }, 10000));
    const std::string listed = host + "/box-entry.html";
    form->URLListInsert(listed, 0);
    form->URLListInsert("127.0.0.2/other.html", 1);
    AttachURLCompletion(form->tbURL);

    FocusBox();
    form->tbURL->ChangeValue("");
    wxUIActionSimulator sim;
    sim.Text(host.c_str());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->URLBoxText() == host; }, 5000));
    // What the toolkit's completion is given for the typed text.
    std::vector<std::string> rows;
    const bool offered = testsupport::PumpUntil([&] {
        rows = CompletionRows(form->tbURL);
        return std::find(rows.begin(), rows.end(), cached) != rows.end();
    }, 10000);
    std::string all;
    for (const auto& r : rows) all += r + " | ";
    ASSERT_TRUE(offered) << all << " box: " << form->URLBoxText();
    EXPECT_EQ(host, form->URLBoxText());
    EXPECT_EQ(listed, rows.front()) << all;
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "127.0.0.2/other.html"), rows.end()) << all;
    Press(WXK_ESCAPE);
}

TEST_F(FormEvents, APagesNavigationStatusTextAndKeysReachTheFormsHandlers) {
    const std::int16_t c0 = Panels.MapArray[0];
    const int before = Seen("NavigateComplete2:" + std::to_string(c0));
    EXPECT_GE(before, 1) << SeenText();  // the first page's already
    Open(0, pages.Url("/link.html"));
    EXPECT_GT(Seen("NavigateComplete2:" + std::to_string(c0)), before) << SeenText();

    // The pointer over a link: the active panel's status text reaches the
    // status bar.
    wxWindow* view = PageView(0);
    ASSERT_NE(nullptr, view);
    wxUIActionSimulator mouse;
    mouse.MouseMove(view->ClientToScreen(wxPoint(60, 150)));
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return form->StatusBar1->Panel(1).Text == pages.Url("/b.html?over"); }, 5000))
        << form->StatusBar1->Panel(1).Text << " / " << SeenText();
    EXPECT_GE(Seen("StatusTextChange:" + std::to_string(c0)), 1) << SeenText();
    mouse.MouseMove(form->ClientToScreen(wxPoint(2, 2)));

    // A real Ctrl key in the page reaches the accelerator handler, which
    // runs the program's own command for it.
    wxMenuItem* openAll = nullptr;
    for (wxMenuItem* i : form->mnuFile->GetMenuItems())
        if (i->GetItemLabelText() == "Open ALL Saved URLs") openAll = i;
    ASSERT_NE(nullptr, openAll);
    openAll->Enable(true);
    // The key runs the File menu's row: counted in its place (its own work,
    // a report of the empty list, would take the focus this test follows).
    int opened = 0;
    ASSERT_NE(nullptr, form->Commands.Find("fmuFileOpenAllURLs"));
    form->Commands.Handle("fmuFileOpenAllURLs", [&opened](int) { ++opened; });
    FocusPage(0);
    Press('O', wxMOD_CONTROL);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return opened > 0; }, 5000)) << SeenText();
    testsupport::RunEventsFor(300);
    EXPECT_EQ(1, opened);
    EXPECT_GE(Seen("TranslateAccelerator:" + std::to_string(c0)), 1) << SeenText();

    // F6 in the page goes to the key-up handler, which hands the focus to the box.
    FocusPage(0);
    Press(WXK_F6);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return BoxHasFocus(); }, 5000)) << SeenText();
    EXPECT_GE(Seen("KeyUp:" + std::to_string(c0)), 1) << SeenText();
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(FormEvents, AWindowAPageOpenedClosesByScriptAndItsPanelGoes) {
    Settings.StopNewWindow = false;  // the pop-up blocker is not what is tried here
    Open(0, pages.Url("/opener.html"));
    wxWindow* view = PageView(0);
    ASSERT_NE(nullptr, view);
    // A real click: the engine opens windows for a user's gesture only.
    wxUIActionSimulator sim;
    sim.MouseMove(view->ClientToScreen(wxPoint(view->GetSize().x / 2, 100)));
    testsupport::RunEventsFor(200);
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }, 15000)) << SeenText();
    const std::int16_t c1 = Panels.MapArray[1];
    // The page closes its own window: the form hears it and the panel goes.
    ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 0; }, 20000)) << SeenText();
    EXPECT_GE(Seen("WindowClosing:" + std::to_string(c1)), 1) << SeenText();
    EXPECT_EQ(0, Panels.ActivePanel);
    EXPECT_EQ(pages.Url("/opener.html"), Location(0));
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(FormEvents, CtrlIRunsMarkImagesOnlyWhileItsItemIsEnabled) {
    ASSERT_NE(nullptr, form->fmuFileMarkImages);
    // The finished page's follow-up work switches the item on; let it pass.
    testsupport::RunEventsFor(1500);
    ASSERT_FALSE(Flags.MarkImagesMode);
    FocusBox();
    form->fmuFileMarkImages->Enable(false);
    Press('I', wxMOD_CONTROL);
    EXPECT_FALSE(form->fmuFileMarkImages->IsEnabled());
    EXPECT_FALSE(Flags.MarkImagesMode);
    FocusPage(0);
    form->fmuFileMarkImages->Enable(false);
    Press('I', wxMOD_CONTROL);
    EXPECT_FALSE(form->fmuFileMarkImages->IsEnabled());
    EXPECT_FALSE(Flags.MarkImagesMode);

    // Enabled: in the form's own windows, and in a page (through the
    // control's accelerator hook), each press runs the command once.
    form->fmuFileMarkImages->Enable(true);
    FocusBox();
    Press('I', wxMOD_CONTROL);
    EXPECT_TRUE(testsupport::PumpUntil([] { return Flags.MarkImagesMode; }, 5000));
    testsupport::RunEventsFor(300);
    EXPECT_TRUE(Flags.MarkImagesMode) << "ran once, not twice";
    form->fmuFileMarkImages->Enable(true);
    FocusPage(0);
    Press('I', wxMOD_CONTROL);
    EXPECT_TRUE(testsupport::PumpUntil([] { return !Flags.MarkImagesMode; }, 5000)) << SeenText();
    EXPECT_GE(Seen("TranslateAccelerator:" + std::to_string(Panels.MapArray[0])), 1) << SeenText();
    testsupport::RunEventsFor(300);
    EXPECT_FALSE(Flags.MarkImagesMode);
}

TEST_F(FormEvents, TheFocusALoadingPageTakesFromTheURLBoxComesBack) {
    // An address typed and Enter: the box hands the focus to the page, and
    // the page starts loading (its picture takes seconds).
    FocusBox();
    form->tbURL->ChangeValue("");
    wxUIActionSimulator sim;
    const std::string url = pages.Url("/slow.html");
    sim.Text(url.c_str());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->URLBoxText() == url; }, 5000));
    Press(WXK_RETURN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Location(0) == url; }, 10000));
    // The panel's own before-navigate marks the navigation under way.
    ASSERT_TRUE(testsupport::PumpUntil([] { return Panel(0).Navigating; }, 5000));
    EXPECT_FALSE(Flags.URLBoxNavigating) << "the box gave the focus away itself";
    // The user goes back to the box while the page loads, and the page
    // takes the focus.
    FocusBox();
    ASSERT_TRUE(Panel(0).Navigating);
    FocusPage(0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return Flags.URLBoxNavigating; }, 3000));
    // The page's finish gives it back to the box, once.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return BoxHasFocus(); }, 20000));
    EXPECT_TRUE(Shows(0, url));
    EXPECT_TRUE(testsupport::PumpUntil([] { return !Flags.URLBoxNavigating && Panel(0).PageFinished; }, 20000));
    testsupport::RunEventsFor(300);
    EXPECT_TRUE(BoxHasFocus());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
}  // namespace tabrelle
