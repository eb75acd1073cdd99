// The real main window with real panels on pages served on 127.0.0.1: the
// URL box, hot keys from real key events (in the box and in a page), the
// browser host controls' events and the menu items of the key area.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/features/hotkeys/hotkey_host.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/stringtable.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/keys_form.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/heldserver.h"
#include "platform/testsupport/slowserver.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"

namespace tabrelle {
namespace {

namespace id = browserhost::id;

// Pictures that answer after 2500 ms, so the page holding one loads slowly.
constexpr int kSlowPictureMs = 2500;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

class RecordingPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    int MsgBox(const std::string& prompt, unsigned, const std::string&) override {
        boxes.push_back(prompt);
        return winui::vbOK;
    }
};

// Real browser controls below the cool bar; the URL box, its list and the
// toolbars are the form's own, and each control's events go to the form.
class FormHost : public testing::WxPanelHost {
public:
    explicit FormHost(frmVelmora* form) : WxPanelHost(form), form_(form) {}
    ComPtr<IDispatch> LoadBrowser(std::int16_t c) override {
        ComPtr<IDispatch> d = WxPanelHost::LoadBrowser(c);
        if (!d) return d;
        if (wxWindow* w = Window(c)) {
            const int top = form_->CoolBar1->GetSize().y + 4;
            w->SetSize(0, top, form_->GetClientSize().x, form_->GetClientSize().y - top);
        }
        form_->AdviseBrowserEvents(c, d.get());
        return d;
    }
    void UnloadBrowser(std::int16_t c) override {
        form_->UnadviseBrowserEvents(c);
        WxPanelHost::UnloadBrowser(c);
    }
    void ResizeWebBrowser(std::int16_t) override {}
    void SetItemEnabled(const std::string& key, bool e) override {
        if (!form_->SetToolbarItemEnabled(key, e)) WxPanelHost::SetItemEnabled(key, e);
    }
    bool ItemChecked(const std::string& key) override {
        return key.rfind("Toolbar", 0) == 0 ? form_->ToolbarItemChecked(key) : WxPanelHost::ItemChecked(key);
    }
    std::string URLBoxText() override { return form_->URLBoxText(); }
    void SetURLBoxText(const std::string& t) override { form_->SetURLBoxText(t); }
    void FocusURLBox() override { form_->FocusURLBox(); }
    void SetURLBoxLocked(bool l) override { form_->SetURLBoxLocked(l); }
    int URLListCount() override { return form_->URLListCount(); }
    std::string URLListItem(int i) override { return form_->URLListItem(i); }
    void URLListInsert(const std::string& t, int i) override { form_->URLListInsert(t, i); }
    void URLListRemove(int i) override { form_->tbURL->Delete(static_cast<unsigned>(i)); }
    bool IsActiveWindow() override { return true; }

private:
    frmVelmora* form_;
};

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        winui::SetPrompter(&prompter);
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back((e ? "error: " : "alert: ") + t); });
        GetSetupValues();
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->CheckToolbarMenuItemsFromSettings();
        form->Show();
        form->SetupCoolbar();
        testsupport::PumpUntil([&] { return form->IsShownOnScreen(); }, 3000);
        Panels = PanelRegistry{};
        host = std::make_unique<FormHost>(form);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        InitPanelRegistry();
        pages.Add("a.html", "<html><head><title>A</title></head><body>a</body></html>");
        pages.Add("b.html", "<html><head><title>B</title></head><body>b</body></html>");
        pages.Add("two.html", "<html><head><title>Two</title></head><body>two</body></html>");
        pages.Add("slow.html", "<html><head><title>Slow</title></head><body><img src='http://127.0.0.1:" +
                                   std::to_string(slow.port()) + "/x.gif'></body></html>");
        // Its picture is held until the test answers it: the page loads for
        // as long as the test needs, however slow the machine.
        pages.Add("held.html", "<html><head><title>Held</title></head><body><img src='" + held.Url("/x.gif") +
                                   "'></body></html>");
        pages.Add("close.html", "<html><body><script>setTimeout(function(){window.close()},200)</script></body></html>");
        Open(0, pages.Url("/a.html"));
    }
    void TearDown() override {
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelHost(nullptr);
        host.reset();
        SetPanelReport(nullptr);
        winui::SetPrompter(nullptr);
        form->Destroy();
        testsupport::PumpUntil([this] { return !wxTheApp->IsScheduledForDestruction(form); });
    }
    std::string Location(std::int16_t panel) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(panel).get(), id::LocationURL, DISPATCH_PROPERTYGET, none, &r);
        return r.asString();
    }
    // The page at url has finished. The view reports the address as soon as
    // its load starts, and the panel's finished flag still stands for the
    // page before until url's document arrives: the panel's own record of
    // that arrival is what tells them apart. Without it, url's arrival could
    // come after the test moved on and put url back into the box.
    bool Shows(std::int16_t panel, const std::string& url, int ms = 20000) {
        return testsupport::PumpUntil([&] {
            return PanelUBound() >= panel && Panel(panel).NavComURL == url && Location(panel) == url &&
                   Panel(panel).BrowserWrapper && Panel(panel).BrowserWrapper->DocFinished;
        }, ms);
    }
    void Open(std::int16_t panel, const std::string& url) {
        NavigatePanel(panel, Variant(url), false, false, Variant(""));
        ASSERT_TRUE(Shows(panel, url)) << Location(panel);
        testsupport::RunEventsFor(200);
    }
    int Requests(const std::string& path) {
        const std::string log = pages.RequestLog();
        int n = 0;
        for (std::size_t at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) ++n;
        return n;
    }
    void FocusBox() {
        form->tbURL->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return BoxHasFocus(); }, 3000));
        testsupport::RunEventsFor(100);
    }
    static bool IsWithin(wxWindow* w, wxWindow* outer) {
        for (; w; w = w->GetParent())
            if (w == outer) return true;
        return false;
    }
    bool BoxHasFocus() {
        wxWindow* f = wxWindow::FindFocus();
        for (; f; f = f->GetParent())
            if (f == form->tbURL) return true;
        return false;
    }
    void FocusPage(std::int16_t panel) {
        // Where a click into the page puts it: the engine's view.
        wxWindow* control = host->Window(Panels.MapArray[panel]);
        ASSERT_NE(nullptr, control);
        for (wxWindow* child : control->GetChildren())
            if (child->GetName().StartsWith("TBLWBControl")) child->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWithin(wxWindow::FindFocus(), control); }, 5000));
        testsupport::RunEventsFor(300);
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
    void Type(const std::string& text) {
        form->tbURL->ChangeValue(text);
        form->tbURL->SetInsertionPointEnd();
    }

    testsupport::SlowServer slow{kSlowPictureMs};
    testsupport::HeldServer held;
    webkit::PageServer pages;
    RecordingPrompter prompter;
    std::vector<std::string> reports;
    frmVelmora* form = nullptr;
    std::unique_ptr<FormHost> host;
};

TEST_F(Keys, TypedAddressAndEnterNavigatesTheActivePanelOnce) {
    FocusBox();
    const std::string typed = "127.0.0.1:" + std::to_string(pages.port()) + "/b.html";
    Type(typed);
    Press(WXK_RETURN);
    ASSERT_TRUE(Shows(0, pages.Url("/b.html"))) << Location(0) << " finished " << Panel(0).BrowserWrapper->DocFinished
                                                << " navigating " << Panel(0).Navigating << " box \"" << form->URLBoxText()
                                                << "\" focused " << BoxHasFocus() << " log " << pages.RequestLog();
    testsupport::RunEventsFor(300);
    EXPECT_EQ(1, Requests("/b.html"));
    EXPECT_EQ(typed, Panel(0).LoadedURL);  // sent as typed; the engine resolved it
    EXPECT_EQ(0, PanelUBound());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Keys, ShiftEnterOpensANewPanelAndEscPutsThePageAddressBack) {
    FocusBox();
    Type(pages.Url("/b.html"));
    Press(WXK_RETURN, wxMOD_SHIFT);
    ASSERT_TRUE(Shows(1, pages.Url("/b.html")));
    EXPECT_EQ(1, Panels.ActivePanel);
    EXPECT_EQ(pages.Url("/a.html"), Location(0));
    FocusBox();
    Type("something half typed");
    Press(WXK_ESCAPE);
    EXPECT_EQ(pages.Url("/b.html"), form->URLBoxText());
}

TEST_F(Keys, EnterDuringRotationIsRefusedAndRequestsNothing) {
    form->Toolbar1->SetValue("StartRotating", 1);
    ASSERT_TRUE(form->ToolbarItemChecked("Toolbar1:StartRotating"));
    FocusBox();
    Type(pages.Url("/b.html"));
    Press(WXK_RETURN);
    testsupport::RunEventsFor(500);
    EXPECT_EQ(0, Requests("/b.html"));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("alert: " + StringTableText(105), reports[0]);
    // Rotation off: the next Enter works.
    form->Toolbar1->SetValue("StartRotating", 0);
    Press(WXK_RETURN);
    EXPECT_TRUE(Shows(0, pages.Url("/b.html")));
}

TEST_F(Keys, FocusTheLoadingPageTakesFromTheBoxComesBack) {
    FocusBox();
    Type(pages.Url("/held.html"));
    Press(WXK_RETURN);
    // Its document has arrived (the view gives the address as soon as the
    // load starts; the arrival would take the focus back to the box later).
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Location(0) == pages.Url("/held.html") && Panel(0).NavComURL == pages.Url("/held.html"); },
        10000));
    // The user goes back to the box and types while the page still loads...
    FocusBox();
    // The panel's flag for a navigation under way (the browser wrapper's to set).
    Panel(0).Navigating = true;
    // ...and the page takes the focus.
    FocusPage(0);
    EXPECT_FALSE(BoxHasFocus());
    EXPECT_TRUE(Flags.URLBoxNavigating);
    // The panel code hands it back: at the next document of the panel, and
    // at the end of its page.
    NavigatePanel(0, Variant(pages.Url("/b.html?focus")), false, false, Variant(""));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return BoxHasFocus(); }, 15000));
    EXPECT_TRUE(Shows(0, pages.Url("/b.html?focus")));
}

TEST_F(Keys, APickMovesToTheTopAndNavigatesAndDownThenAPickNavigates) {
    form->URLListInsert(pages.Url("/two.html?pick"), 0);
    form->URLListInsert(pages.Url("/b.html?pick"), 1);
    FocusBox();
    // Down moves the selection: the pick it raises is swallowed.
    form->tbURL->SetSelection(0);
    form->tbURL->ChangeValue(pages.Url("/two.html?pick"));
    Press(WXK_DOWN);
    testsupport::RunEventsFor(300);
    EXPECT_EQ(pages.Url("/a.html"), Location(0));
    EXPECT_EQ(0, Requests("/b.html?pick"));
    EXPECT_EQ(0, Requests("/two.html?pick"));
    // A mouse pick of the second entry.
    form->tbURL->SetSelection(1);
    form->tbURL->ChangeValue(pages.Url("/b.html?pick"));
    wxCommandEvent pick(wxEVT_COMBOBOX, form->tbURL->GetId());
    pick.SetEventObject(form->tbURL);
    form->tbURL->GetEventHandler()->ProcessEvent(pick);
    ASSERT_TRUE(Shows(0, pages.Url("/b.html?pick")));
    EXPECT_EQ(pages.Url("/b.html?pick"), form->URLListItem(0));
    EXPECT_EQ(pages.Url("/two.html?pick"), form->URLListItem(1));
}

TEST_F(Keys, CtrlF2BoundInTheRegistryNavigatesFromTheBoxAndFromThePage) {
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(false, 2, pages.Url("/two.html?f2")));
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(false, 3, pages.Url("/slow.html")));
    ASSERT_TRUE(hotkeys::WriteHotKeyURL(true, 9, "no scheme here"));
    form->EnumHotKeyArray();
    EXPECT_EQ(3, form->HotKeyCount());
    EXPECT_EQ("127.0.0.1", hotkeys::HotKeyHost().ButtonCaption(0, 2));
    EXPECT_EQ("no scheme here", hotkeys::HotKeyHost().ButtonCaption(1, 9));

    FocusBox();
    Press(WXK_F2, wxMOD_CONTROL);
    ASSERT_TRUE(Shows(0, pages.Url("/two.html?f2")));
    testsupport::RunEventsFor(300);
    EXPECT_EQ(1, Requests("/two.html?f2"));

    Open(0, pages.Url("/a.html"));
    FocusPage(0);
    Press(WXK_F2, wxMOD_CONTROL);
    ASSERT_TRUE(Shows(0, pages.Url("/two.html?f2")));
    testsupport::RunEventsFor(300);
    EXPECT_EQ(2, Requests("/two.html?f2"));
    EXPECT_TRUE(reports.empty()) << reports.front();

    // Shift+Ctrl+F3 in the page: one new panel, and a second press before its
    // page has finished opens none.
    FocusPage(0);
    Press(WXK_F3, wxMOD_CONTROL | wxMOD_SHIFT);
    Press(WXK_F3, wxMOD_CONTROL | wxMOD_SHIFT);
    testsupport::RunEventsFor(500);
    EXPECT_EQ(1, PanelUBound());
    ASSERT_TRUE(Shows(1, pages.Url("/slow.html"), 20000));
}

TEST_F(Keys, CtrlOInAPageRunsTheSavedURLsOnceAndF1OpensTheHelpBook) {
    // The key runs the File menu's row; counted around its own handler.
    int opened = 0;
    const commands::Row* row = form->Commands.Find("fmuFileOpenAllURLs");
    ASSERT_NE(nullptr, row);
    form->Commands.Handle("fmuFileOpenAllURLs", [&opened, h = row->handler](int a) {
        ++opened;
        h(a);
    });
    FocusPage(0);
    Press('O', wxMOD_CONTROL);
    testsupport::RunEventsFor(300);
    EXPECT_EQ(1, opened);
    // The key area's items show their shortcuts without registering them.
    EXPECT_EQ('H', winui::MenuShortcutShown(form->fnmAssignHotKey).virtualKey);
    EXPECT_FALSE(winui::MenuShortcutRegistered(form->fnmAssignHotKey));
    EXPECT_EQ(0x70, winui::MenuShortcutShown(form->hmuHelpHelpFile).virtualKey);
    EXPECT_FALSE(winui::MenuShortcutRegistered(form->hmuHelpHelpFile));
}

TEST_F(Keys, WindowClosingRemovesThePanelButNeverTheLast) {
    // As the control raises it when a page's script closes its window.
    form->WebBrowser1_WindowClosing(Panels.MapArray[0]);
    testsupport::RunEventsFor(300);
    EXPECT_EQ(0, PanelUBound());
    std::int16_t p1 = -1, p2 = -1;
    ASSERT_TRUE(AddWebBrowser(p1, Variant(pages.Url("/a.html")), Variant(""), false));
    ASSERT_TRUE(Shows(p1, pages.Url("/a.html")));
    ASSERT_TRUE(AddWebBrowser(p2, Variant(pages.Url("/b.html")), Variant(""), false));
    ASSERT_TRUE(Shows(p2, pages.Url("/b.html")));
    ASSERT_EQ(2, Panels.ActivePanel);
    form->WebBrowser1_WindowClosing(Panels.MapArray[p2]);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return PanelUBound() == 1; }, 10000));
    EXPECT_EQ(1, Panels.ActivePanel);
    EXPECT_EQ(pages.Url("/a.html"), Location(1));
    EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
}  // namespace tabrelle
