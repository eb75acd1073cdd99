// The options dialog under the toolkit, with a recording main window, the
// real push-button and picture modules, a real registry and help book, and
// a real mail server on 127.0.0.1:25 (the test runs in a private network).
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <deque>
#include <filesystem>

#include "app/dialogs/options/frmAlertConfig.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "app/panels/panelhost.h"
#include "app/panels/testing/recordinghost.h"
#include "platform/com/com.h"
#include "platform/registry/winreg.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/smtp/smtp_testing.h"
#include "platform/testsupport/module.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::options;

namespace {

// Brings the toolkit up once for the whole run. googletest calls SetUp before the first test and
// builds each fixture after that, so RecordingHost can create a wxFrame in its constructor.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
    }
};
// Registered during static initialization, because googletest must know its environments before
// the tests start. It takes ownership of the object, so nothing here deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Stands in for the main window behind the dialog. Most calls append a name to calls, so tests can
// check how often and in what order the dialog made them; enabling and disabling also set
// mainEnabled, and status text is kept by panel number.
class RecordingHost final : public IOptionsHost {
public:
    RecordingHost() { frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(50, 50), wxSize(900, 700)); }
    // A wxFrame goes through Destroy rather than delete, so that events still queued for it don't
    // reach a freed window.
    ~RecordingHost() override { frame->Destroy(); }
    wxFrame* frame;
    std::vector<std::string> calls;
    std::map<int, std::string> status;
    // Starts false, so a test that finds it true knows the dialog enabled the main window. The
    // modal test sets it to true first, because there the disabling has to show as well.
    bool mainEnabled = false;
    std::string url = "http://www.pages.example.org/index.html";
    // Compares whole strings, so the panel number is part of the match: "Reload:0" doesn't count
    // "Reload:1".
    int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }

    wxWindow* MainForm() override { return frame; }
    void EnableMainWindow(bool e) override {
        mainEnabled = e;
        calls.push_back(e ? "Enable" : "Disable");
    }
    void ShowMainWindow() override { calls.push_back("Show"); }
    void SetupCoolbar() override { calls.push_back("SetupCoolbar"); }
    std::string ActivePanelLocationURL() override { return url; }
    void SetStatusPanelText(int p, const std::string& t) override { status[p] = t; }
    void RefreshGridRows() override { calls.push_back("RefreshGridRows"); }
    void AdjustGridWidth(bool) override { calls.push_back("AdjustGridWidth"); }
    void RedrawAllThumbs() override { calls.push_back("RedrawAllThumbs"); }
    void SetActivePageSizeTrigger() override { calls.push_back("PageSizeTrigger"); }
    // With two panels, a full reload leaves exactly "Reload:0" and "Reload:1" in calls.
    int PanelCount() override { return 2; }
    void ReloadCurrentURL(int p) override { calls.push_back("Reload:" + std::to_string(p)); }
    void SaveToolbarSettings() override { calls.push_back("SaveToolbarSettings"); }
    void EnableTimerFixAssociations() override { calls.push_back("TimerFixAssociations"); }
};

// Scripted answers for message and input boxes; records what was shown.
class Script final : public IPrompter {
public:
    struct Shown {
        std::string prompt, title;
        unsigned flags;
    };
    std::vector<Shown> shown;
    std::deque<int> answers;
    std::deque<std::pair<bool, std::string>> inputs;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        shown.push_back({prompt, title, flags});
        // With no answer left the box returns vbOK, which is neither vbYes nor vbNo. A test that
        // reaches a yes/no question has to queue its answer beforehand.
        if (answers.empty()) return vbOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Input boxes share shown with the message boxes, with flags 0, but only they add to defaults.
    // The two vectors therefore have matching indexes only while no message box has come up. With
    // no input left it acts as a cancelled box and leaves answer untouched.
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& answer) override {
        shown.push_back({prompt, title, 0});
        defaults.push_back(def);
        if (inputs.empty()) return false;
        auto [ok, text] = inputs.front();
        inputs.pop_front();
        answer = text;
        return ok;
    }
    std::vector<std::string> defaults;
};

// Each test gets a fresh registry file, fresh global settings and its own recording host and
// prompter. Most tests call Open, drive the dialog through Click, Key or its public handlers, and
// then compare the controls, Settings, the registry and the recorded calls.
class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The database is closed before its files go, so the next access opens a new one instead
        // of going on with the deleted file. The -wal file can hold committed data that isn't in
        // the main file yet, so it has to go too. Removing a file that doesn't exist is no error.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        std::filesystem::remove(registry::DatabasePath() + "-wal");
        // Settings and Flags are globals that outlive a test, so they are put back to their
        // initial values here.
        Settings = SettingsValues{};
        Flags = ProgramFlags{};
        Flags.AppClosing = true;  // reports are recorded, not shown
        LastErrorMessage.clear();
        SetMainWindow(&main);
        InstallRegistryErrorReport();
        // Each test starts from an empty registry: the modules register into it.
        for (const char* m : {"OVCB_MODULE", "PICTURES_MODULE"}) {
            // REGSVR and both module variables must be set in the environment. A failed
            // registration ends SetUp; googletest then skips the test body but still runs
            // TearDown, which is why TearDown checks dialog for null.
            std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(m) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str())) << m;
        }
        SetRegStr(kIEKey, "Version", "11.0.2.42", HKEY_LOCAL_MACHINE, true);
        // Both globals refer to an object that the fixture's placeholder member holds. TearDown
        // sets them to null before that member is destroyed.
        CloseButtonPicture = CloseButtonGreyPicture = placeholder.get();
        // Runs after the registry has been emptied and refilled, so no value saved by an earlier
        // test can come back into the settings.
        GetSetupValues();
        SetPrompter(&script);
    }
    void TearDown() override {
        // Destroy defers the deletion of a top-level window until events run, hence the short
        // event loop after it. The dialog keeps a reference to host, so it must be gone while the
        // fixture's members still exist, and the prompter stays installed until then.
        if (dialog) dialog->Destroy();
        testsupport::RunEventsFor(50);
        SetPrompter(nullptr);
        CloseButtonPicture = CloseButtonGreyPicture = nullptr;
        SetMainWindow(nullptr);
        shell::CloseHelp();
    }
    // Shows the dialog without a modal loop, so the test goes on while it is open. ShowModalFrom
    // would disable the main window, so Open does that itself and then clears calls, leaving just
    // what the dialog does from here on.
    frmAlertConfig& Open() {
        host.EnableMainWindow(false);
        host.calls.clear();
        dialog = new frmAlertConfig(host);
        dialog->Show();
        testsupport::RunEventsFor(100);
        return *dialog;
    }
    // A user's click on a box, through the box's own event.
    void Click(Check c) {
        wxCheckBox* b = dialog->Boxes[c];
        // SetValue sends no event, so the click is made in two steps: the new state first, as the
        // toolkit does it, then the event with the same state in its int. The handlers have run by
        // the time ProcessWindowEvent returns.
        b->SetValue(!b->GetValue());
        wxCommandEvent e(wxEVT_CHECKBOX, b->GetId());
        e.SetEventObject(b);
        e.SetInt(b->GetValue() ? 1 : 0);
        b->ProcessWindowEvent(e);
    }
    bool Key(int code, bool shift) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = code;
        e.m_shiftDown = shift;
        e.SetEventObject(dialog);
        // A key counts as taken when a handler processed the event and didn't skip it. A skipped
        // key would go on to the focused control, so the result is false for it.
        const bool skipped = !dialog->ProcessWindowEvent(e) || e.GetSkipped();
        return !skipped;
    }
    // IsShown gives a page's own flag, so a page counts as visible even if a parent window is
    // hidden.
    int VisiblePages() const {
        int n = 0;
        for (wxPanel* p : dialog->frTabFrame) n += p->IsShown() ? 1 : 0;
        return n;
    }

    struct Placeholder final : com::DispatchObject {
        Placeholder() : DispatchObject(IID_IDispatch) {}
    };
    ComPtr<Placeholder> placeholder = com::MakeObject<Placeholder>();
    tabrelle::testing::RecordingMainWindow main;
    RecordingHost host;
    Script script;
    frmAlertConfig* dialog = nullptr;
};

TEST_F(OptionsDialog, OpensOnTheFirstTabWithTheDefaultsAndOnePageAtATime) {
    frmAlertConfig& d = Open();
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    EXPECT_EQ("Tabrelle Configuration", d.GetTitle());
    EXPECT_EQ(1, d.SelectedTab());
    EXPECT_TRUE(d.OKButton.Made() && d.CancelButton.Made() && d.cbHelp.Made());
    EXPECT_TRUE(d.imgStatusPopUp->GetBitmap().IsOk());
    // Tabs and frTabFrame count from 0 while tab numbers count from 1, so index 5 is tab 6.
    EXPECT_EQ("URLs to Allow PopUPs from", d.Tabs[5]->GetToolTipText());
    EXPECT_FALSE(d.Boxes[ckDetectChanges]->GetValue());
    EXPECT_FALSE(d.frSliderFrame->IsEnabled());
    EXPECT_FALSE(d.Slider1->IsEnabled());
    EXPECT_FALSE(d.Boxes[ckSendEMail]->IsEnabled());
    EXPECT_FALSE(d.Boxes[ckShowPageChangeDialogBox]->IsEnabled());
    EXPECT_FALSE(d.Boxes[ckTextSizeChangeOnly]->IsEnabled());
    EXPECT_EQ(1, d.Slider1->GetValue());
    // The label follows the slider position, not the stored threshold: position 1 shows 28594
    // while Settings.SizeChangeThreshold is still 100, as the Cancel test finds. OK is what stores
    // 28594.
    EXPECT_EQ("28594", d.lbValue->GetLabel());
    EXPECT_EQ(StringTableText(134), d.lbPopUPBypass->GetLabel().ToStdString());

    // The first pixel below the tab buttons. With a button at y 4 and 26 high, rows 4 to 29 are
    // taken and rowBottom is 30, so a page may start at exactly 30.
    const int rowBottom = d.Tabs[0]->GetPosition().y + d.Tabs[0]->GetSize().y;
    for (int tab = 1; tab <= kTabCount; ++tab) {
        SCOPED_TRACE(tab);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, d.Tabs[tab - 1]->GetId());
        e.SetEventObject(d.Tabs[tab - 1]);
        d.Tabs[tab - 1]->ProcessWindowEvent(e);
        EXPECT_EQ(tab, d.SelectedTab());
        EXPECT_EQ(1, VisiblePages());
        EXPECT_TRUE(d.frTabFrame[tab - 1]->IsShown());
        // The page is compared with the tab row in parent coordinates; the checks after this use
        // screen coordinates, because the strip and the push buttons don't share the page's
        // parent.
        EXPECT_GE(d.frTabFrame[tab - 1]->GetPosition().y, rowBottom);
        // The page stays inside the strip, above the buttons.
        const wxRect page = d.frTabFrame[tab - 1]->GetScreenRect();
        EXPECT_LE(page.GetBottom(), d.TabStrip1->GetScreenRect().GetBottom());
        EXPECT_LT(page.GetBottom(), d.OKButton.Window()->GetScreenRect().GetTop());
    }
    // The buttons in one row, Help at the strip's right edge.
    EXPECT_EQ(d.OKButton.Window()->GetPosition().y, d.cbHelp.Window()->GetPosition().y);
    EXPECT_LT(d.OKButton.Window()->GetPosition().x, d.CancelButton.Window()->GetPosition().x);
    // Help's design width is 1215 twips, 81 pixels at 96 DPI.
    EXPECT_EQ(d.TabStrip1->GetRect().GetRight() + 1 - 81, d.cbHelp.Window()->GetPosition().x);
    // Every tab's caption fits.
    for (wxToggleButton* t : d.Tabs) EXPECT_GE(t->GetSize().x, t->GetBestSize().x) << t->GetLabel();
}

TEST_F(OptionsDialog, BoxesFollowTheirRulesAndCancelChangesNothing) {
    frmAlertConfig& d = Open();
    Click(ckDetectChanges);
    EXPECT_TRUE(d.frSliderFrame->IsEnabled());
    EXPECT_TRUE(d.Boxes[ckSendEMail]->IsEnabled());
    // Setting the slider sends no event, so the test sends one with the same position, and control
    // and event agree.
    d.Slider1->SetValue(10);
    wxCommandEvent moved(wxEVT_SLIDER, d.Slider1->GetId());
    moved.SetInt(10);
    d.Slider1->ProcessWindowEvent(moved);
    EXPECT_EQ("1000", d.lbValue->GetLabel());
    Click(ckTextSizeChangeOnly);
    // The slider stays at 10, but text size has its own scale: the same position now reads 58
    // instead of 1000, so the box has to refresh the label too.
    EXPECT_EQ("58", d.lbValue->GetLabel());
    // The master pop-up box drags the other two along.
    Click(ckStopPop);
    EXPECT_TRUE(d.Boxes[ckStopOpenOnClose]->GetValue());
    EXPECT_FALSE(d.Boxes[ckStopNewWindow]->GetValue());
    EXPECT_FALSE(d.Boxes[ckStopOpenOnClose]->IsEnabled());
    // The default-browser question: No checks the box again.
    script.answers = {vbNo};
    Click(ckCheckAssoc);
    EXPECT_TRUE(d.Boxes[ckCheckAssoc]->GetValue());
    ASSERT_EQ(1u, script.shown.size());

    d.CancelButton_Click();
    EXPECT_TRUE(host.mainEnabled);
    EXPECT_EQ(1, host.Count("Show"));
    EXPECT_EQ(0, host.Count("Reload:0"));
    // Each value is the one in effect before the dialog opened, although the slider, the detect
    // box and the pop-up box were all changed in it.
    EXPECT_EQ(1, Settings.SizeChangeSlider);
    EXPECT_EQ(100, Settings.SizeChangeThreshold);
    EXPECT_FALSE(Settings.DetectPageChanges);
    EXPECT_TRUE(Settings.StopPopUps);
    EXPECT_EQ("<none>", GetRegStr(kSetupKey, "SizeChangeSlider", HKEY_CURRENT_USER, true, "<none>"));
}

TEST_F(OptionsDialog, OkAppliesAndGivesTheMainWindowBack) {
    frmAlertConfig& d = Open();
    Click(ckDetectChanges);
    Click(ckSendEMail);
    d.tbMailAddress->ChangeValue("a@example.org");
    d.tbSMTPFrom->ChangeValue("me@example.org");
    // Blanks alone count as a missing server. OK then warns, keeps the dialog open and stores
    // nothing, not even the boxes that have no part in the mail settings.
    d.tbSMTPServer->ChangeValue("  ");
    d.OKButton_Click();
    ASSERT_EQ(1u, script.shown.size());
    EXPECT_EQ(kMailFieldsWarning, script.shown[0].prompt);
    EXPECT_EQ("Warning", script.shown[0].title);
    EXPECT_TRUE(d.IsShown() && d.IsEnabled());
    EXPECT_FALSE(Settings.DetectPageChanges);
    EXPECT_EQ(0, host.Count("Reload:0"));

    // The trailing blank is there to be trimmed: the stored server must be "mail.example.org"
    // without it.
    d.tbSMTPServer->ChangeValue("mail.example.org ");
    Click(ckPanelNoResizeOnRedraw);
    d.OKButton_Click();
    EXPECT_TRUE(Settings.DetectPageChanges && Settings.SendEMailAlerts);
    EXPECT_EQ("mail.example.org", Settings.SMTPServer);
    EXPECT_EQ("True", GetRegStr(kSetupKey, "DetectPageChanges", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ(28594, Settings.SizeChangeThreshold);
    EXPECT_EQ(1, host.Count("Reload:0"));
    EXPECT_EQ(1, host.Count("Reload:1"));
    EXPECT_EQ(1, host.Count("RedrawAllThumbs"));
    EXPECT_EQ(1, host.Count("PageSizeTrigger"));
    EXPECT_EQ(1, host.Count("TimerFixAssociations"));
    EXPECT_EQ("Stop PopUps: ON", host.status[6]);
    EXPECT_TRUE(host.mainEnabled);
    // The cool bar is rebuilt last, after the main window is back.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ("SetupCoolbar", host.calls.back());
    EXPECT_FALSE(d.IsShown());
}

TEST_F(OptionsDialog, EscIsCancel) {
    frmAlertConfig& d = Open();
    d.SetFocus();
    // Without OK the new position must not reach Settings, where SizeChangeSlider stays 1.
    d.Slider1->SetValue(10);
    EXPECT_TRUE(Key(WXK_ESCAPE, false));
    // Esc is taken at once, but the dialog may close in a later event, so events are pumped for up
    // to two seconds.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !d.IsShown(); }, 2000));
    EXPECT_TRUE(host.mainEnabled);
    EXPECT_EQ(1, host.Count("Show"));
    EXPECT_EQ(1, Settings.SizeChangeSlider);
}

TEST_F(OptionsDialog, CloseBoxOnlyUnloads) {
    frmAlertConfig& d = Open();
    Click(ckLoadHomePage);
    d.Close();
    EXPECT_TRUE(host.mainEnabled);
    // The click had cleared the box, so true here means the close box dropped the change.
    EXPECT_TRUE(Settings.LoadHomePageOnStart);
    EXPECT_EQ(0, host.Count("Reload:0"));
}

TEST_F(OptionsDialog, BypassListAddAndDeleteThroughTheDialog) {
    Settings.PopUpBypassURLs = {"kept.org", "", "other.org"};
    // Entries are stored under their position in the list, counted from 0. Registry and Settings
    // are filled alike before Open, because the list box is filled while the dialog loads.
    SetRegStr(kBypassKey, "0", "kept.org", HKEY_CURRENT_USER, true);
    SetRegStr(kBypassKey, "1", "other.org", HKEY_CURRENT_USER, true);
    Settings.PopUpBypassURLs = {"kept.org", "other.org"};
    frmAlertConfig& d = Open();
    ASSERT_EQ(2u, d.lstPopUpBypass->GetCount());
    d.cbAddURLtoBypass_Click();
    ASSERT_EQ(3u, d.lstPopUpBypass->GetCount());
    EXPECT_EQ("example.org", d.lstPopUpBypass->GetString(2));
    d.cbAddURLtoBypass_Click();  // again
    ASSERT_EQ(1u, script.shown.size());
    EXPECT_EQ("This Domain, example.org, is already in the bypass list.", script.shown[0].prompt);
    EXPECT_EQ("Error!", script.shown[0].title);
    // The mask keeps the icon bits, so the check doesn't depend on which buttons the box has.
    EXPECT_EQ(vbCritical, script.shown[0].flags & kIconMask);
    EXPECT_EQ(script.shown[0].prompt, LastErrorMessage);

    d.lstPopUpBypass->SetSelection(1);
    script.answers = {vbNo};
    d.mnuPopUpBypassDelete_Click();
    EXPECT_EQ(3u, d.lstPopUpBypass->GetCount());
    EXPECT_EQ("Delete other.org?", script.shown.back().prompt);
    EXPECT_EQ("Delete from Bypass list", script.shown.back().title);
    // other.org is still selected after the No, so the same menu command asks about it again.
    script.answers = {vbYes};
    d.mnuPopUpBypassDelete_Click();
    ASSERT_EQ(2u, d.lstPopUpBypass->GetCount());
    EXPECT_EQ("example.org", d.lstPopUpBypass->GetString(1));
    // Deleting closes the gap: example.org moves from 2 to 1 in the list box and in the registry,
    // and the value named "2" is removed, so the stored names stay consecutive.
    EXPECT_EQ("example.org", GetRegStr(kBypassKey, "1", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ("<none>", GetRegStr(kBypassKey, "2", HKEY_CURRENT_USER, true, "<none>"));
}

TEST_F(OptionsDialog, ExtensionEditorsStoreAtOnce) {
    frmAlertConfig& d = Open();
    // Set after Open, because the editor reads the list from Settings at the click and offers it
    // joined with commas.
    Settings.ImageSlideShowMM = {"jpg", "gif"};
    script.inputs = {{true, "JPG, .Png ,,gif"}, {true, ""}, {false, ""}};
    d.EditExtensions_Click(2);
    EXPECT_EQ("jpg,gif", script.defaults[0]);
    EXPECT_EQ("Image Types for Slideshow", script.shown[0].title);
    // "JPG, .Png ,,gif" is split at the commas; blanks and the leading dot are dropped, letters
    // are lowered and the empty piece is left out, giving jpg, png, gif.
    EXPECT_EQ((std::vector<std::string>{"jpg", "png", "gif"}), Settings.ImageSlideShowMM);
    EXPECT_EQ("jpg,png,gif", GetRegStr(kSetupKey, "ImageSlideShowMM", HKEY_CURRENT_USER, true, ""));
    // The next two answers are an empty text with OK and a cancelled box. Neither may change the
    // list, so an empty answer doesn't clear it.
    d.EditExtensions_Click(2);
    d.EditExtensions_Click(2);
    EXPECT_EQ((std::vector<std::string>{"jpg", "png", "gif"}), Settings.ImageSlideShowMM);
    // Cancel does not take it back.
    d.CancelButton_Click();
    EXPECT_EQ("jpg,png,gif", GetRegStr(kSetupKey, "ImageSlideShowMM", HKEY_CURRENT_USER, true, ""));
}

// Makes the help book the way the build does, from the project's topics.
bool MakeBook(const std::filesystem::path& out) {
    // CMake needs the -D definitions before -P, since the script sees only variables defined ahead
    // of it.
    const std::string cmd = std::string(std::getenv("CMAKE")) + " -DSOURCE=" +
                            (testsupport::SourceDir() / "assets" / "help").string() + " -DOUTPUT=" + out.string() +
                            " -DNAME=Tabrelle -P " + std::getenv("HELP_BOOK_SCRIPT") + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Returns the page in the first help frame among the top-level windows, or an empty string when no
// help is open.
std::string OpenedHelpPage() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w))
            if (wxHtmlHelpWindow* hw = frame->GetHelpWindow())
                return hw->GetHtmlWindow()->GetOpenedPage().ToStdString();
    return {};
}

TEST_F(OptionsDialog, F1OpensTheTopicOfTheTab) {
    testsupport::TempDir folder;
    ASSERT_TRUE(MakeBook(folder / "help"));
    shell::SetProgramFolderForTests(folder.path().string());
    frmAlertConfig& d = Open();
    d.TabStrip1_Click(6);
    // Shift+F1 isn't the dialog's key: it has to be passed on and must open nothing. It is tried
    // first, while no help window exists that could hide a mistake.
    EXPECT_FALSE(Key(WXK_F1, true));
    EXPECT_TRUE(OpenedHelpPage().empty());
    EXPECT_TRUE(Key(WXK_F1, false));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    EXPECT_NE(std::string::npos, OpenedHelpPage().find("configure_stop_popups_options.htm")) << OpenedHelpPage();
    for (int tab = 1; tab <= kTabCount; ++tab) {
        d.TabStrip1_Click(tab);
        d.cbHelp_Click();
        EXPECT_NE(std::string::npos, OpenedHelpPage().find(HelpTopicForTab(tab))) << tab;
    }
    // Help is closed before the program folder changes, so the next F1 has to look for the book
    // again and can't reuse the open one.
    shell::CloseHelp();

    testsupport::TempDir empty;
    shell::SetProgramFolderForTests(empty.path().string());
    // F1 counts as taken even when no book is found; the failure shows in LastErrorMessage, whose
    // start is compared.
    EXPECT_TRUE(Key(WXK_F1, false));
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - Unable to load help file.", 0)) << LastErrorMessage;
    // TearDown doesn't reset the program folder, so it is done here for the tests that follow.
    shell::SetProgramFolderForTests("");
}

TEST_F(OptionsDialog, TestMailSendsTheTypedValues) {
    smtptesting::SmtpSink sink;
    ASSERT_TRUE(sink.ok());
    // Differs from the typed server on purpose. With the field empty the dialog must report
    // missing values instead of falling back on this one, and sending must leave it as it is.
    Settings.SMTPServer = "stored.example.org";
    frmAlertConfig& d = Open();
    d.TabStrip1_Click(2);
    d.tbMailAddress->ChangeValue("one@example.org; two@example.org");
    d.tbSMTPFrom->ChangeValue("Tester <me@example.org>");
    d.tbSMTPServer->ChangeValue("");
    d.cbTest_Email_Click();
    ASSERT_EQ(1u, script.shown.size());
    EXPECT_EQ(kTestMailMissing, script.shown[0].prompt);
    EXPECT_TRUE(d.IsEnabled());
    EXPECT_TRUE(sink.Messages().empty());

    d.tbSMTPServer->ChangeValue("127.0.0.1");
    d.cbTest_Email_Click();
    ASSERT_EQ(2u, script.shown.size());  // the notice, and no failure
    EXPECT_EQ(TestMailNotice(), script.shown[1].prompt);
    EXPECT_EQ("E-Mail Test", script.shown[1].title);
    // IsThisEnabled reads the button's own state; IsEnabled would also depend on its parents.
    EXPECT_TRUE(d.cbTest_Email->IsThisEnabled());
    const auto got = sink.Messages();
    ASSERT_EQ(1u, got.size());
    // The envelope gets the bare address without the display name, and the recipient field is
    // split at the semicolon into two recipients.
    EXPECT_EQ("me@example.org", got[0].mailFrom);
    EXPECT_EQ((std::vector<std::string>{"one@example.org", "two@example.org"}), got[0].rcptTo);
    EXPECT_EQ("Tabrelle Alert - Test", got[0].Header("Subject"));
    EXPECT_EQ(0u, got[0].body.find("Tabrelle Test Message"));
    EXPECT_EQ(0u, got[0].Header("Content-Type").find("text/plain"));
    EXPECT_EQ("stored.example.org", Settings.SMTPServer);  // nothing stored

    d.tbMailAddress->ChangeValue("refuse@example.org");
    d.cbTest_Email_Click();
    // Two boxes from before, then the notice and the failure. The refused message isn't kept, so
    // the sink still holds one.
    ASSERT_EQ(4u, script.shown.size());
    EXPECT_EQ(kTestMailFailed, script.shown[3].prompt);
    EXPECT_EQ(vbCritical, script.shown[3].flags & kIconMask);
    EXPECT_EQ(1u, sink.Messages().size());
}

TEST_F(OptionsDialog, TestMailIgnoresASecondClickAndACloseWhileSending) {
    smtptesting::SmtpSink sink;
    ASSERT_TRUE(sink.ok());
    // The send lets events run through the panels' host.
    tabrelle::testing::RecordingPanelHost panels;
    SetPanelHost(&panels);
    frmAlertConfig& d = Open();
    d.TabStrip1_Click(2);
    d.tbMailAddress->ChangeValue("one@example.org");
    d.tbSMTPFrom->ChangeValue("me@example.org");
    d.tbSMTPServer->ChangeValue("127.0.0.1");
    bool disabledWhileSending = false;
    // Runs from inside the send, while cbTest_Email_Click is still on the stack. The nested call
    // must return without a second notice or message.
    panels.onDoEvents = [&] {
        disabledWhileSending = !d.cbTest_Email->IsThisEnabled();
        d.cbTest_Email_Click();
    };
    d.cbTest_Email_Click();
    EXPECT_TRUE(disabledWhileSending);
    EXPECT_EQ(1u, script.shown.size());  // one notice: the second click did nothing
    EXPECT_EQ(1u, sink.Messages().size());
    EXPECT_TRUE(d.cbTest_Email->IsThisEnabled());

    // Closed during a send that fails: no box over a closed dialog.
    d.tbMailAddress->ChangeValue("refuse@example.org");
    panels.onDoEvents = [&] { d.Close(); };
    d.cbTest_Email_Click();
    EXPECT_TRUE(host.mainEnabled);
    // One box from the first send plus the new notice; a failure box would make it three.
    EXPECT_EQ(2u, script.shown.size());  // the second notice only
    // panels is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetPanelHost(nullptr);
}

TEST_F(OptionsDialog, ModalFromTheMainWindowAndBackAgain) {
    bool disabledWhileOpen = false;
    // Queued now and run by the modal loop that ShowModalFrom starts. The call blocks until the
    // dialog ends, so the lambda has to be queued before it and must close the dialog itself.
    host.frame->CallAfter([&] {
        frmAlertConfig* d = frmAlertConfig::Loaded();
        ASSERT_NE(nullptr, d);
        disabledWhileOpen = !host.mainEnabled && d->IsModal();
        d->CancelButton_Click();
    });
    host.mainEnabled = true;
    frmAlertConfig::ShowModalFrom(host);
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_TRUE(host.mainEnabled);
    // Lets the pending deletion happen before Loaded is expected to be null. The fixture's dialog
    // pointer was never set here, so TearDown has nothing to destroy.
    testsupport::RunEventsFor(50);
    EXPECT_EQ(nullptr, frmAlertConfig::Loaded());
}

TEST_F(OptionsDialog, LoadStopsWithItsReportWhenThePictureProviderIsMissing) {
    // SetUp has just registered the module, so it is taken out again before the dialog loads.
    ASSERT_EQ(0, testsupport::Regsvr(std::string("-u ") + std::getenv("PICTURES_MODULE")));
    frmAlertConfig& d = Open();
    // Only the start of the report is compared, because an error number follows it.
    EXPECT_EQ(0u, LastErrorMessage.rfind("Configure Form_Load Module Error #: ", 0)) << LastErrorMessage;
    ASSERT_EQ(1u, script.shown.size());
    EXPECT_EQ(LastErrorMessage, script.shown[0].prompt);
    EXPECT_EQ("Error!", script.shown[0].title);
    EXPECT_EQ(vbCritical, script.shown[0].flags & kIconMask);
    EXPECT_TRUE(d.IsShown());
    // The close box still gives the main window back.
    d.Close();
    EXPECT_TRUE(host.mainEnabled);
}

}  // namespace
