// The File menu's page commands and the right-click menus on the real main
// window, with real panels on pages served on 127.0.0.1 and right-clicks
// given to the web view as the pointer would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/otherwindows.h"
#include "app/mainwindow/pagecmds_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/contextmenu.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/testsupport/pageserver.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"

namespace tabrelle {
namespace {

namespace lb = latebound;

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

class ScriptedPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    std::vector<int> answers;  // taken in turn; empty: OK
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        if (answers.empty()) return winui::vbOK;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

struct Sent {
    std::string info, body, subject, to, server, from;
    bool showErrors = false, html = false;
};
class RecordingComposer final : public frmVelmora::PageMailComposer {
public:
    explicit RecordingComposer(std::vector<Sent>& log) : log_(log) {}
    void SetInfoLabel(const std::string& text) override { info_ = text; }
    void SendEMail(const std::string& body, const std::string& subject, const std::string& to,
                   const std::string& server, const std::string& from, bool showErrors, bool html) override {
        log_.push_back({info_, body, subject, to, server, from, showErrors, html});
    }

private:
    std::vector<Sent>& log_;
    std::string info_;
};

constexpr const char* kLeft =
    "<html><head><title>Left</title></head><body style='margin:0'>"
    "<a id='pl' href='/pics/a.JPG'><img src='/pic.gif' width='60' height='60'></a>"
    "<img id='plain' src='/pic.gif?2' style='position:absolute;left:0;top:100px' width='60' height='60'>"
    "<input id='q' type='text' value='' style='position:absolute;left:0;top:200px'>"
    "<a id='js' href='JavaScript:void(0)' style='position:absolute;left:0;top:260px'>script link</a>"
    "<a id='other' href='/other.html' style='position:absolute;left:0;top:300px'>other</a>"
    "<a id='to' href='/p.html' style='position:absolute;left:0;top:340px'>to p</a>"
    "</body></html>";
constexpr const char* kRight = "<html><head><title>Right\r\nside</title></head><body>right side</body></html>";

class PageCommands : public ::testing::Test {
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
        server.Add("frames.html",
                   "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
                   "<frame name='left' src='/left.html'><frame name='right' src='/right.html'></frameset></html>");
        server.Add("left.html", kLeft);
        server.Add("right.html", kRight);
        server.Add("p.html", "<html><head><title>P</title></head><body>p</body></html>");
        server.Add("other.html", "<html><head><title>Other</title></head><body>o</body></html>");
        server.Add("pic.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                                          "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                                          43));
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        testsupport::RunEventsFor(200);
        bool relayout = true;
        form->ShowLeftBox(relayout);
        testsupport::RunEventsFor(200);
        form->MakeMailComposer = [this] { return std::make_shared<RecordingComposer>(sent); };
        form->PopupContextMenu = [this](wxMenu* m) {
            for (const char* name : {"mnuRPRC_Link", "mnuRPRC_Ctrl", "mnuRPRC_Img", "mnuRPRC_Doc"})
                if (form->ContextMenu(name) == m) shown.push_back(name);
            if (!pick.empty()) {
                const std::string item = pick;
                pick.clear();
                // As the user can: only an enabled item.
                if (form->ContextItem(item)->IsEnabled())
                    form->ContextItem_Click(item);
                else
                    pickedDisabled.push_back(item);
            }
        };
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
    void Start(const std::string& path, int documents) {
        InitPanelRegistry();
        started = true;
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        NavigatePanel(0, Variant(server.Url(path)), false, false, Variant(""));
        ASSERT_TRUE(testsupport::PumpUntil(
            [documents] {
                return Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished &&
                       Panel(0).UboundSink_Array() == documents - 1;
            },
            30000));
        testsupport::RunEventsFor(300);
        // The finished page switches the page items on.
        Panel(0).ResetButtons_and_Menus();
    }
    void Load(const std::string& path, int documents) {
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(server.Url(path)), false, false, Variant(""));
        ASSERT_TRUE(testsupport::PumpUntil(
            [documents] {
                return Panel(0).BrowserWrapper->DocFinished && Panel(0).UboundSink_Array() == documents - 1;
            },
            30000));
        testsupport::RunEventsFor(300);
    }
    GtkWidget* View() {
        wxWindow* w = form->PanelHostImpl().BrowserWindow(Panels.MapArray.at(0));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    void Press(double x, double y, guint button) {
        GtkWidget* view = View();
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
            e->button.button = button;
            e->button.x = x;
            e->button.y = y;
            e->button.state = type == GDK_BUTTON_RELEASE ? (button == 1 ? GDK_BUTTON1_MASK : GDK_BUTTON3_MASK) : 0;
            e->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
            gtk_widget_event(view, e);
            gdk_event_free(e);
            if (button == 3) break;
        }
    }
    // A right-click at x, y; the menu shown (or "" when none of ours came).
    std::string RightClick(double x, double y) {
        const std::size_t before = shown.size();
        Press(x, y, 3);
        testsupport::PumpUntil([&] { return shown.size() > before; }, 3000);
        return shown.size() > before ? shown.back() : "";
    }
    bool Enabled(const char* item) { return form->ContextItem(item)->IsEnabled(); }
    std::string Caption(const char* item) { return form->ContextItem(item)->GetItemLabelText().utf8_string(); }
    static std::string Clipboard() {
        std::string text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
            wxTheClipboard->Close();
        }
        return text;
    }
    std::int16_t DocumentTitled(const std::string& title) {
        for (std::int16_t i = 0; i <= Panel(0).UboundSink_Array(); ++i)
            if (Panel(0).Sink(i).DocTitle().rfind(title, 0) == 0) return i;
        return -1;
    }
    std::string Location(int panel) {
        return lb::GetNamed(Panel(panel).WebBrowser().get(), "LocationURL").asString();
    }

    ScriptedPrompter prompter;
    testsupport::PageServer server;
    frmVelmora* form = nullptr;
    bool started = false;
    std::vector<std::string> shown;
    std::string pick;
    std::vector<std::string> pickedDisabled;
    std::vector<Sent> sent;
};

TEST_F(PageCommands, FileItemsAndTheFourMenusWithTheirSeparators) {
    EXPECT_EQ(form->fmuFileEMail->GetMenuItemCount(), 2u);
    EXPECT_EQ(form->fmuFileEMailPage->GetItemLabelText(), "As Web Page");
    EXPECT_EQ(form->fmuFileEMailLink->GetItemLabelText(), "As Link");
    EXPECT_EQ(form->fmuSaveWebPageAs->GetItemLabel(), "&Save Web Page As");
    EXPECT_EQ(form->fmuPageSetup->GetItemLabel(), "Page Se&tup");
    EXPECT_EQ(form->fmuPrintPreview->GetItemLabel(), "Print Pre&view");
    EXPECT_EQ(form->fmuFilePrint->GetItemLabel(), "&Print");
    EXPECT_EQ(form->fmuFileMarkImages->GetItemLabel(), "&Mark Images for Download\tCtrl+I");

    auto layout = [](wxMenu* m) {
        std::string s;
        for (wxMenuItem* i : m->GetMenuItems()) s += (i->IsSeparator() ? std::string("-") : i->GetItemLabelText().utf8_string()) + ";";
        return s;
    };
    EXPECT_EQ(layout(form->mnuRPRC_Link),
              "Follow Link;Open Link in New Panel;-;Save Target...;Copy Shortcut (URL);Copy Selected Text;"
              "Copy Selected Text (HTML);Link Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Ctrl), "Undo;-;Cut;Copy;Paste;Delete;-;Select All;-;Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Img),
              "Follow Link;Open Link in New Panel;-;Copy Shortcut (URL);Save This Image as...;Save Linked Image...;"
              "Image Properties;Link Properties;Frame or Embedded Obj. Properties;");
    EXPECT_EQ(layout(form->mnuRPRC_Doc),
              "Open New Blank Browser Panel;Open This URL in New Browser Panel;-;Refresh;"
              "E-Mail This Web Page as Web Page;E-Mail This Web Page as Link;Print Only This frame;Print Document;"
              "Add to Favorites;Document Properties;Frame Properties;");
    EXPECT_TRUE(form->ContextItem("LRCL1")->IsSeparator());
    EXPECT_TRUE(form->ContextItem("line15")->IsSeparator());

    // The panels switch the File items by key; the toolbar's PRINT reaches the File item.
    form->SetItemEnabled("fmuFileMarkImages", false);
    EXPECT_FALSE(form->fmuFileMarkImages->IsEnabled());
    form->fmuFileMarkImages_Click();  // off: does nothing
    EXPECT_FALSE(Flags.MarkImagesMode);
    form->SetItemEnabled("fmuFileMarkImages", true);
}

TEST_F(PageCommands, RightClicksShowTheProgramsMenusWithTheirItemsSet) {
    Start("/frames.html", 3);
    const std::int16_t left = DocumentTitled("Left");
    ASSERT_GT(left, 0);

    // A picture without a link: its five link items off.
    EXPECT_EQ(RightClick(30, 130), "mnuRPRC_Img");
    for (const char* item : {"mnuRPRC_Img_OpenLink", "mnuRPRC_Img_OpenLinkNewPanel", "mnuRPRC_Img_CopyHref",
                             "mnuRPRC_Img_SaveLinkedImage", "mnuRPRC_Img_Link_Prop"})
        EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_TRUE(Enabled("mnuRPRC_Img_SaveImageAs"));
    EXPECT_TRUE(Enabled("mnuRPRC_Img_Frame_Prop")) << "the click was in a frame";
    EXPECT_TRUE(ContextCommandTarget);

    // A text box, empty, with an empty clipboard: Undo as the engine allows it, and Properties.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(RightClick(20, 210), "mnuRPRC_Ctrl");
    for (const char* item : {"mnuRPRC_Ctrl_Cut", "mnuRPRC_Ctrl_Copy", "mnuRPRC_Ctrl_Paste", "mnuRPRC_Ctrl_Delete",
                             "mnuRPRC_Ctrl_SelectAll"})
        EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_FALSE(Enabled("mnuRPRC_Ctrl_Undo")) << "nothing typed yet";
    EXPECT_TRUE(Enabled("mnuRPRC_Ctrl_Properties"));

    // A link, then the framed page's background: frame captions and items.
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_EQ(RightClick(300, 500), "mnuRPRC_Doc");
    EXPECT_TRUE(Enabled("mnuRPRC_DocFramePrint"));
    EXPECT_TRUE(Enabled("mnuRPRC_FrameDocProperties"));
    EXPECT_EQ(Caption("mnuRPRC_DocEMailPage"), "E-Mail This Frame as Web Page");
    EXPECT_EQ(Caption("mnuRPRC_DocEMailLink"), "E-Mail This Frame as Link");

    // A page without frames.
    Load("/p.html", 1);
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    EXPECT_FALSE(Enabled("mnuRPRC_DocFramePrint"));
    EXPECT_FALSE(Enabled("mnuRPRC_FrameDocProperties"));
    EXPECT_EQ(Caption("mnuRPRC_DocEMailPage"), "E-Mail This Web Page as Web Page");
    EXPECT_EQ(Caption("mnuRPRC_DocEMailLink"), "E-Mail This Web Page as Link");
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

TEST_F(PageCommands, LinkCommandsActOnTheRightClickedLink) {
    Start("/frames.html", 3);
    // The focus on another link; Copy Shortcut takes the right-clicked one.
    Press(10, 305, 1);
    testsupport::RunEventsFor(300);
    Load("/frames.html", 3);
    pick = "mnuRPRC_Link_CopyHREF";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    testsupport::RunEventsFor(100);
    EXPECT_EQ(Clipboard(), server.Url("/p.html"));
    EXPECT_FALSE(Panels.ContextElement) << "the targets are cleared";

    // Open Link in New Panel on a script link: a script click, and the request lapses.
    pick = "mnuRPRC_Link_OpenNewPanel";
    EXPECT_EQ(RightClick(10, 263), "mnuRPRC_Link");
    EXPECT_TRUE(Flags.OpenInNewPanelRequested || Panels.JavaScriptClicked);
    EXPECT_TRUE(testsupport::PumpUntil([] { return !Flags.OpenInNewPanelRequested && !Panels.JavaScriptClicked; },
                                       3000))
        << "nothing followed the script click: the request must not stay for a later link";
    EXPECT_EQ(PanelUBound(), 0);

    // On a plain link the target opens in a new panel.
    pick = "mnuRPRC_Link_OpenNewPanel";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }, 10000));
    testsupport::RunEventsFor(500);
    SelectPanel(0);
    testsupport::RunEventsFor(300);

    // Follow Link navigates the frame the link is in.
    pick = "mnuRPRC_Link_Open";
    EXPECT_EQ(RightClick(10, 345), "mnuRPRC_Link");
    EXPECT_TRUE(testsupport::PumpUntil([this] { return server.RequestLog().find("/p.html") != std::string::npos; },
                                       10000))
        << server.RequestLog();
}

TEST_F(PageCommands, EditingCommandsRunInTheTextBox) {
    Start("/frames.html", 3);
    ComPtr<IDispatch> doc = Panel(0).GetOIEDoc(DocumentTitled("Left"));
    ComPtr<IDispatch> box = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string("q"))}).asDispatch();
    ASSERT_TRUE(box);
    lb::PutNamed(box.get(), "value", Variant(std::string("typed text")));
    Press(20, 210, 1);
    testsupport::RunEventsFor(200);
    pick = "mnuRPRC_Ctrl_SelectAll";
    EXPECT_EQ(RightClick(20, 210), "mnuRPRC_Ctrl");
    testsupport::RunEventsFor(200);
    // Select All ran the engine's editing command in the box.
    EXPECT_EQ(lb::GetNamed(box.get(), "selectionStart").asI4(), 0);
    EXPECT_EQ(lb::GetNamed(box.get(), "selectionEnd").asI4(), 10);
    EXPECT_EQ(pickedDisabled, std::vector<std::string>{});
}

TEST_F(PageCommands, PageMenuOpensPanelsAndRefreshes) {
    Start("/p.html", 1);
    pick = "mnuRPRC_DocNewSameURL";
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return PanelUBound() == 1 && Panel(1).BrowserWrapper && Panel(1).BrowserWrapper->DocFinished; }, 20000));
    EXPECT_EQ(Location(1), server.Url("/p.html"));
    SelectPanel(0);
    testsupport::RunEventsFor(200);
    const std::string before = server.RequestLog();
    pick = "mnuRPRC_DocRefresh";
    EXPECT_EQ(RightClick(300, 300), "mnuRPRC_Doc");
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
            const std::string log = server.RequestLog();
            return log.size() > before.size() && log.find("/p.html", before.size()) != std::string::npos;
        },
        10000));
}

TEST_F(PageCommands, EMailCommandsFillTheComposer) {
    Start("/frames.html", 3);
    // SMTP not configured: the notice and nothing else.
    form->fmuFileEMailLink_Click();
    EXPECT_TRUE(sent.empty());
    EXPECT_NE(LastErrorMessage.find("NOT CONFIGURED"), std::string::npos) << LastErrorMessage;

    Settings.SMTPServer = "127.0.0.1";
    Settings.SMTPFrom = "me@example.test";
    form->SetURLBoxText(server.Url("/frames.html"));
    form->fmuFileEMailLink_Click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Frames");
    EXPECT_EQ(sent[0].body, pagecmds::LinkBody(server.Url("/frames.html")));
    EXPECT_FALSE(sent[0].html);
    EXPECT_EQ(sent[0].info, pagecmds::kLinkInfo);
    EXPECT_EQ(sent[0].server, "127.0.0.1");
    EXPECT_EQ(sent[0].from, "me@example.test");
    EXPECT_EQ(sent[0].to, "");

    // The framed top page asks first: No and Cancel send nothing, Yes sends its source.
    prompter.answers = {winui::vbNo, winui::vbCancel, winui::vbYes};
    form->fmuFileEMailPage_Click();
    form->fmuFileEMailPage_Click();
    EXPECT_EQ(sent.size(), 1u);
    form->fmuFileEMailPage_Click();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(prompter.boxes[0].substr(0, prompter.boxes[0].find('|')), pagecmds::kFramedPageTitle);
    EXPECT_TRUE(sent[1].html);
    EXPECT_EQ(sent[1].info, pagecmds::kPageInfo);
    EXPECT_NE(sent[1].body.find("<frameset"), std::string::npos);
    EXPECT_EQ(sent[1].subject, "Frames");
    // The earlier composer is kept while the window runs.
    EXPECT_EQ(form->RetiredMailComposers.size(), 1u);

    // The page menu: the right frame mails its own source, its title on one line.
    const std::int16_t right = DocumentTitled("Right");
    ASSERT_GT(right, 0);
    Panel(0).FrameUserClicked = right;
    form->mnuRPRC_DocEMailPage_Click();
    ASSERT_EQ(sent.size(), 3u);
    // The engine gives the title with its line break as a blank.
    EXPECT_EQ(sent[2].subject, "Right side");
    EXPECT_EQ(sent[2].body, kRight);
    form->mnuRPRC_DocEMailLink_Click();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].body, pagecmds::LinkBody(server.Url("/right.html")));
    EXPECT_FALSE(sent[3].html);
}

TEST_F(PageCommands, MarkImagesOnAndOff) {
    Start("/p.html", 1);
    form->fmuFileMarkImages_Click();
    EXPECT_TRUE(Flags.MarkImagesMode);
    EXPECT_TRUE(form->MarkImagesHintShown);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].substr(0, prompter.boxes[0].find('|')), "Automated Image Download");

    const std::string before = server.RequestLog();
    form->fmuFileMarkImages_Click();
    EXPECT_FALSE(Flags.MarkImagesMode);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return server.RequestLog().find("/p.html", before.size()) != std::string::npos; }, 10000))
        << "nothing marked: the page is reloaded";
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return Panel(0).BrowserWrapper->DocFinished && !Panel(0).UpdatingSinkArray; }, 10000));
    testsupport::RunEventsFor(300);
    form->fmuFileMarkImages_Click();
    EXPECT_TRUE(Flags.MarkImagesMode);
    EXPECT_EQ(prompter.boxes.size(), 1u) << "the instructions once per run";

    // A marked image changes the caption: the next click opens the download window, the mode stays.
    transfers::TransferHost()->SetMarkImagesCaption("Download Marked Images");
    EXPECT_EQ(form->fmuFileMarkImages->GetItemLabelText(), "Download Marked Images");
}

}  // namespace
}  // namespace tabrelle
