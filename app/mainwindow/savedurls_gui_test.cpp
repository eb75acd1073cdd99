// The real main window on a virtual display with a registry of its own:
// the saved-URL menus from the registry, Open ALL on real panels with pages
// served on 127.0.0.1 and the ticks driven by the test, the support text on
// the real clipboard, the tip window replaced, and the wipe command with
// the real wiper library on the test's own profile.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/dialogs/about/frmAbout.h"
#include "app/dialogs/stopload/frmStopLoad.h"
#include "app/features/update/update_rules.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/helpmenu.h"
#include "app/mainwindow/helpmenu_rules.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/savedurls_rules.h"
#include "app/mainwindow/wipe_rules.h"
#include "app/panels/panel_registry.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/shell/runonce/runonce.h"
#include "platform/shell/shell.h"
#include "platform/sound/wavefile.h"
#include "platform/testsupport/module.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

namespace fs = std::filesystem;

// Set once before the first test and only read afterwards. The wipe test uses it to decide whether
// it can make a folder undeletable.
bool g_privateMounts = false;

// The global environment googletest sets up once, before the first test of the program runs.
class WxEnv : public testsupport::WindowTestEnv {
public:
    WxEnv()
        : WindowTestEnv(
              {"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE", "TIPS_MODULE", "FILER_MODULE"}, true) {}
    void SetUp() override {
        // Before any thread exists: mounts made here stay in this process.
        g_privateMounts = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        WindowTestEnv::SetUp();
    }
};
// Registered during static initialisation, so it is in place before the tests start. Googletest
// takes ownership of the object, which is why nothing deletes it here.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Stands in for the message boxes. Each call is stored as "title|prompt" and answered with OK at
// once, so no test waits for a user.
class RecordingPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    int MsgBox(const std::string& prompt, unsigned, const std::string& title) override {
        boxes.push_back(title + "|" + prompt);
        return winui::vbOK;
    }
};

// A local page server that already holds p1.html to p3.html, titled "Page 1" to "Page 3". Tests
// may add further pages before they ask for them.
class Pages : public webkit::PageServer {
public:
    Pages() {
        for (int i = 1; i <= 3; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) + "</body></html>");
    }
};

// Gives each test default global state, an empty saved-URL key and a fresh main window. Panels are
// not part of this: a test that needs them calls StartPanels itself.
class SavedURLsForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Flags, settings, error text and window state are globals of the process, so values left
        // by an earlier test have to be overwritten before the window is built.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        LastErrorMessage.clear();
        MainState = MainWindowState{};
        // Removed before the window exists, so no URL saved by an earlier test can reach its
        // menus.
        DeleteRegKey(HKEY_CURRENT_USER, savedurls::kSavedURLsKey, true);
        winui::SetPrompter(&prompter);
        GetSetupValues();
        form = new frmVelmora;
        form->SetClientSize(900, 500);
        form->Show();
        form->SetupCoolbar();
    }
    void TearDown() override {
        frmStopLoad::Unload();
        // Only tests that called StartPanels have a host. The panels are closed while it is still
        // installed, then the global pointer is cleared, and only then is the object freed, so the
        // pointer never dangles.
        if (host) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
            SetPanelHost(nullptr);
            host.reset();
        }
        // The prompter is a member of this fixture and would otherwise be left behind in a global
        // pointer.
        winui::SetPrompter(nullptr);
        form->Destroy();
        // Destroy on a top-level window only schedules the deletion, which happens later in the
        // event loop. Pumping until it is done keeps this window out of the next test. The
        // captured pointer is only compared, not dereferenced.
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    // Builds a registry with the single panel 0. The browser has to load before the host is
    // installed and InitPanelRegistry runs. A failed ASSERT returns from this helper only, not
    // from the calling test.
    void StartPanels() {
        Panels = PanelRegistry{};
        host = std::make_unique<testing::WxPanelHost>(form);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        InitPanelRegistry();
    }
    // Saves through the URL box and the menu handler, as a user would. The menus are rebuilt from
    // a timer, so the helper waits until that timer is off; where a refused text never started it,
    // the condition already holds.
    void Save(const std::string& url) {
        form->tbURL->SetValue(wxString::FromUTF8(url));
        form->fmuFileSaveURL_Click();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !form->TimerHandleSavedURLs.Enabled(); }, 2000));
    }
    // The URLs carried by the menu elements, in menu order. Element 0 exists even when nothing is
    // saved, so an empty list reads as {""} and not as {}.
    std::vector<std::string> Tags() {
        std::vector<std::string> t;
        for (int i = 0; i < form->SavedURLElementCount(); ++i) t.push_back(form->SavedURLTag(i));
        return t;
    }

    RecordingPrompter prompter;
    // Owned by wxWidgets once created: TearDown calls Destroy and must not delete it.
    frmVelmora* form = nullptr;
    // Null until StartPanels runs, which is how TearDown knows whether there are panels to close.
    std::unique_ptr<testing::WxPanelHost> host;
};

TEST_F(SavedURLsForm, MenusFollowTheRegistry) {
    EXPECT_FALSE(form->fmuFileURLs->IsEnabled());
    EXPECT_FALSE(form->fmuFileSaveURL->IsEnabled());
    // Nothing is saved yet, but element 0 is there already.
    EXPECT_EQ(1, form->SavedURLElementCount());
    // Ctrl+O and Ctrl+S shown, never acted on by the menu itself.
    for (auto [item, key] : {std::pair{form->fmuFileOpenAllURLs, int('O')}, std::pair{form->fmuFileSaveURL, int('S')}}) {
        EXPECT_EQ(key, winui::MenuShortcutShown(item).virtualKey);
        EXPECT_EQ(winui::kCtrlMask, winui::MenuShortcutShown(item).mask);
        EXPECT_FALSE(winui::MenuShortcutRegistered(item));
    }

    // The prefix has 14 characters, so 14 + 241 gives 255, the longest URL that may be saved. One
    // more character makes it 256 and has to be refused.
    const std::string long255 = "http://a.test/" + std::string(241, 'x');
    Save(long255 + "y");  // 256 characters
    EXPECT_NE(std::string::npos, LastErrorMessage.find("This URL is greater than 255 Characters in Length:  Cannot save!"));
    EXPECT_EQ((std::vector<std::string>{""}), Tags());
    Save("   ");
    EXPECT_NE(std::string::npos, LastErrorMessage.find("Cannot save!"));
    // The key was deleted in SetUp and both saves were refused, so it must still not exist: a
    // refused save may not create it.
    EXPECT_FALSE(savedurls::ReadSavedURLs().keyOpened);

    Save(long255);
    Save("http://b.test/?a&b");
    Save("http://b.test/?a&b");  // again: still one entry
    EXPECT_EQ((std::vector<std::string>{long255, "http://b.test/?a&b"}), Tags());
    EXPECT_TRUE(form->fmuFileURLs->IsEnabled());
    EXPECT_TRUE(form->fmuFileOpenAllURLs->IsEnabled());
    EXPECT_TRUE(form->fmuFileDeleteURL->IsEnabled());
    // The caption is cut to 75 characters, while the tag checked above still carries all 255.
    EXPECT_EQ(long255.substr(0, 75), form->fmuFileURLList(0)->GetItemLabelText().utf8_string());
    // The caption holds "&&", which GetItemLabelText turns back into one "&". A single "&" in the
    // caption would be taken as a mnemonic mark and vanish here.
    EXPECT_EQ("http://b.test/?a&b", form->fmuFileURLList(1)->GetItemLabelText().utf8_string());
    EXPECT_EQ("http://b.test/?a&b", form->fmuFileDeleteURLList(1)->GetItemLabelText().utf8_string());

    // Deleting the last one empties element 0 and turns the items off.
    form->fmuFileDeleteURLList_Click(1);
    // The higher index went first, so the remaining URL is still element 0.
    form->fmuFileDeleteURLList_Click(0);
    EXPECT_EQ((std::vector<std::string>{""}), Tags());
    EXPECT_FALSE(form->fmuFileURLs->IsEnabled());
    EXPECT_FALSE(form->fmuFileOpenAllURLs->IsEnabled());
    EXPECT_FALSE(form->fmuFileDeleteURL->IsEnabled());
    // Ctrl+O runs the command even with its item off: nothing deleted opens.
    LastErrorMessage.clear();
    form->fmuFileOpenAllURLs_Click();
    EXPECT_NE(std::string::npos, LastErrorMessage.find(savedurls::kNoSavedURLs));
    EXPECT_FALSE(form->TimerLoadSavedURLs.Enabled());
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    // Element 0 still exists but carries no URL, so the handler has to report it and delete
    // nothing.
    form->fmuFileDeleteURLList_Click(0);
    EXPECT_NE(std::string::npos, LastErrorMessage.find("The Selected Saved URL is empty and cannot be deleted!"));
}

TEST_F(SavedURLsForm, HelpMenuItemsInTheirOrder) {
    std::vector<std::string> labels;
    for (wxMenuItem* item : form->mnuHelp->GetMenuItems())
        labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    std::vector<std::string> mine;
    // Filtered out so that the expected order holds whether or not the menu has this item.
    for (const auto& l : labels)
        if (l != "Read Help File") mine.push_back(l);
    EXPECT_EQ((std::vector<std::string>{"Tabrelle (Corvalen) Web Site", "Support Page on Tabrelle Web Site", "-",
                                        "Check for Tabrelle Updates", "-", "Show Tips", "About"}),
              mine);
    EXPECT_EQ("Clear Cache and History", form->OmuClean->GetItemLabelText().utf8_string());
}

TEST_F(SavedURLsForm, OpenAllOpensOnePanelPerTickAndAStopEndsIt) {
    Pages pages;
    StartPanels();
    const std::string urls[] = {pages.Url("/p1.html"), pages.Url("/p2.html"), pages.Url("/p3.html")};
    // Written straight to the registry, with the URL as both value name and data. No menu handler
    // has run, so HandleSavedURLs must be called before the elements exist.
    for (const auto& u : urls) ASSERT_EQ(u, SetRegStr(savedurls::kSavedURLsKey, u, u, HKEY_CURRENT_USER, true));
    form->HandleSavedURLs();
    ASSERT_EQ(3, form->SavedURLElementCount());

    // One saved URL opens in the active panel and becomes the URL setting.
    form->fmuFileURLList_Click(1);
    EXPECT_EQ(urls[1], GetRegStr(savedurls::kDefaultsKey, "URL", HKEY_CURRENT_USER, true, ""));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return Panel(0).NavComURL == urls[1]; }, 20000));
    // Still only panel 0: choosing a single URL adds no panel.
    EXPECT_EQ(0, PanelUBound());

    form->fmuFileOpenAllURLs_Click();
    EXPECT_TRUE(Flags.LoadingURLList);
    ASSERT_NE(nullptr, frmStopLoad::Loaded());
    // The wait before the first tick only. Later waits come from NextLoadInterval.
    EXPECT_EQ(100, form->TimerLoadSavedURLs.Interval());
    // OpenSavedURLs passes this title without the trailing space, which is added on the way to the
    // panel host.
    EXPECT_EQ("Opening Saved URLS ", host->modeTitle);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(form->TimerLoadSavedURLs.Enabled()) << i;
        // Without this the real timer could fire as well while events are pumped and open a second
        // panel in the same round. The tick turns the timer on again itself if entries remain.
        form->TimerLoadSavedURLs.SetEnabled(false);  // the test gives the tick itself
        form->TimerLoadSavedURLs_Timer();
        // Panel 0 was there before, so after tick i the highest index is i + 1.
        EXPECT_EQ(i + 1, PanelUBound());
        const std::string text = "Opening Saved URL " + std::to_string(i + 1) + " of 3";
        // The third tick raises the index to 3, equal to the count, and finishes within the same
        // call. By then the labels are cleared and the notice is gone, so only the first two ticks
        // can be checked.
        if (i < 2) {
            EXPECT_EQ(text, host->modeDetail);
            ASSERT_NE(nullptr, frmStopLoad::Loaded());
            EXPECT_EQ(text, frmStopLoad::Loaded()->InfoLabel());
            EXPECT_EQ(4000, form->TimerLoadSavedURLs.Interval());
        }
    }
    EXPECT_FALSE(form->TimerLoadSavedURLs.Enabled());
    EXPECT_FALSE(Flags.LoadingURLList);
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Panel(p).LoadedURL == urls[p - 1]; }, 20000)) << p;

    // Again, stopped after the first panel.
    form->fmuFileOpenAllURLs_Click();
    form->TimerLoadSavedURLs.SetEnabled(false);
    form->TimerLoadSavedURLs_Timer();
    // Indexes 1 to 3 come from the first run, and this run has added one more.
    EXPECT_EQ(4, PanelUBound());
    ASSERT_NE(nullptr, frmStopLoad::Loaded());
    frmStopLoad::Loaded()->Ov_CB1_Click();
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    EXPECT_FALSE(form->TimerLoadSavedURLs.Enabled());
    EXPECT_TRUE(Flags.StopLoadingURLs);
    // The mode labels no longer show the loading text.
    EXPECT_EQ(std::string::npos, host->modeTitle.find("Opening Saved URLS"));
    EXPECT_EQ(std::string::npos, host->modeDetail.find("Opening Saved URL"));
    // A late tick neither opens a panel nor brings the notice back.
    form->TimerLoadSavedURLs_Timer();
    EXPECT_EQ(4, PanelUBound());
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    // The late tick sees StopLoadingURLs and goes to Finish, which leaves this flag cleared.
    EXPECT_FALSE(Flags.LoadingURLList);
}

TEST_F(SavedURLsForm, SupportInformationOnTheClipboard) {
    testsupport::TempDir program;
    // The support text gives the date of the program file, so a file of that name must exist in
    // the folder set below.
    ASSERT_TRUE(testsupport::WriteFile(program / "Tabrelle", "program"));
    shell::SetProgramFolderForTests(program.path().string());
    WininetVersion = 2;
    LastErrorMessage = "ERROR - broken\r\n\r\nTime of Error:10:00:00";
    form->CopySupportInfo();
    // Reset before the first ASSERT, which could otherwise leave the test with the temporary
    // folder still set.
    shell::SetProgramFolderForTests("");
    ASSERT_EQ(1u, prompter.boxes.size());
    EXPECT_EQ(std::string(helpmenu::kCopiedTitle) + "|" + helpmenu::kCopiedText, prompter.boxes[0]);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    const std::string text = data.GetText().utf8_string();
    // Position 0 means the text starts with this line, not merely that it contains it.
    EXPECT_EQ(0u, text.find("Tabrelle Version: "));
    EXPECT_EQ(std::string::npos, text.find("Tabrelle Executable File Date: \r\n"));  // dated
    EXPECT_NE(std::string::npos, text.find("Microsoft Wininet.dll version: Invalid Code\r\n\r\n"));
    EXPECT_NE(std::string::npos, text.find("The Last Error Message Was:\r\nERROR - broken"));

    // A clipboard that cannot be opened: said so, nothing claimed.
    prompter.boxes.clear();
    helpmenu::SetClipboardWriterForTests([](const std::string&) { return false; });
    form->CopySupportInfo();
    helpmenu::SetClipboardWriterForTests(nullptr);
    ASSERT_EQ(1u, prompter.boxes.size());
    EXPECT_EQ(std::string(helpmenu::kCopiedTitle) + "|" + helpmenu::kClipboardBusy, prompter.boxes[0]);
}

// Counts only visible tip dialogs, because the toolkit's window list can also hold hidden ones.
int ShownTipWindows() {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && dynamic_cast<wxDialog*>(w) && w->GetLabel() == "Tabrelle Tips...") ++n;
    return n;
}

TEST_F(SavedURLsForm, ANewTipClosesTheOneItReplaces) {
    form->LoadTips();
    ASSERT_TRUE(form->m_oGlimmerbox);
    EXPECT_TRUE(testsupport::PumpUntil([] { return ShownTipWindows() == 1; }, 3000));
    form->hmuHelpShowtips_Click();
    // A fixed time instead of PumpUntil: one tip is already showing, so waiting for a count of 1
    // could succeed before the replacement has settled.
    testsupport::RunEventsFor(200);
    EXPECT_EQ(1, ShownTipWindows());
    form->UnloadTips();
    EXPECT_FALSE(form->m_oGlimmerbox);
    EXPECT_TRUE(testsupport::PumpUntil([] { return ShownTipWindows() == 0; }, 3000));
    form->UnloadTips();  // none held: nothing
}

// Notes the path of each sound and plays nothing.
class RecordingWaves : public sound::IWavePlayer {
public:
    std::vector<std::string> played;
    void PlayWave(const std::string& path) override { played.push_back(path); }
};

TEST_F(SavedURLsForm, AboutBoxShowsWithItsSoundAndCloses) {
    RecordingWaves waves;
    sound::SetWavePlayer(&waves);
    bool open = false;
    // Queued before the click, because hmuAbout_Click returns only once the box is closed. The
    // queued call runs inside the box's own event loop, waits for it and presses OK. It can
    // capture locals by reference because they outlive the click.
    wxTheApp->CallAfter([&] {
        open = testsupport::PumpUntil([] { return frmAbout::Open() != nullptr; }, 5000);
        if (frmAbout* box = frmAbout::Open()) box->cmdOK_Click();
    });
    form->hmuAbout_Click();
    // The player is a local of this test, so the global pointer must not keep it.
    sound::SetWavePlayer(nullptr);
    EXPECT_TRUE(open);
    EXPECT_EQ(nullptr, frmAbout::Open());
    EXPECT_EQ((std::vector<std::string>{shell::ProgramFolder() + "/about.wav"}), waves.played);
}

TEST_F(SavedURLsForm, MakersPagesAreAskedOfTheUpdateServersHost) {
    Pages pages;
    pages.Add("tabrelle", "<html><head><title>Maker</title></head><body>maker</body></html>");
    StartPanels();
    // Points the maker's host at the test server, port included, so the menu commands ask there
    // and not on the network.
    SetRegStr(update::kSettingsKey, "UpdateHost", "127.0.0.1:" + std::to_string(pages.port()), HKEY_LOCAL_MACHINE,
              true);
    form->hmuHelpCorvalen_Click();
    // The line end in the search text tells "/tabrelle" apart from "/tabrelle/support.htm". No
    // support page is served, since only the request counts.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return pages.RequestLog().find("/tabrelle\n") != std::string::npos; },
                                       20000))
        << pages.RequestLog();
    form->hmuHelpCorvalenSupportPage_Click();
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return pages.RequestLog().find("/tabrelle/support.htm") != std::string::npos; }, 20000))
        << pages.RequestLog();
    EXPECT_EQ(0, PanelUBound());  // both in the active panel
    // The fixture does not clear this key, so the test removes it itself and later tests do not
    // inherit the host.
    DeleteRegKey(HKEY_LOCAL_MACHINE, update::kSettingsKey, true);
}

// ---- the wipe command with the real wiper ----

wxTopLevelWindow* WipeDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName() == "frmWiper" && w->IsShown()) return static_cast<wxTopLevelWindow*>(w);
    return nullptr;
}

// Sends the button the events of a real click, in order: motion, left down, left up. They go
// straight to the window, so the position of the real pointer plays no part.
void PressOk() {
    wxWindow* b = wxWindow::FindWindowByName("cbOk", WipeDialog());
    ASSERT_NE(nullptr, b);
    for (wxEventType t : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(t);
        e.SetPosition(wxPoint(5, 5));
        if (t == wxEVT_LEFT_DOWN) e.SetLeftDown(true);
        e.SetEventObject(b);
        b->ProcessWindowEvent(e);
    }
}

// Adds the real wiper module, a program folder of its own and the three stores the wipe works on.
class WipeCommand : public SavedURLsForm {
protected:
    void SetUp() override {
        SavedURLsForm::SetUp();
        // The library in a program folder of the test's own, where its list goes.
        fs::copy_file(testsupport::BinDir() / "Ov_Wiper.so", program.path() / "Ov_Wiper.so");
        wiper = std::make_unique<testsupport::RegisteredModule>(program.path() / "Ov_Wiper.so");
        ASSERT_TRUE(wiper->ok());
        shell::SetProgramFolderForTests(program.path().string());
        // The profile variables must be set before this runs, since a string cannot be built from
        // a null getenv result.
        const std::string data = std::getenv("XDG_DATA_HOME");
        cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/tabrelle/Content.IE5";
        history = data + "/tabrelle/History/History.IE5";
        cookies = data + "/tabrelle/Cookies";
        for (const auto& p : {cache, history, cookies}) fs::create_directories(p);
        // Choices or a run-once entry left by an earlier test would change what the dialog offers
        // and what the expectations find.
        DeleteRegKey(HKEY_CURRENT_USER, wipe::kSetupKey, true);
        DeleteRegKey(HKEY_LOCAL_MACHINE, shell::kRunOnceKey, true);
    }
    void TearDown() override {
        shell::SetProgramFolderForTests("");
        SavedURLsForm::TearDown();
    }
    // Runs the command; `drive` plays the user once the dialog is up.
    bool Run(std::function<void()> drive) {
        bool shown = false;
        // Queued first because OmuClean_Click holds control while its dialog is open. If no dialog
        // comes up within five seconds, drive is skipped and Run returns false.
        wxTheApp->CallAfter([&] {
            if (!testsupport::PumpUntil([] { return WipeDialog() != nullptr; }, 5000)) return;
            shown = true;
            drive();
            // Closes a dialog that drive left open, as the click would not return otherwise.
            if (WipeDialog()) WipeDialog()->Close();
        });
        form->OmuClean_Click();
        testsupport::RunEventsFor(100);
        return shown;
    }

    // Declared before the module, so it is destroyed after it: the library is released before its
    // folder goes.
    testsupport::TempDir program;
    std::unique_ptr<testsupport::RegisteredModule> wiper;
    testsupport::MessageBoxScript script;  // the wiper's own boxes
    std::string cache, history, cookies;
};

TEST_F(WipeCommand, TheStoresAreWipedAndTheChoicesAndTheDeleterRemembered) {
    ASSERT_TRUE(testsupport::WriteFile(cache + "/page.htm", "page"));
    ASSERT_TRUE(testsupport::WriteFile(history + "/index.dat", "visits"));
    ASSERT_TRUE(testsupport::WriteFile(cookies + "/cookies.sqlite", "cookie"));
    fs::create_directories(cache + "/locked");
    ASSERT_TRUE(testsupport::WriteFile(cache + "/locked/kept.bin", "kept"));
    if (!g_privateMounts) std::fprintf(stderr, "no private mount namespace: nothing is made undeletable\n");
    if (g_privateMounts) {
        // Two steps are needed, because a plain bind mount ignores the read-only flag and only the
        // remount applies it. On a read-only mount deleting fails even for root, which file
        // permissions would not ensure.
        ASSERT_EQ(0, mount((cache + "/locked").c_str(), (cache + "/locked").c_str(), nullptr, MS_BIND, nullptr));
        ASSERT_EQ(0, mount(nullptr, (cache + "/locked").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
    }
    form->tbURL->Append("http://typed.test/");
    form->tbURL->Append("http://typed2.test/");
    // Makes the wiper show its folders in message boxes, which the five recorded prompts below
    // rely on.
    SetRegStr(wipe::kSetupKey, "WipeDefsShowPaths", "True", HKEY_CURRENT_USER, true);

    ASSERT_TRUE(Run([] { PressOk(); }));
    // Detached before any expectation can end the test, so the folder can be cleaned up later.
    if (g_privateMounts) umount2((cache + "/locked").c_str(), MNT_DETACH);

    // The five folders, History to Windows, as the dialog holds them.
    ASSERT_EQ(5u, prompter.boxes.size());
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/tabrelle/";
    EXPECT_EQ((std::vector<std::string>{"History Path|" + history + "/", "Cache Path|" + cache + "/",
                                        "Cookie Path|" + cookies + "/", "Profile Path|" + data,
                                        "Windows Path|" + data}),
              prompter.boxes);
    EXPECT_FALSE(fs::exists(cache + "/page.htm"));
    EXPECT_EQ("cookie", testsupport::ReadFile(cookies + "/cookies.sqlite"));  // not ticked by default
    EXPECT_EQ(0u, form->tbURL->GetCount());                                   // ClearHistory
    EXPECT_EQ("6", GetRegStr(wipe::kSetupKey, "WipeDefs", HKEY_CURRENT_USER, true, "none"));
    EXPECT_EQ(program.path().string() + "/Ov_Deleter",
              GetRegStr(shell::kRunOnceKey, wipe::kRunOnceValue, HKEY_LOCAL_MACHINE, true, "none"));
    if (g_privateMounts) {
        // The file that could not be deleted has to be listed in the program folder for the
        // deleter registered above.
        EXPECT_NE(std::string::npos, testsupport::ReadFile(program / "runonce.dat").find(cache + "/locked/kept.bin"));
    }
    EXPECT_FALSE(form->oWiper);

    // The choices are offered again; a stored mask out of range counts as 6.
    SetRegStr(wipe::kSetupKey, "WipeDefsShowPaths", "False", HKEY_CURRENT_USER, true);
    SetRegStr(wipe::kSetupKey, "WipeDefs", "18", HKEY_CURRENT_USER, true);
    bool cookiesTicked = false;
    // This run only reads the check box and presses nothing. Run then closes the dialog.
    ASSERT_TRUE(Run([&] {
        auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("ckCookies", WipeDialog()));
        cookiesTicked = box && box->GetValue();
    }));
    EXPECT_TRUE(cookiesTicked);
}

TEST_F(WipeCommand, AnUnsafeFolderIsRefusedWithoutADialog) {
    // A home folder that is the cookie folder: the wipe would empty it.
    const std::string home = std::getenv("HOME");
    setenv("HOME", cookies.c_str(), 1);
    bool shown = false;
    // Runs inside the dialog's loop if one opens, otherwise in RunEventsFor below. That call must
    // stay, as it runs the queued check while shown still exists.
    wxTheApp->CallAfter([&] { shown = WipeDialog() != nullptr; });
    form->OmuClean_Click();
    // Restored before the expectations, so that nothing after the click sees the cookie folder as
    // home.
    setenv("HOME", home.c_str(), 1);
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(shown);
    EXPECT_EQ(nullptr, WipeDialog());
    EXPECT_FALSE(form->oWiper);
    EXPECT_NE(std::string::npos, LastErrorMessage.find("The cache and history were not cleared."));
    EXPECT_NE(std::string::npos, LastErrorMessage.find("home folder"));
}

}  // namespace
}  // namespace tabrelle
