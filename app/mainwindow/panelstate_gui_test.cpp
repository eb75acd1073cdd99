// What the window shows follows the panel shown, on the real main window
// started by its own Load, with pages served on 127.0.0.1: Back and Forward
// of a handed-off panel and after Refresh, the window's title during a manual
// slide show, the URL box of a frame set opened at start.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/mainwindow/formtest_state.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/startup_windows.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "platform/com/variant.h"
#include "platform/ssubtmr/ssubtmr.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE", "PICTURES_MODULE", "TIPS_MODULE"}, true));

class QuietBeeps : public sound::IBeeper {
public:
    void Beep(std::uint32_t, std::uint32_t) override {}
};

// A 1x1 GIF.
std::string Gif() {
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);
}

class Pages : public webkit::PageServer {
public:
    Pages() {
        Add("p1.html", "<html><head><title>Page 1</title></head><body>page 1</body></html>");
        // A link where a click lands without scrolling.
        Add("p2.html",
            "<html><head><title>Page 2</title></head><body style='margin:0'>"
            "<a id='to3' href='/p3.html' style='position:absolute;left:0;top:0;display:block;"
            "width:200px;height:60px'>to page 3</a></body></html>");
        Add("p3.html", "<html><head><title>Page 3</title></head><body>page 3</body></html>");
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
            "<frame name='left' src='/p1.html'><frame name='right' src='/p3.html'></frameset></html>");
        Add("images.html",
            "<html><head><title>Images</title></head><body>"
            "<a href='first.gif'>first</a> <a href='second.gif'>second</a> <a href='third.gif'>third</a>"
            "</body></html>");
        for (const char* name : {"first.gif", "second.gif", "third.gif"}) Add(name, Gif());
    }
};

class PanelState : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        PresetQuietStart();
        winui::SetPrompter(&prompter);
        sound::SetBeeper(&beeps);
    }
    void TearDown() override {
        if (form) {
            Flags.SlideShowRunning = false;
            form->Close();
            testsupport::PumpUntil([this] { return !form; }, 20000);
        }
        SetStartupWindows(nullptr);
        winui::SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
    }
    // Makes the main window and runs its Load on the page.
    void Start(const std::string& path) {
        form = new frmVelmora;
        wxTheApp->SetTopWindow(form);
        form->SetSize(100, 100, 1000, 700);
        form->CommandLine = pages.Url(path);
        form->Form_Load();
    }
    std::string Location(std::int16_t panel) {
        return latebound::Get(PanelBrowser(panel).get(), 3).asString();
    }
    // The panel's page has finished (its page-finished step has run) at the address.
    bool Finished(std::int16_t panel, const std::string& path) {
        const std::string url = pages.Url(path);
        return testsupport::PumpUntil(
            [&] {
                return PanelUBound() >= panel && Location(panel) == url && Panel(panel).BrowserWrapper &&
                       Panel(panel).BrowserWrapper->DocFinished && Panel(panel).PageFinished &&
                       !Panel(panel).Navigating;
            },
            30000);
    }
    // A second start's message with the address.
    void HandOff(const std::string& path) {
        std::vector<std::uint8_t> bytes;
        for (char c : pages.Url(path)) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
        ssubtmr::COPYDATASTRUCT cds{55, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
        ssubtmr::SendMessage(winui::IdOf(form.get()), ssubtmr::WM_COPYDATA, 0, reinterpret_cast<ssubtmr::LPARAM>(&cds));
    }
    // A left click on the active panel's page at x, y, as the pointer gives it.
    void Click(double x, double y) {
        wxWindow* w = form->PanelHostImpl().BrowserWindow(Panels.MapArray.at(static_cast<size_t>(Panels.ActivePanel)));
        GtkWidget* view = GTK_WIDGET(w->GetChildren().GetFirst()->GetData()->GetHandle());
        testsupport::ClickWidget(view, x, y);
    }
    // Clicks a main-toolbar button as the user can: once it is enabled.
    bool Press(const std::string& key) {
        if (!testsupport::PumpUntil([&] { return form->ToolbarItemEnabled("Toolbar2:" + key); }, 10000)) return false;
        form->Toolbar2->Click(form->Toolbar2->Model().IndexOf(key));
        return true;
    }
    std::string Buttons() {
        return std::string("BACK ") + (form->ToolbarItemEnabled("Toolbar2:BACK") ? "on" : "off") + ", FORWARD " +
               (form->ToolbarItemEnabled("Toolbar2:FORWARD") ? "on" : "off");
    }
    // The buttons once the page has finished: every report of its load has
    // arrived by then, so a state that is right then stays right.
    std::string ButtonsAfter(const std::string& expected) {
        testsupport::PumpUntil([&] { return Buttons() == expected; }, 5000);
        return Buttons();
    }
    std::string Title() { return form->GetTitle().utf8_string(); }

    Pages pages;
    RecordingPrompter prompter;
    QuietBeeps beeps;
    wxWeakRef<frmVelmora> form;
};

// A panel handed over by a second start has nothing to go back to: the empty
// first entry of its lists is no page of the user's. Refresh adds none
// either. A link followed gives Back; Back then gives Forward.
TEST_F(PanelState, BackAndForwardFollowWhatTheUserCanDoOnTheShownPanel) {
    Start("/p1.html");
    ASSERT_TRUE(Finished(0, "/p1.html")) << Location(0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return !Flags.StartupFirstLoad; }, 20000));
    EXPECT_EQ("BACK off, FORWARD off", ButtonsAfter("BACK off, FORWARD off"));

    HandOff("/p2.html");
    ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }, 20000));
    ASSERT_EQ(1, Panels.ActivePanel);
    ASSERT_TRUE(Finished(1, "/p2.html")) << Location(1);
    EXPECT_EQ("BACK off, FORWARD off", ButtonsAfter("BACK off, FORWARD off")) << "handed-off panel";

    // The page-finished step takes the page's address again.
    Panel(1).CurrentPageURL.clear();
    ASSERT_TRUE(Press("REFRESH"));
    ASSERT_TRUE(testsupport::PumpUntil([this] { return Panel(1).CurrentPageURL == pages.Url("/p2.html"); }, 20000));
    ASSERT_TRUE(Finished(1, "/p2.html")) << Location(1);
    EXPECT_EQ("BACK off, FORWARD off", ButtonsAfter("BACK off, FORWARD off")) << "after Refresh";

    // A link the user follows.
    Click(20, 20);
    ASSERT_TRUE(Finished(1, "/p3.html")) << Location(1) << " " << LastErrorMessage;
    EXPECT_EQ("BACK on, FORWARD off", ButtonsAfter("BACK on, FORWARD off")) << "after a link";

    ASSERT_TRUE(Press("BACK"));
    ASSERT_TRUE(Finished(1, "/p2.html")) << Location(1);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->ToolbarItemEnabled("Toolbar2:FORWARD"); }, 5000))
        << "after Back: " << Buttons();
    const std::string afterBack = Buttons();

    // Panel 0 keeps its own: selecting it shows its buttons, not panel 1's.
    SelectPanel(0);
    EXPECT_EQ("BACK off, FORWARD off", Buttons()) << "panel 0";
    SelectPanel(1);
    EXPECT_EQ(afterBack, Buttons()) << "panel 1 again";
}

// A frame set opened at start finishes with its address in the URL box, not
// the "Loading..." its frames' navigations showed.
TEST_F(PanelState, TheURLBoxShowsTheAddressOfAFrameSetOnceItFinished) {
    Start("/frames.html");
    ASSERT_TRUE(Finished(0, "/frames.html")) << Location(0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return !Flags.StartupFirstLoad; }, 20000));
    EXPECT_TRUE(testsupport::PumpUntil([this] { return form->URLBoxText() == pages.Url("/frames.html"); }, 10000))
        << form->URLBoxText();
}

// Each image of a manual show titles the window once it is shown, in either
// direction.
TEST_F(PanelState, TheTitleNamesTheImageShownInAManualShow) {
    Start("/images.html");
    ASSERT_TRUE(Finished(0, "/images.html")) << Location(0);
    ASSERT_TRUE(testsupport::PumpUntil([] { return !Flags.StartupFirstLoad && !Panel(0).InEnumLinks; }, 20000));
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->vmuLinkedImageSlideShowManualMode->IsEnabled(); }, 20000));
    form->vmuLinkedImageSlideShowManualMode_Click();
    ASSERT_TRUE(testsupport::PumpUntil([] { return Flags.SlideShowRunning; }, 10000)) << LastErrorMessage;

    auto shown = [this](const std::string& name) {
        return testsupport::PumpUntil(
            [&] {
                return Location(0) == pages.Url("/" + name) && Panel(0).BrowserWrapper->DocFinished &&
                       form->lbSSInfo->GetLabel().utf8_string().find("Image Loaded.") != std::string::npos;
            },
            15000);
    };
    ASSERT_TRUE(shown("first.gif"));
    EXPECT_TRUE(testsupport::PumpUntil([this] { return Title().find("first.gif") != std::string::npos; }, 5000))
        << Title();
    for (const auto& [button, name] : std::vector<std::pair<std::string, std::string>>{
             {"NextImage", "second.gif"}, {"NextImage", "third.gif"}, {"Previous", "second.gif"}, {"First", "first.gif"}}) {
        SCOPED_TRACE(button + " to " + name);
        form->Toolbar3_ButtonClick(button);
        ASSERT_TRUE(shown(name)) << form->lbSSInfo->GetLabel().utf8_string();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Title().find(name) != std::string::npos; }, 5000)) << Title();
        EXPECT_EQ(0u, Title().rfind(Panel(0).DocTitle, 0)) << Title() << " | " << Panel(0).DocTitle;
    }
    form->Toolbar3_ButtonClick("StopShow");
}

}  // namespace
}  // namespace tabrelle
