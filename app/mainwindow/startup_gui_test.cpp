// Start-up and shutdown of the real main window in this process, on a
// virtual display with a registry and XDG folders of its own, pages served
// on 127.0.0.1; and the instance hand-off between real processes of the
// program.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/mainwindow/formtest_state.h"
#include "app/dialogs/splash/frmSplash.h"
#include "app/dialogs/versionwarn/frmIE55.h"
#include "app/features/update/frmVersionUpdate.h"
#include "app/features/update/update_rules.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/singleinstance.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/startup_windows.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "platform/com/server.h"
#include "platform/com/variant.h"
#include "platform/registry/winreg.h"
#include "platform/shell/assoc.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"
#include "platform/ssubtmr/ssubtmr.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

// Last: the display library's names are macros.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tabrelle {
namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::WindowTestEnv(
    {"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE", "PICTURES_MODULE", "TIPS_MODULE"}, true));

class RecordingBeeps : public sound::IBeeper {
public:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tones;
    void Beep(std::uint32_t hz, std::uint32_t ms) override { tones.emplace_back(hz, ms); }
};

class RecordingWindows : public IStartupWindows {
public:
    std::vector<std::string> calls;
    std::function<void()> atTimers;
    void DisableOtherTimers(frmVelmora& form) override {
        if (atTimers) atTimers();
        IStartupWindows::DisableOtherTimers(form);
    }
    void EndSlideShow(frmVelmora&) override {
        calls.push_back("EndSlideShow");
        Flags.SlideShowRunning = false;
    }
};

class Pages : public webkit::PageServer {
public:
    Pages() {
        for (int i = 1; i <= 5; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) + "</body></html>");
    }
};

// Every value of the registry, as "key|name|data" lines (the program's own
// keys and the typed-URL list; module registrations are left out).
std::string Snapshot() {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(registry::DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT k.id, v.name, v.data FROM vals v JOIN keys k ON k.id = v.key ORDER BY 1, 2",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out += t ? reinterpret_cast<const char*>(t) : "";
                out += c < 2 ? "|" : "\n";
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::string Reg(const char* key, const std::string& name, HKEY hive = HKEY_CURRENT_USER) {
    return GetRegStr(key, name, hive, true, "<none>");
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        PresetQuietStart();
        // The automatic update check has just run.
        SetRegStr(update::kSettingsKey, "LUC", update::DateTimeText(SafeDateFromString(DateTimeText())),
                  HKEY_LOCAL_MACHINE, true);
        winui::SetPrompter(&prompter);
        sound::SetBeeper(&beeps);
    }
    void TearDown() override {
        if (form) Close();
        SetStartupWindows(nullptr);
        winui::SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
    }
    // Makes the main window and runs its Load.
    void Start(const std::string& commandLine) {
        form = new frmVelmora;
        wxTheApp->SetTopWindow(form);
        form->SetSize(100, 100, 1000, 700);
        form->CommandLine = commandLine;
        form->Form_Load();
    }
    void Close() {
        if (!form) return;
        form->Close();
        testsupport::PumpUntil([this] { return !form; }, 20000);
    }
    std::string Location(std::int16_t panel) {
        return latebound::Get(PanelBrowser(panel).get(), 3).asString();
    }
    bool Shows(std::int16_t panel, const std::string& url) {
        return testsupport::PumpUntil([&] {
            return PanelUBound() >= panel && Location(panel) == url && Panel(panel).BrowserWrapper &&
                   Panel(panel).BrowserWrapper->DocFinished;
        }, 20000);
    }

    Pages pages;
    RecordingPrompter prompter;
    RecordingBeeps beeps;
    RecordingWindows windows;
    wxWeakRef<frmVelmora> form;
};

TEST_F(Startup, CommandLineURLOpensInPanelZeroWithSplashTitlesAndSetting) {
    const std::string url = pages.Url("/p1.html");
    bool splashDuringLoad = false;
    std::string titleDuringLoad;
    // Runs at Load's first pump, after the splash was loaded.
    wxTheApp->CallAfter([&] {
        splashDuringLoad = frmSplash::Loaded() && frmSplash::Loaded()->IsShown();
        if (form) titleDuringLoad = form->GetTitle().utf8_string();
    });
    Start(url);
    EXPECT_TRUE(splashDuringLoad);
    EXPECT_EQ(titleDuringLoad, "Tabrelle by Corvalen");
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    EXPECT_TRUE(form->UnloadAllowed);
    EXPECT_FALSE(form->StartupAborted);
    EXPECT_FALSE(form->FormLoading);
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
    EXPECT_EQ(Reg(kDefaultsKey, "URL"), url);
    ASSERT_TRUE(Shows(0, url)) << Location(0);
    EXPECT_EQ(PanelUBound(), 0);
    EXPECT_TRUE(form->TimerUpdateCheck.Enabled());
    EXPECT_TRUE(form->TimerFixAssociations.Enabled());
    // The marker is on the window: this instance is the one others find.
    EXPECT_EQ(winui::GetPropA(form.get(), kInstanceMarker), 1);
    ASSERT_EQ(form->favMnuList.size(), 1u);
    EXPECT_EQ(form->favMnuList[0]->GetItemLabelText(), "Open Favorites");
}

TEST_F(Startup, TipWindowOpensWhenTheSettingIsAbsent) {
    DeleteRegValue(HKEY_CURRENT_USER, kDefaultsKey, "ShowTipsAtStartup");
    Start("");
    EXPECT_TRUE(form->m_oGlimmerbox);
    form->UnloadTips();
    EXPECT_FALSE(form->m_oGlimmerbox);
}

// No stored width: the column opens at an eighth of the right pane as the
// window lays it out (about 100 pixels at 800 wide), not at the floor. The
// window is made as the program makes it: its size comes from the settings.
TEST_F(Startup, FirstColumnWidthIsAnEighthOfTheLaidOutRightPane) {
    ASSERT_EQ(Reg(kDefaultsKey, "DefaultLeftPanelWidth"), "<none>");
    for (const int width : {800, 1000}) {
        SCOPED_TRACE(width);
        const std::pair<const char*, int> place[] = {{"APPL", 50}, {"APPT", 50}, {"APPW", width}, {"APPH", 600}};
        for (const auto& [name, px] : place)
            SetRegStr(kDefaultsKey, name, std::to_string(px * winui::TwipsPerPixelX()), HKEY_CURRENT_USER, true);
        form = new frmVelmora;
        wxTheApp->SetTopWindow(form);
        form->Form_Load();
        const int client = form->GetClientSize().x;
        const int column = form->pbLeftBox->GetSize().x;
        // The pane is the window less the column (at most a quarter) and the bar.
        EXPECT_GE(column, (client * 3 / 4 - 10) / 8) << "client " << client;
        EXPECT_LE(column, client / 8 + 1) << "client " << client;
        Close();
        ResetProgramState();
    }
}

TEST_F(Startup, NoFirstPageLeavesPanelZeroBlankAndTheURLBoxLoading) {
    Start("");
    EXPECT_EQ(Location(0), "about:blank");
    EXPECT_EQ(Reg(kDefaultsKey, "URL"), "<none>");
    EXPECT_EQ(form->GetTitle(), "Tabrelle by Corvalen");
    EXPECT_EQ("Loading...", form->tbURL->GetValue().utf8_string());
}

TEST_F(Startup, OldEngineEndsStartupWithItsBoxAndSavesNothing) {
    SetRegStr(kIEKey, "Version", "4.0.0.0", HKEY_LOCAL_MACHINE, true);
    Start(pages.Url("/p1.html"));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].rfind("Error!|16|Tabrelle Requires Internet Explorer Version 5 or Greater.  ", 0), 0u)
        << prompter.boxes[0];
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    const std::string before = Snapshot();
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form; }, 10000));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Reg(kDefaultsKey, "APPT"), "<none>");
    EXPECT_EQ(Reg(kDefaultsKey, "URL"), "<none>");
}

TEST_F(Startup, ClosingDuringStartupIsRefusedAndASecondCloseDuringUnloadDoesNothing) {
    bool refused = false;
    wxTheApp->CallAfter([&] {
        if (!form) return;
        form->Close();
        refused = form && !form->UnloadAllowed;
    });
    Start(pages.Url("/p1.html"));
    EXPECT_TRUE(refused);
    ASSERT_TRUE(form);
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));

    // A close request arriving at one of Unload's pumps is ignored.
    int unloadsSeen = 0;
    wxTheApp->CallAfter([&] {
        if (form && form->Unloading) {
            ++unloadsSeen;
            form->Close();
        }
    });
    Close();
    EXPECT_FALSE(form);
    EXPECT_EQ(unloadsSeen, 1);
    EXPECT_TRUE(Flags.AppClosing);
    EXPECT_TRUE(prompter.boxes.empty());
}

// A handler of the window waits in a nested loop (as a page read does) and
// a close comes inside that wait, which goes on turning events after it:
// nothing is unloaded beneath the waiting handler; the close is carried out
// once the wait has returned.
TEST_F(Startup, ACloseInsideANestedWaitIsCarriedOutOnceTheWaitReturns) {
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));
    struct Wait {
        wxWeakRef<frmVelmora> form;
        bool closed = false, turned = false, returned = false, aliveAtReturn = false, closingAtReturn = true;
        std::size_t panelsAtReturn = 0;
    } w{form};
    g_timeout_add(1, [](gpointer data) -> gboolean {
        auto& w = *static_cast<Wait*>(data);
        g_timeout_add(1, [](gpointer data) -> gboolean {
            auto& w = *static_cast<Wait*>(data);
            if (w.form) w.form->Close();
            w.closed = true;
            return G_SOURCE_REMOVE;
        }, data);
        while (!w.closed) g_main_context_iteration(nullptr, TRUE);
        g_timeout_add(300, [](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->turned = true;
            return G_SOURCE_REMOVE;
        }, data);
        while (!w.turned) g_main_context_iteration(nullptr, TRUE);
        w.aliveAtReturn = static_cast<bool>(w.form);
        w.closingAtReturn = Flags.AppClosing;
        w.panelsAtReturn = Panels.SinkArray.size();
        w.returned = true;
        return G_SOURCE_REMOVE;
    }, &w);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w.returned; }, 20000));
    EXPECT_TRUE(w.aliveAtReturn);
    EXPECT_FALSE(w.closingAtReturn);
    EXPECT_EQ(w.panelsAtReturn, 1u);
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form; }, 20000));
    EXPECT_TRUE(Flags.AppClosing);
}

TEST_F(Startup, CloseDuringSlideShowEndsItAndStaysOpen) {
    SetStartupWindows(&windows);
    Start("");
    Flags.SlideShowRunning = true;
    form->Close();
    testsupport::RunEventsFor(100);
    ASSERT_TRUE(form);
    EXPECT_EQ(windows.calls, std::vector<std::string>{"EndSlideShow"});
    EXPECT_FALSE(Flags.AppClosing);
}

// The show's end fails: the close is not lost, the settings are saved and
// the window goes.
TEST_F(Startup, CloseDuringASlideShowWhoseEndFailsStillSavesAndCloses) {
    class FailingEnd : public RecordingWindows {
    public:
        void EndSlideShow(frmVelmora&) override { throw std::runtime_error("the show's next step failed"); }
    } failing;
    SetStartupWindows(&failing);
    Start("");
    Flags.SlideShowRunning = true;
    ASSERT_EQ(Reg(kDefaultsKey, "APPL"), "<none>");
    form->Close();
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form; }, 20000)) << "the window stayed";
    EXPECT_NE(Reg(kDefaultsKey, "APPL"), "<none>") << "nothing saved";
    EXPECT_NE(std::string::npos, LastErrorMessage.find("the show's next step failed")) << LastErrorMessage;
}

TEST_F(Startup, ShutdownWithFivePanelsStopsAllThenSavesAndDeletesLastFirst) {
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));
    for (int i = 2; i <= 5; ++i) {
        std::int16_t p = 0;
        ASSERT_TRUE(AddWebBrowser(p, Variant(pages.Url("/p" + std::to_string(i) + ".html")), Variant(""), false));
        ASSERT_TRUE(Shows(p, pages.Url("/p" + std::to_string(i) + ".html")));
    }
    ASSERT_EQ(PanelUBound(), 4);
    form->tbURL->Append("http://typed.example/");
    // At AppClosing every panel is already blank and dying, and nothing is saved yet.
    bool allBlankAtClosing = false, savedBeforeClosing = true;
    // The release stage's timer step comes after AppClosing and before any saving.
    bool seen = false;
    SetStartupWindows(&windows);
    windows.atTimers = [&] {
        seen = Flags.AppClosing;
        allBlankAtClosing = PanelUBound() == 4;
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
            // Stopped and sent to about:blank (the blank page's own events may clear Dying again).
            const std::string at = Location(p);
            if (at != "about:blank") ADD_FAILURE() << "panel " << p << " on " << at;
            allBlankAtClosing = allBlankAtClosing && at == "about:blank";
        }
        savedBeforeClosing = Reg(kDefaultsKey, "APPL") != "<none>";
    };
    Close();
    EXPECT_FALSE(form);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(allBlankAtClosing);
    EXPECT_FALSE(savedBeforeClosing);
    EXPECT_NE(Reg(kDefaultsKey, "APPL"), "<none>");
    EXPECT_NE(Reg(kDefaultsKey, "APPW"), "<none>");
    EXPECT_EQ(Reg(kSetupKey, "StopPopUps"), "True");
    EXPECT_EQ(Reg(kTypedURLsKey, "url1"), "http://typed.example/");
    EXPECT_TRUE(Panels.SinkArray.empty());
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

TEST_F(Startup, VersionWarningAfter120TicksOnlyFor55AndItsBeeps) {
    Start("");
    form->TimerUpdateCheck.SetEnabled(false);
    for (const auto& [minor, shown] : {std::pair{1, false}, std::pair{50, true}}) {
        Settings.IEMajorVersion = 5;
        Settings.IEMinorVersion = static_cast<std::int16_t>(minor);
        beeps.tones.clear();
        form->UpdateCheckTicks = 0;
        form->TimerUpdateCheck.SetEnabled(true);
        for (int i = 0; i < 120; ++i) form->TimerUpdateCheck_Timer();
        EXPECT_EQ(frmIE55::Loaded(), nullptr);
        EXPECT_TRUE(form->TimerUpdateCheck.Enabled());
        form->TimerUpdateCheck_Timer();
        EXPECT_FALSE(form->TimerUpdateCheck.Enabled());
        EXPECT_EQ(frmIE55::Loaded() != nullptr, shown) << minor;
        if (shown) {
            using Tone = std::pair<std::uint32_t, std::uint32_t>;
            EXPECT_EQ(beeps.tones, (std::vector<Tone>{{1000, 100}, {4000, 50}, {1000, 25}}));
            frmIE55::Loaded()->Check1->SetValue(true);
            frmIE55::Loaded()->Ov_CBClose_Click();
            EXPECT_EQ(Reg(kSetupKey, "Show_IE55Warning"), "False");
        }
        if (auto* u = update::frmVersionUpdate::Loaded()) u->CancelButton_Click();
        testsupport::RunEventsFor(50);
    }
    // Turned off for good: not shown again.
    form->UpdateCheckTicks = 120;
    form->TimerUpdateCheck.SetEnabled(true);
    form->TimerUpdateCheck_Timer();
    EXPECT_EQ(frmIE55::Loaded(), nullptr);
}

TEST_F(Startup, AssociationCheckAsksOnceWritesLDBCAndLimit) {
    // The desktop entry names the real program (the desktop ignores one whose program is missing).
    shell::SetProgramFolderForTests(testsupport::BinDir().string());
    Start("");
    Settings.CheckAssoc = true;
    // A first run: no LDBC, LDBC_Limit 180 rewritten.
    SetRegStr(kSetupKey, "LDBC_Limit", "180", HKEY_CURRENT_USER, true);
    prompter.answer = winui::vbNo;
    const std::string classesBefore = Reg("htmlfile\\shell\\Tabrelle\\command", "", HKEY_CLASSES_ROOT);
    form->TimerFixAssociations_Timer();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].rfind("Associations Not Set for Tabrelle|4|Tabrelle is not the default browser", 0), 0u)
        << prompter.boxes[0];
    EXPECT_EQ(Reg(kSetupKey, "LDBC_Limit"), "1");
    EXPECT_NE(Reg(kSetupKey, "LDBC"), "<none>");
    EXPECT_EQ(Reg("htmlfile\\shell\\Tabrelle\\command", "", HKEY_CLASSES_ROOT), classesBefore);
    // Just checked: not asked again within the limit.
    form->TimerFixAssociations_Timer();
    EXPECT_EQ(prompter.boxes.size(), 1u);
    // CheckAssoc off: nothing asked, nothing written.
    DeleteRegValue(HKEY_CURRENT_USER, kSetupKey, "LDBC");
    Settings.CheckAssoc = false;
    form->TimerFixAssociations_Timer();
    EXPECT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(Reg(kSetupKey, "LDBC"), "<none>");
    // Yes: the verb and the desktop's default, then string 108.
    Settings.CheckAssoc = true;
    prompter.answer = winui::vbYes;
    form->TimerFixAssociations_Timer();
    ASSERT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(prompter.boxes[2].rfind("Tabrelle|0|Tabrelle has been set as the default browser.  ", 0), 0u)
        << prompter.boxes[2];
    EXPECT_EQ(Reg("Software\\Microsoft\\Internet Explorer\\Main", "Check_Associations"), "No");
    EXPECT_TRUE(shell::IsDefaultBrowser());
    shell::SetProgramFolderForTests("");
}

using testsupport::ScreenPixels;

// A window that covered the page and closes leaves the page drawn as before.
TEST_F(Startup, ThePageAreaIsRedrawnWhenAWindowOverItCloses) {
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));
    wxRect area = form->BrowserPaneRect();
    area.SetPosition(form->pbRightBox->ClientToScreen(area.GetPosition()));
    area.Deflate(4);
    // Settled: the page is drawn and stopped drawing.
    std::vector<guchar> before;
    ASSERT_TRUE(testsupport::SettledPixels(area, before));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* cover = new wxDialog(form.get(), wxID_ANY, "cover", area.GetPosition(), area.GetSize() / 2);
        cover->SetBackgroundColour(*wxRED);
        cover->Show();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ScreenPixels(area) != before; }, 20000)) << "never covered";
        cover->Destroy();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return ScreenPixels(area) == before; }, 20000)) << "not redrawn";
    }
}

// ---- the association question among the program's windows ----

GtkWindow* ShownToplevel(const std::string& title) {
    GtkWindow* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !found; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        const char* t = gtk_window_get_title(w);
        if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_widget_get_mapped(GTK_WIDGET(w)))
            found = w;
    }
    g_list_free(tops);
    return found;
}

Window XidOf(GtkWindow* w) { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(w))); }

// Place of each window in the display's stack, bottom first (-1: not a child of the root).
int StackPlace(Window w) {
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XSync(d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int place = -1;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i)
            if (children[i] == w) place = static_cast<int>(i);
        XFree(children);
    }
    return place;
}

// Sends what a window manager sends when the user closes the window.
void SendWindowManagerClose(Window w) {
    // From a connection of its own, as a window manager is another client.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    // Once the server has answered both connections, the message is in this
    // program's queue; it is handled before the events that follow it.
    XSync(d, False);
    XCloseDisplay(d);
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The question of the association check comes with the tips open: it is the
// main window's, in front of the tips and the main window, and stays there
// when the main window raises itself (an alert closing); a close from the
// window manager meanwhile is carried out, with the save, once it is answered.
TEST_F(Startup, AssociationQuestionIsInFrontAndACloseMeanwhileEndsTheProgramAfterIt) {
    shell::SetProgramFolderForTests(testsupport::BinDir().string());
    SetRegStr(kDefaultsKey, "ShowTipsAtStartup", "True", HKEY_CURRENT_USER, true);
    winui::SetPrompter(nullptr);
    Start("");
    ASSERT_TRUE(testsupport::PumpUntil([] { return ShownToplevel("Tabrelle Tips...") != nullptr; }, 20000));
    ASSERT_EQ(Reg(kDefaultsKey, "APPW"), "<none>");
    Settings.CheckAssoc = true;
    // Not registered (an earlier test may have made the program the default).
    DeleteRegKey(HKEY_CLASSES_ROOT, "htmlfile\\shell\\Tabrelle", true);
    struct Watch {
        GtkWindow* main = nullptr;
        frmVelmora* form = nullptr;
        GtkDialog* question = nullptr;
        bool ownedByMain = false, inFront = false, inFrontAfterRaise = false;
        bool closeSent = false, done = false;
        int ticks = 0;
    } w;
    w.form = form.get();
    w.main = GTK_WINDOW(form->GetHandle());
    const guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
        auto& w = *static_cast<Watch*>(data);
        GtkWindow* q = ShownToplevel("Associations Not Set for Tabrelle");
        if (++w.ticks > 400) {
            // Given up: the question is answered so that the test ends.
            if (!q) return G_SOURCE_CONTINUE;
            gtk_dialog_response(GTK_DIALOG(q), GTK_RESPONSE_NO);
            w.done = true;
            return G_SOURCE_REMOVE;
        }
        if (!q) return G_SOURCE_CONTINUE;
        if (!w.closeSent) {
            GtkWindow* tips = ShownToplevel("Tabrelle Tips...");
            w.question = GTK_DIALOG(q);
            w.ownedByMain = gtk_window_get_transient_for(q) == w.main;
            const int question = StackPlace(XidOf(q));
            w.inFront = tips && question > StackPlace(XidOf(tips)) && question > StackPlace(XidOf(w.main));
            w.form->EnableAndShow();
            testsupport::RunEventsFor(0);
            w.inFrontAfterRaise = StackPlace(XidOf(q)) > StackPlace(XidOf(w.main));
            SendWindowManagerClose(XidOf(w.main));
            w.closeSent = true;
        }
        gtk_dialog_response(GTK_DIALOG(q), GTK_RESPONSE_NO);
        w.done = true;
        return G_SOURCE_REMOVE;
    }, &w);
    form->TimerFixAssociations_Timer();
    if (!w.done) g_source_remove(source);
    winui::SetPrompter(&prompter);
    shell::SetProgramFolderForTests("");
    ASSERT_TRUE(w.question) << "the question never showed";
    EXPECT_TRUE(w.ownedByMain);
    EXPECT_TRUE(w.inFront);
    EXPECT_TRUE(w.inFrontAfterRaise);
    ASSERT_TRUE(w.closeSent);
    // The close is carried out: the window goes, its place saved on the way.
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form; }, 20000)) << "the close was dropped";
    EXPECT_NE(Reg(kDefaultsKey, "APPW"), "<none>");
}

TEST_F(Startup, HandOffBeforePanelZeroIsReadyIsKeptUntilStartupEnds) {
    const std::string url = pages.Url("/p2.html");
    std::vector<std::uint8_t> bytes;
    for (char c : url) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    long answer = -1;
    std::int16_t panelsThen = -1;
    // At Load's first pump the hook listens, but panel 0 is not made yet.
    wxTheApp->CallAfter([&] {
        if (!form) return;
        ssubtmr::COPYDATASTRUCT cds{55, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
        answer = ssubtmr::SendMessage(winui::IdOf(form.get()), ssubtmr::WM_COPYDATA, 0,
                                      reinterpret_cast<ssubtmr::LPARAM>(&cds));
        panelsThen = static_cast<std::int16_t>(Panels.SinkArray.size());
    });
    Start(pages.Url("/p1.html"));
    EXPECT_EQ(answer, kHandOffTaken);
    EXPECT_EQ(panelsThen, 0);
    ASSERT_EQ(PanelUBound(), 1);
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_TRUE(Shows(1, url)) << Location(1);
    EXPECT_TRUE(Shows(0, pages.Url("/p1.html"))) << Location(0);
}

// A panel handed over while start-up has not drawn its first thumbnail takes
// its page's title once its page is in: the window title, its row's caption
// and tooltip, and a thumbnail of its page.
TEST_F(Startup, AHandOffDuringStartupTakesItsTitleCaptionAndThumbnail) {
    const std::string url = pages.Url("/p2.html");
    std::vector<std::uint8_t> bytes;
    for (char c : url) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    wxTheApp->CallAfter([&] {
        if (!form) return;
        ssubtmr::COPYDATASTRUCT cds{55, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
        ssubtmr::SendMessage(winui::IdOf(form.get()), ssubtmr::WM_COPYDATA, 0, reinterpret_cast<ssubtmr::LPARAM>(&cds));
    });
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(1, url)) << Location(1);
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html"))) << Location(0);
    // The first thumbnail ends start-up's wait; both panels' titles follow.
    EXPECT_TRUE(testsupport::PumpUntil([] { return !Flags.StartupFirstLoad; }, 20000));
    const auto titled = [this] {
        auto& m = form->MSFlexGrid1->Model();
        return m.Rows() >= 2 && m.Row(1).Text == "2. Page 2" && m.Row(0).Text == "1. Page 1" &&
               Panel(1).DocTitle == "Page 2" && form->GetTitle().utf8_string().rfind("Page 2", 0) == 0;
    };
    EXPECT_TRUE(testsupport::PumpUntil(titled, 20000))
        << form->GetTitle().utf8_string() << " | " << form->MSFlexGrid1->Model().Row(1).Text << " | "
        << Panel(1).DocTitle;
    // Its thumbnail shows its page: not one colour.
    EXPECT_TRUE(testsupport::PumpUntil([this] {
        const auto& pic = form->MSFlexGrid1->Model().Row(1).Picture;
        if (!pic || !pic->IsOk()) return false;
        const wxImage img = pic->ConvertToImage();
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) != img.GetRed(0, 0) || img.GetGreen(x, y) != img.GetGreen(0, 0)) return true;
        return false;
    }, 20000));
}

// A hand-off that arrives while another handler waits (a page read) is made
// once that wait has returned: inside it the new panel's first page could
// not finish loading.
TEST_F(Startup, AHandOffInsideANestedWaitIsMadeOnceTheWaitReturns) {
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));
    struct Wait {
        frmVelmora* form;
        std::vector<std::uint8_t> bytes;
        long answer = -1;
        bool turned = false, returned = false;
        std::size_t panelsAtReturn = 0;
    } w{form.get(), {}};
    for (char c : pages.Url("/p2.html")) {
        w.bytes.push_back(static_cast<std::uint8_t>(c));
        w.bytes.push_back(0);
    }
    g_timeout_add(1, [](gpointer data) -> gboolean {
        auto& w = *static_cast<Wait*>(data);
        ssubtmr::COPYDATASTRUCT cds{55, static_cast<std::uint32_t>(w.bytes.size()), w.bytes.data()};
        w.answer = ssubtmr::SendMessage(winui::IdOf(w.form), ssubtmr::WM_COPYDATA, 0,
                                        reinterpret_cast<ssubtmr::LPARAM>(&cds));
        // Long enough for many ticks of the hand-off timer.
        g_timeout_add(600, [](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->turned = true;
            return G_SOURCE_REMOVE;
        }, data);
        while (!w.turned) g_main_context_iteration(nullptr, TRUE);
        w.panelsAtReturn = Panels.SinkArray.size();
        w.returned = true;
        return G_SOURCE_REMOVE;
    }, &w);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w.returned; }, 20000));
    EXPECT_EQ(w.answer, kHandOffTaken);
    EXPECT_EQ(w.panelsAtReturn, 1u) << "the hand-off ran inside the wait";
    ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }, 20000));
    EXPECT_TRUE(Shows(1, pages.Url("/p2.html"))) << Location(1);
}

TEST_F(Startup, WindowProcReportsOtherMessagesAndAClosingWindowTakesNothing) {
    Start("");
    form->WindowProc(winui::IdOf(form.get()), 75, 0, 0);
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - Uknown message subclassed for RightBox: 75in main form.", 0), 0u)
        << LastErrorMessage;
    EXPECT_EQ(form->MsgResponse(), 0);
    // Another window's message does nothing at all.
    LastErrorMessage.clear();
    EXPECT_EQ(form->WindowProc(winui::IdOf(form.get()) + 1, 75, 0, 0), 0);
    EXPECT_TRUE(LastErrorMessage.empty());
    // From the close's first stop on, a hand-off is not taken.
    form->Unloading = true;
    ssubtmr::COPYDATASTRUCT cds{56, 0, nullptr};
    EXPECT_NE(ssubtmr::SendMessage(winui::IdOf(form.get()), ssubtmr::WM_COPYDATA, 0,
                                   reinterpret_cast<ssubtmr::LPARAM>(&cds)),
              kHandOffTaken);
    form->Unloading = false;
    EXPECT_EQ(ssubtmr::SendMessage(winui::IdOf(form.get()), ssubtmr::WM_COPYDATA, 0,
                                   reinterpret_cast<ssubtmr::LPARAM>(&cds)),
              kHandOffTaken);
    testsupport::RunEventsFor(100);
    EXPECT_EQ(PanelUBound(), 0);
}

// ---- two real processes ----

pid_t Spawn(const std::vector<std::string>& args, const std::string& errorLog = "") {
    const std::string program = (testsupport::BinDir() / "Tabrelle").string();
    pid_t pid = fork();
    if (pid == 0) {
        if (!errorLog.empty()) {
            if (std::FILE* f = std::fopen(errorLog.c_str(), "w")) dup2(fileno(f), 2);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process while this one's events run; its exit code, or -1.
int WaitFor(pid_t pid, int timeoutMs = 30000) {
    int status = 0, code = -2;
    testsupport::PumpUntil([&] {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (WIFSIGNALED(status)) std::fprintf(stderr, "process %d ended by signal %d\n", pid, WTERMSIG(status));
        }
        return r == pid;
    }, timeoutMs);
    if (code == -2) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return code;
}

TEST_F(Startup, SecondProcessHandsItsURLToThisWindowAndWritesNothing) {
    Start(pages.Url("/p1.html"));
    ASSERT_TRUE(Shows(0, pages.Url("/p1.html")));
    form->TimerFixAssociations.SetEnabled(false);
    testsupport::RunEventsFor(300);
    const std::string before = Snapshot();
    EXPECT_EQ(WaitFor(Spawn({pages.Url("/p2.html")})), 0);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(testsupport::PumpUntil([] { return PanelUBound() == 1; }));
    EXPECT_EQ(Panels.ActivePanel, 1);
    EXPECT_TRUE(Shows(1, pages.Url("/p2.html"))) << Location(1);
    // Without a command line the window comes forward and gains no panel.
    EXPECT_EQ(WaitFor(Spawn({})), 0);
    testsupport::RunEventsFor(300);
    EXPECT_EQ(PanelUBound(), 1);
    EXPECT_EQ(Snapshot(), before);
}

// The title of the shown main window of another process, as the display has it.
std::string TitleOfWindowOf(pid_t pid) {
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False), nameAtom = XInternAtom(d, "_NET_WM_NAME", False),
               utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto property = [&](Window w, Atom name, Atom type) {
        Atom got = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(d, w, name, 0, 1024, False, type, &got, &format, &count, &after, &data) == Success &&
            data) {
            value.assign(reinterpret_cast<const char*>(data), format == 32 ? count * sizeof(long) : count);
            XFree(data);
        }
        return value;
    };
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::string title;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return title;
    for (unsigned i = 0; i < n && title.empty(); ++i) {
        const std::string p = property(children[i], pidAtom, XA_CARDINAL);
        if (p.size() < sizeof(long) || *reinterpret_cast<const long*>(p.data()) != pid) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        const std::string name = property(children[i], nameAtom, utf8);
        if (name.find("Tabrelle by Corvalen") != std::string::npos) title = name;
    }
    XFree(children);
    return title;
}

TEST_F(Startup, TwoSimultaneousStartsLeaveOneWindowWithBothPages) {
    const pid_t a = Spawn({pages.Url("/p3.html")});
    const pid_t b = Spawn({pages.Url("/p4.html")});
    // One of them hands over and ends at once; the other keeps running.
    int status = 0;
    pid_t first = -1;
    testsupport::PumpUntil([&] {
        first = waitpid(-1, &status, WNOHANG);
        return first == a || first == b;
    }, 30000);
    ASSERT_TRUE(first == a || first == b);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t survivor = first == a ? b : a;
    // Both pages are asked for, while only the survivor runs.
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const std::string log = pages.RequestLog();
        return log.find("p3.html") != std::string::npos && log.find("p4.html") != std::string::npos;
    }, 30000));
    EXPECT_EQ(kill(survivor, 0), 0);
    // The handed-off panel is the one shown, under its page's title.
    const std::string handedOff = first == a ? "Page 3" : "Page 4";
    std::string title;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        title = TitleOfWindowOf(survivor);
        return title.rfind(handedOff, 0) == 0;
    }, 30000)) << title;
    std::vector<winui::PeerWindow> peers = winui::FindWindowWithProp(kInstanceMarker, 1);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].pid, survivor);
    ASSERT_TRUE(winui::PostClose(peers[0]));
    EXPECT_EQ(WaitFor(survivor), 0);
    EXPECT_EQ(Reg(kDefaultsKey, "URL") == pages.Url("/p3.html") || Reg(kDefaultsKey, "URL") == pages.Url("/p4.html"),
              true);
    EXPECT_NE(Reg(kDefaultsKey, "APPL"), "<none>");
}

// A run through a start on a page, a second page handed over into a panel of
// its own and the exit says nothing of the toolkit's on the error output: no
// call on a widget in the wrong state, no widget sized below its minimum.
// Nothing on that road needs the network library, which is loaded only when
// used: it would cost every start its load.
TEST_F(Startup, ARunLeavesNoToolkitComplaintsAndNeverLoadsTheNetworkLibrary) {
    testsupport::TempDir dir;
    const std::string log = (dir.path() / "stderr.txt").string();
    const pid_t pid = Spawn({pages.Url("/p3.html")}, log);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return pages.RequestLog().find("/p3.html") != std::string::npos; }, 30000));
    std::vector<winui::PeerWindow> peers;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        peers = winui::FindWindowWithProp(kInstanceMarker, 1);
        return !peers.empty() && peers[0].pid == pid;
    }, 30000));
    EXPECT_EQ(WaitFor(Spawn({pages.Url("/p4.html")})), 0);
    std::string title;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        title = TitleOfWindowOf(pid);
        return title.rfind("Page 4", 0) == 0;
    }, 30000)) << title;
    const std::string maps = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_NE(maps.find("libtabrelle_program.so"), std::string::npos);
    EXPECT_EQ(maps.find("libcurl"), std::string::npos);
    ASSERT_TRUE(winui::PostClose(peers[0]));
    EXPECT_EQ(WaitFor(pid), 0);
    std::ifstream in(log);
    std::string line, complaints;
    while (std::getline(in, line))
        if (line.find("CRITICAL") != std::string::npos || line.find("smaller than min-size") != std::string::npos)
            complaints += line + "\n";
    EXPECT_EQ(complaints, "");
}

// A user with a registry of their own and no module registrations, as any
// new user of the installed program: the program registers its folder's
// modules, opens the page and exits cleanly.
TEST(FreshProfile, FirstStartRegistersTheModulesAndOpensThePage) {
    testsupport::TempDir home;
    const std::string registry = (home.path() / "registry.db").string();
    Pages pages;
    const std::string program = (testsupport::BinDir() / "Tabrelle").string();
    const std::string url = pages.Url("/p1.html");
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TABRELLE_REGISTRY", registry.c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (home.path() / v).c_str(), 1);
        execl(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return pages.RequestLog().find("/p1.html") != std::string::npos; }, 60000))
        << "the page was never asked for";
    std::vector<winui::PeerWindow> peers;
    testsupport::PumpUntil([&] {
        peers.clear();
        for (const winui::PeerWindow& p : winui::FindWindowWithProp(kInstanceMarker, 1))
            if (p.pid == pid) peers.push_back(p);
        return !peers.empty();
    }, 20000);
    ASSERT_EQ(1u, peers.size()) << "no window of the new process";
    ASSERT_TRUE(winui::PostClose(peers[0]));
    EXPECT_EQ(0, WaitFor(pid, 60000));

    // The new user's registry: the modules and the browser version.
    const char* before = std::getenv("TABRELLE_REGISTRY");
    const std::string saved = before ? before : "";
    setenv("TABRELLE_REGISTRY", registry.c_str(), 1);
    CLSID clsid{};
    std::string served;
    const bool found = SUCCEEDED(CLSIDFromProgID("prDravik.ucDravik", &clsid)) &&
                       SUCCEEDED(com::RegisteredModulePath(clsid, &served));
    const std::string version = GetRegStr(kIEKey, "Version", HKEY_LOCAL_MACHINE, true, "<none>");
    // Home needs a start page; without one a start with no address failed
    // with a registry error.
    const std::string start = GetRegStr(kIEMainKey, "Start Page", HKEY_CURRENT_USER, true, "<none>");
    if (before) setenv("TABRELLE_REGISTRY", saved.c_str(), 1);
    else unsetenv("TABRELLE_REGISTRY");
    EXPECT_TRUE(found);
    EXPECT_EQ(std::filesystem::canonical(testsupport::BinDir()).string() + "/prDravik.so", served);
    EXPECT_NE("<none>", version);
    EXPECT_GE(std::atoi(version.c_str()), 5) << version;
    EXPECT_EQ("about:blank", start);
}

}  // namespace
}  // namespace tabrelle
