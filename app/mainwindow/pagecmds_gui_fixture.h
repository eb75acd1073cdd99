#pragma once
// The real main window with a real panel on pages served on 127.0.0.1, for
// the window tests of the page commands; right-clicks are given to the web
// view as the pointer would. One test file includes it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/time.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "app/mainwindow/formtest_state.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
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
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"

namespace tabrelle {
namespace {

namespace lb = latebound;

// A test file may register more modules (by the variables naming them).
#ifndef PAGECMDS_FIXTURE_MODULES
#define PAGECMDS_FIXTURE_MODULES "WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"
#endif
const auto* kEnv =
    ::testing::AddGlobalTestEnvironment(new testsupport::WindowTestEnv({PAGECMDS_FIXTURE_MODULES}, true));

class ScriptedPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    std::vector<int> answers;  // taken in turn; empty: OK
    std::vector<std::string> inputs;  // the input boxes' prompts; each is cancelled
    // Runs while a box is open (as events would).
    std::function<void()> whileAsking;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        if (whileAsking) std::exchange(whileAsking, nullptr)();
        if (answers.empty()) return winui::vbOK;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool InputBox(const std::string& prompt, const std::string&, const std::string&, std::string&) override {
        inputs.push_back(prompt);
        return false;
    }
    // The save dialogs' titles; each is cancelled.
    std::vector<std::string> saves;
    bool SaveFile(winui::SaveFileRequest& r) override {
        saves.push_back(r.title);
        return false;
    }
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
    "<textarea id='t' style='position:absolute;left:0;top:380px;width:150px;height:40px'></textarea>"
    "</body></html>";
constexpr const char* kRight = "<html><head><title>Right\r\nside</title></head><body>right side</body></html>";

class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        winui::SetPrompter(&prompter);
        GetSetupValues();
        MakeCloseButtonPictures();
        server.Add("frames.html",
                   "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
                   "<frame name='left' src='/left.html'><frame name='right' src='/right.html'></frameset></html>");
        server.Add("left.html", kLeft);
        server.Add("right.html", kRight);
        server.Add("p.html", "<html><head><title>P</title></head><body>p</body></html>");
        server.Add("table.html",
                   "<html><head><title>Table</title></head><body style='margin:0'>"
                   "<p style='position:absolute;left:0;top:0;margin:0;font-size:30px'>some words</p>"
                   "<table border='1' style='position:absolute;left:0;top:100px'>"
                   "<tr><td style='width:200px;height:60px'>cell</td></tr></table></body></html>");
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
                // As the user can: only an enabled item, whose event the
                // menu delivers to the window.
                if (form->ContextItem(item)->IsEnabled()) {
                    wxCommandEvent e(wxEVT_MENU, form->ContextItem(item)->GetId());
                    e.SetEventObject(m);
                    form->ProcessWindowEvent(e);
                } else {
                    pickedDisabled.push_back(item);
                }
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
        // The first blank page also ends finished with one document, and the
        // view gives the new address as soon as the load starts: a page of
        // one document must be the one the panel has received (a framed
        // page's frames are listed only after its top has arrived).
        const std::string url = server.Url(path);
        auto ready = [&] {
            return Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished &&
                   (documents > 1 || Panel(0).NavComURL == url) && Panel(0).UboundSink_Array() == documents - 1 &&
                   Location(0) == url;
        };
        if (!testsupport::PumpUntil(ready, 20000) && Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished &&
            Location(0) == url) {
            // Under heavy load the panel's document list has been seen to miss
            // one frame of a finished framed page: the page is asked for once
            // more, and the miss is written out.
            std::cerr << "page finished with " << Panel(0).UboundSink_Array() + 1 << " documents of " << documents
                      << ": loaded again\n";
            Panel(0).BrowserWrapper->DocFinished = false;
            NavigatePanel(0, Variant(url), false, false, Variant(""));
        }
        ASSERT_TRUE(testsupport::PumpUntil(ready, 30000))
            << "documents " << Panel(0).UboundSink_Array() + 1 << ", finished "
            << (Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished) << ", updating "
            << Panel(0).UpdatingSinkArray << "\n"
            << server.RequestLog();
        testsupport::RunEventsFor(300);
        // The finished page switches the page items on.
        Panel(0).ResetButtons_and_Menus();
    }
    void Load(const std::string& path, int documents) {
        Panel(0).BrowserWrapper->DocFinished = false;
        NavigatePanel(0, Variant(server.Url(path)), false, false, Variant(""));
        const std::string url = server.Url(path);
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                return Panel(0).BrowserWrapper->DocFinished && Panel(0).UboundSink_Array() == documents - 1 &&
                       Location(0) == url;
            },
            30000));
        testsupport::RunEventsFor(300);
    }
    // The panel done with the page: finished, and its document list neither
    // being refreshed nor waiting to be, for half a second in a row.
    void WaitQuiet() {
        auto busy = [this] {
            return !Panel(0).BrowserWrapper->DocFinished || Panel(0).UpdatingSinkArray ||
                   form->PanelHostImpl().TimerEnabled(Panels.MapArray.at(0), PanelTimer::UpdateSinkArray);
        };
        wxLongLong quietSince = wxGetLocalTimeMillis();
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] {
                if (busy()) quietSince = wxGetLocalTimeMillis();
                return wxGetLocalTimeMillis() - quietSince > 500;
            },
            20000));
    }
    GtkWidget* View() {
        wxWindow* w = form->PanelHostImpl().BrowserWindow(Panels.MapArray.at(0));
        return GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
    }
    // A left click; the right button's press alone, which opens the page's menu.
    void Press(double x, double y, guint button) {
        if (button == 3)
            testsupport::PressWidget(View(), x, y, button);
        else
            testsupport::ClickWidget(View(), x, y, button);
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

}  // namespace
}  // namespace tabrelle
