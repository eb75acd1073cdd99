// The options dialog's rules, window-free, over a real (temporary) registry.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialogs/options/options_rules.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "platform/com/com.h"
#include "platform/registry/winreg.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::options;
using tabrelle::testing::RecordingMainWindow;
using tabrelle::testing::ScriptedPrompter;

namespace {

std::string Get(const char* key, const std::string& name) {
    return GetRegStr(key, name, HKEY_CURRENT_USER, true, "<none>");
}

// The bypass key's values, by name.
std::map<std::string, std::string> BypassValues() {
    std::map<std::string, std::string> out;
    RegKeyInfo info;
    // A key whose information can't be read gives an empty map, the same result as a key without
    // values; callers can't tell the two apart.
    if (!GetRegKeyInfo(kBypassKey, HKEY_CURRENT_USER, info, true)) return out;
    for (DWORD i = 0; i < info.Values; ++i) {
        // The index is the position in the enumeration, not the value's name. The name is fetched
        // first and then used to read the text, so the result doesn't depend on the order of
        // enumeration.
        const auto name = GetRegItemNamebyItemNum(kBypassKey, static_cast<std::int32_t>(i), HKEY_CURRENT_USER, true, "");
        out[name] = Get(kBypassKey, name);
    }
    return out;
}

// Gives each test its own registry and globals. The settings, flags and pointers set here are
// program-wide, so SetUp overwrites what an earlier test left and TearDown detaches what points
// into this object.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        // The database has to be closed before its file is removed; a connection still open would
        // go on using the old file or block the removal.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        // The write-ahead log goes too, since it can hold changes that are not yet in the main
        // file.
        std::filesystem::remove(registry::DatabasePath() + "-wal");
        Settings = SettingsValues{};
        Flags = ProgramFlags{};
        Flags.AppClosing = true;  // reports are recorded, not shown
        LastErrorMessage.clear();
        SetMainWindow(&main);
        InstallRegistryErrorReport();
        winui::SetScreenDpiForTests(96, 96);
        // Written after the database was deleted, as it would otherwise be lost with the old file.
        SetRegStr(kIEKey, "Version", "11.0.2.42", HKEY_LOCAL_MACHINE, true);
        CloseButtonPicture = CloseButtonGreyPicture = placeholder.get();
        SetPrompter(&prompter);
    }
    void TearDown() override {
        // The prompter and the main window are members of the fixture and are destroyed after
        // TearDown. The global pointers to them are cleared here, so nothing reaches a dead object
        // between tests.
        SetPrompter(nullptr);
        CloseButtonPicture = CloseButtonGreyPicture = nullptr;
        SetMainWindow(nullptr);
        winui::SetScreenDpiForTests(0, 0);
    }
    // Adds no behaviour of its own; it exists so that the two close button pictures have a real
    // object to refer to.
    struct Placeholder final : com::DispatchObject {
        Placeholder() : DispatchObject(IID_IDispatch) {}
    };
    ComPtr<Placeholder> placeholder = com::MakeObject<Placeholder>();
    RecordingMainWindow main;
    ScriptedPrompter prompter;
};

// Records what ApplyOptions asks for as plain strings, with the argument after a colon, so a test
// can count exact calls such as "Reload:2". Status texts are kept by panel number instead, and a
// later text for the same panel replaces the earlier one.
struct RecordingTarget : IOptionsTarget {
    std::vector<std::string> calls;
    std::map<int, std::string> status;
    // ApplyOptions learns the number of panels from here, so the reloads expected are those of
    // panels 0, 1 and 2.
    int panels = 3;
    void SetStatusPanelText(int p, const std::string& t) override { status[p] = t; }
    void RefreshGridRows() override { calls.push_back("RefreshGridRows"); }
    void AdjustGridWidth(bool r) override { calls.push_back(std::string("AdjustGridWidth:") + (r ? "1" : "0")); }
    void RedrawAllThumbs() override { calls.push_back("RedrawAllThumbs"); }
    void SetActivePageSizeTrigger() override { calls.push_back("PageSizeTrigger"); }
    int PanelCount() override { return panels; }
    void ReloadCurrentURL(int p) override { calls.push_back("Reload:" + std::to_string(p)); }
    void SaveToolbarSettings() override {
        calls.push_back("SaveToolbarSettings");
        // Runs the program's own function as well as recording the call, so its registry writes
        // really take place. The namespace qualifier is needed: the bare name would find this
        // member and recurse without end.
        tabrelle::SaveToolbarSettings();
    }
    void EnableTimerFixAssociations() override { calls.push_back("TimerFixAssociations"); }
    int Count(const std::string& c) const { return static_cast<int>(std::count(calls.begin(), calls.end(), c)); }
};

// With k = 20 - position, the text-only figures are 1.5^k rounded: position 10 gives 1.5^10 =
// 57.67, so 58, and position 9 gives 86.50 (just below the half), so 86. Position 20 is the
// exception, 0 where 1.5^0 would be 1. The plain figures rise by 100 a step down to position 10
// and faster below it: position 9 gives 1186, not 1100.
TEST(OptionsThreshold, PositionsPlainAndTextOnly) {
    const struct {
        int position;
        std::int32_t plain, textOnly;
    } rows[] = {{20, 0, 0}, {19, 100, 2}, {10, 1000, 58}, {9, 1186, 86}, {1, 28594, 2217}, {0, 53429, 3325},
                // 1.5^2 = 2.25 and 1.5^3 = 3.375: ordinary rounding.
                {18, 200, 2}, {17, 300, 3}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.plain, SizeChangeThresholdFor(r.position, false)) << r.position;
        EXPECT_EQ(r.textOnly, SizeChangeThresholdFor(r.position, true)) << r.position;
    }
}

// The expected values are spelled out as sums of margins, frame, caption and buttons, so a failure
// shows which part moved. At 15 twips a pixel they are whole numbers, which makes exact comparison
// of doubles dependable.
TEST(OptionsLayout, DialogAndButtonsAndPagesAt96Dpi) {
    LayoutInput in;  // 15 twips a pixel, frame 4, caption 23, edge 2
    in.tabWidth = 9000;
    in.tabHeight = 6600;
    const DialogLayout d = LayOut(in);
    EXPECT_EQ(75, d.tabStrip.left);
    EXPECT_EQ(75, d.tabStrip.top);
    // 150 + 9000 + 120 = 9270: a margin of 75 on both sides of the strip, plus a 4-pixel frame on
    // both sides.
    EXPECT_EQ(2 * 75 + 9000 + 2 * 4 * 15, d.outerWidth);
    // 150 + 6600 + 120 + 345 + 375 = 7590; the caption and one row of buttons are added to the
    // height only.
    EXPECT_EQ(2 * 75 + 6600 + 2 * 4 * 15 + 23 * 15 + 375, d.outerHeight);
    // Help right-aligned with the strip; the other two to its left, one gap apart.
    EXPECT_EQ(75 + 9000 - 1215, d.help.left);
    // Half of what the dialog is wider than the strip, (9270 - 9000) / 2 = 135. Working leftwards
    // from Help at 7860, Cancel starts at 6510 and OK at 5160.
    const double gap = (d.outerWidth - 9000) / 2;  // 135
    EXPECT_EQ(d.help.left - 1215 - gap, d.cancel.left);
    EXPECT_EQ(d.cancel.left - 1215 - gap, d.ok.left);
    EXPECT_EQ(d.help.top, d.ok.top);
    // 6675 + (7590 - 6675 - 375) / 2 - 180 = 6765, which is 90 twips below the strip's lower edge
    // at 6675.
    EXPECT_EQ(75 + 6600 + (d.outerHeight - 6675 - 375) / 2 - 180, d.help.top);
    // Below the strip, inside the dialog.
    EXPECT_GT(d.help.top, d.tabStrip.top + d.tabStrip.height);
    // The outer height includes the caption, so it is taken off first: the buttons end at 7140,
    // above 7590 - 345 = 7245.
    EXPECT_LT(d.help.top + d.help.height, d.outerHeight - 23 * 15);
    // Pages sit below the tab row (caption + edge high) and inside the strip.
    EXPECT_EQ(75 + 30, d.page.left);
    // The tab row counts as 25 pixels, the caption's 23 plus the edge's 2, so the page starts at
    // 75 + 90 + 375 = 540.
    EXPECT_EQ(75 + 90 + 25 * 15, d.page.top);
    EXPECT_EQ(9000 - 105 + 60, d.page.width);
    // The page's own top is subtracted, so a change to the top moves the height with it: 6600 -
    // 540 - 75 = 5985.
    EXPECT_EQ(6600 - d.page.top - 75, d.page.height);

    // Halves round to even where a pixel is not a whole number of twips.
    in.tppX = in.tppY = 12.5;
    // With a one-pixel edge at 12.5 twips, the edge falls exactly on a half, the one case where
    // rounding to even (12) and rounding up (13) differ.
    in.edgeX = in.edgeY = 1;
    const DialogLayout e = LayOut(in);
    // Only the edge is rounded. The strip's offset of five pixels stays at 62.5, so the page
    // starts at 74.5.
    EXPECT_EQ(62.5 + 12, e.page.left);  // 12.5 -> 12
    const PopUpCaptions c = PlacePopUpCaptions(in, e.page, {120, 4000, 3630, 870}, 600);
    // The gap is twice the rounded edge, 2 * 12 = 24, and not the rounded double, 25. That puts
    // the label at 3774.
    EXPECT_EQ(120 + 3630 + 24, c.label12.left);
    EXPECT_EQ(e.page.width - (120 + 3630 + 12), c.label12.width);
    EXPECT_EQ(4000 + 600 + 12, c.label13.top);
}

// GetSetupValues runs on a registry that holds none of the setup values, so what Load receives
// here are the program's defaults.
TEST_F(Options, LoadFromDefaults) {
    GetSetupValues();
    OptionsControls c;
    // The saved-URLs choice is read from the registry and passed separately, because Load takes it
    // as an argument beside the settings.
    c.Load(Settings, GetRegStr(kSetupKey, "LoadSavedURLSonStartup", HKEY_CURRENT_USER, true, "False") == "True");
    EXPECT_FALSE(c.Checked(ckDetectChanges));
    EXPECT_FALSE(c.SliderFrameEnabled());
    EXPECT_FALSE(c.ScaleLabelsEnabled());
    // These boxes depend on change detection, which is off by default, so they load both unchecked
    // and disabled.
    for (Check k : {ckShowPageChangeDialogBox, ckSendEMail, ckTextSizeChangeOnly}) {
        EXPECT_FALSE(c.Checked(k)) << CheckName(k);
        EXPECT_FALSE(c.Enabled(k)) << CheckName(k);
    }
    EXPECT_EQ(1, c.Slider());
    // Loading the slider at 1 also runs its handler, which works out 28594 for the label and the
    // pending threshold. The stored threshold of 100 is a different number and must survive the
    // load, as checked at the end.
    EXPECT_EQ("28594", c.ValueLabel());
    EXPECT_TRUE(c.Checked(ckIgnoreOtherDomains));
    EXPECT_TRUE(c.Checked(ckStopPop));
    EXPECT_TRUE(c.Checked(ckStopOpenOnClose) && c.Enabled(ckStopOpenOnClose));
    EXPECT_TRUE(c.Checked(ckStopNewWindow) && c.Enabled(ckStopNewWindow));
    EXPECT_TRUE(c.Checked(ckLoadHomePage));
    EXPECT_FALSE(c.Checked(ckLoadSavedURLs));
    EXPECT_TRUE(c.Checked(ckCheckAssoc));
    EXPECT_FALSE(c.Checked(ckURLNewRow));
    EXPECT_FALSE(c.Enabled(ckURLToolbar));
    // Filling the default-browser box must not raise the question that a user's click to clear it
    // would.
    EXPECT_TRUE(prompter.shown.empty());
    // Opening changes nothing in effect: the stored threshold stays.
    EXPECT_EQ(100, Settings.SizeChangeThreshold);
    EXPECT_EQ(1, Settings.SizeChangeSlider);
}

TEST_F(Options, PopUpBoxSequences) {
    // Each row: pop-up settings at load, then clicks; the end state of the three boxes.
    struct Click {
        Check box;
        bool value;
    };
    // The rows pin one rule: while pop-up stopping is on, at least one of the two kinds is
    // checked. Settings with neither kind show on-close, and clearing the last checked kind checks
    // the other. Turning the master box off leaves on-close checked but disables both kinds, so a
    // disabled box can still be checked.
    const struct {
        const char* name;
        bool stop, onClose, newWindow;
        std::vector<Click> clicks;
        bool endStop, endOnClose, endNewWindow, endEnabled;
    } rows[] = {
        {"neither kind chosen shows on-close", true, false, false, {}, true, true, false, true},
        {"off loads disabled", false, true, false, {}, false, true, false, false},
        {"unchecking new-window alone checks on-close", true, false, true, {{ckStopNewWindow, false}}, true, true,
         false, true},
        {"unchecking on-close alone checks new-window", true, true, false, {{ckStopOpenOnClose, false}}, true, false,
         true, true},
        {"master off leaves on-close, both disabled", true, true, true, {{ckStopPop, false}}, false, true, false,
         false},
        {"master on checks both", false, false, false, {{ckStopPop, true}}, true, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SettingsValues s;
        s.StopPopUps = r.stop;
        s.StopOpenOnClose = r.onClose;
        s.StopNewWindow = r.newWindow;
        // New controls for each row, because the handlers react to changes and state from an
        // earlier row would alter which of them run.
        OptionsControls c;
        c.Load(s, false);
        for (const auto& k : r.clicks) c.SetChecked(k.box, k.value);
        EXPECT_EQ(r.endStop, c.Checked(ckStopPop));
        EXPECT_EQ(r.endOnClose, c.Checked(ckStopOpenOnClose));
        EXPECT_EQ(r.endNewWindow, c.Checked(ckStopNewWindow));
        EXPECT_EQ(r.endEnabled, c.Enabled(ckStopOpenOnClose));
        EXPECT_EQ(r.endEnabled, c.Enabled(ckStopNewWindow));
        // Loading never changes the setting in memory.
        EXPECT_EQ(r.onClose, s.StopOpenOnClose);
    }
}

TEST_F(Options, UrlRowAndDetectionAndTextOnly) {
    SettingsValues s;
    // The two settings disagree on purpose: the own-row box must load checked although the new-row
    // box that enables it is off.
    s.ViewURLToolBarAsNewRow = false;
    s.ViewURLToolBarInOwnRow = true;
    s.SizeChangeSlider = 10;
    OptionsControls c;
    c.Load(s, false);
    EXPECT_TRUE(c.Checked(ckURLToolbar));
    EXPECT_FALSE(c.Enabled(ckURLToolbar));
    c.SetChecked(ckURLNewRow, true);
    EXPECT_TRUE(c.Enabled(ckURLToolbar));
    EXPECT_TRUE(c.Checked(ckURLToolbar));  // kept while disabled

    // Turning detection on enables the slider frame and the dependent boxes; the label then shows
    // the plain threshold for position 10.
    c.SetChecked(ckDetectChanges, true);
    EXPECT_TRUE(c.SliderFrameEnabled() && c.Enabled(ckSendEMail) && c.Enabled(ckTextSizeChangeOnly));
    EXPECT_EQ("1000", c.ValueLabel());
    // The slider doesn't move here, yet the label goes from 1000 to 58 and back, so changing this
    // box has to recompute the threshold for the current position.
    c.SetChecked(ckTextSizeChangeOnly, true);
    EXPECT_EQ("58", c.ValueLabel());
    c.SetChecked(ckTextSizeChangeOnly, false);
    EXPECT_EQ("1000", c.ValueLabel());
    c.SetSlider(20);
    EXPECT_EQ(0, c.PendingThreshold());
    EXPECT_EQ(20, c.PendingSlider());
    EXPECT_EQ(10, s.SizeChangeSlider);  // nothing in effect before OK
}

// Clearing the box asks first, and the answer decides whether the change stands. With No the
// handler checks the box again, and that second change must not ask anew, hence exactly one
// prompt.
TEST_F(Options, DefaultBrowserQuestion) {
    SettingsValues s;
    s.CheckAssoc = true;
    OptionsControls c;
    c.Load(s, false);
    prompter.answers = {vbNo};
    c.SetChecked(ckCheckAssoc, false);
    EXPECT_TRUE(c.Checked(ckCheckAssoc));
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ(kCheckAssocQuestion, prompter.shown[0].prompt);
    EXPECT_EQ("Tabrelle", prompter.shown[0].title);
    // The style also carries bits for the icon and the like; the mask leaves just the button set
    // for comparison.
    EXPECT_EQ(vbYesNo, static_cast<unsigned>(prompter.shown[0].style) & kButtonMask);
    prompter.answers = {vbYes};
    c.SetChecked(ckCheckAssoc, false);
    EXPECT_FALSE(c.Checked(ckCheckAssoc));
    EXPECT_EQ(2u, prompter.shown.size());
}

// Follows each control through ApplyOptions to two places, the field in Settings and the registry
// text, since a missed write to either would otherwise only show after a restart or not until
// then.
TEST_F(Options, OkWritesEveryControlToItsSettingAndValue) {
    GetSetupValues();
    OptionsControls c;
    c.Load(Settings, false);
    // Turn every box from its default.
    c.SetChecked(ckSuppressScriptError, false);
    // This box is the inverse of its setting: unchecked it must store
    // ResizeDuringPreviewGeneration as "True".
    c.SetChecked(ckPanelNoResizeOnRedraw, false);
    c.SetChecked(ckLoadSavedURLs, true);
    c.SetChecked(ckStopNewWindow, false);  // on-close stays checked
    // The box is already checked by default, so this is no change: no handler runs and no question
    // comes up.
    c.SetChecked(ckCheckAssoc, true);
    c.SetChecked(ckLoadHomePage, false);
    c.SetChecked(ckUseAutoComplete, false);
    c.SetChecked(ckIgnoreOtherDomains, false);
    c.SetChecked(ckDetectChanges, true);
    c.SetChecked(ckShowPageChangeDialogBox, true);
    c.SetChecked(ckSendEMail, true);
    c.SetChecked(ckTextSizeChangeOnly, true);
    c.SetChecked(ckURLNewRow, true);
    c.SetChecked(ckURLToolbar, true);
    c.SetChecked(ckHotKeyListToolbar, false);
    // Text-only is already on at this point, so position 10 gives the pending threshold 58 that
    // the table expects, not 1000.
    c.SetSlider(10);
    // The outer blanks must be gone from both the setting and the registry value.
    c.MailAddress = "  a@example.org;b@example.org ";
    c.SMTPServer = "mail.example.org";
    c.SMTPFrom = "Me <me@example.org>";
    ASSERT_FALSE(MailFieldsMissing(c));

    // Planted before OK so that "left alone" can be told from "never written": the value must
    // still be "no" afterwards.
    SetRegStr(kIEMainKey, "Disable Script Debugger", "no", HKEY_CURRENT_USER, true);
    RecordingTarget t;
    ApplyOptions(c, Settings, t);
    // The inEffect column is evaluated while the table is built, so the table has to come after
    // ApplyOptions. The row for LoadSavedURLSonStartup has a fixed true there, since that choice
    // is checked in the registry only.
    const struct {
        const char* key;
        const char* name;
        const char* stored;
        bool inEffect;
    } rows[] = {
        {kSetupKey, "DisableScriptDebugErrorMsg", "False", Settings.DisableScriptDebugErrorMsg == false},
        {kDefaultsKey, "ResizeDuringPreviewGeneration", "True", Settings.ResizeDuringPreviewGeneration},
        {kSetupKey, "StopPopUps", "True", Settings.StopPopUps},
        {kSetupKey, "LoadSavedURLSonStartup", "True", true},
        {kSetupKey, "StopOpenOnClose", "True", Settings.StopOpenOnClose},
        {kSetupKey, "StopNewWindow", "False", !Settings.StopNewWindow},
        {kSetupKey, "CheckAssoc", "True", Settings.CheckAssoc},
        {kSetupKey, "LoadHomePageOnStart", "False", !Settings.LoadHomePageOnStart},
        {kSetupKey, "UseAutoCompleteinURL", "False", !Settings.UseAutoCompleteinURL},
        {kSetupKey, "PageSizeIgnoreOtherDomains", "False", !Settings.PageSizeIgnoreOtherDomains},
        {kSetupKey, "DetectPageChanges", "True", Settings.DetectPageChanges},
        {kSetupKey, "DialogBoxAlerts", "True", Settings.DialogBoxAlerts},
        {kSetupKey, "SendEMailAlerts", "True", Settings.SendEMailAlerts},
        {kSetupKey, "TextSizeChangeOnly", "True", Settings.TextSizeChangeOnly},
        {kSetupKey, "ViewURLToolBarAsNewRow", "True", Settings.ViewURLToolBarAsNewRow},
        {kSetupKey, "ViewURLToolBarInOwnRow", "True", Settings.ViewURLToolBarInOwnRow},
        {kSetupKey, "ViewHotKeyListToolBarInOwnRow", "False", !Settings.ViewHotKeyListToolBarInOwnRow},
        {kSetupKey, "SizeChangeSlider", "10", Settings.SizeChangeSlider == 10},
        {kSetupKey, "SizeChangeThreshold", "58", Settings.SizeChangeThreshold == 58},
        {kSetupKey, "MailAddress", "a@example.org;b@example.org", Settings.MailAddress == "a@example.org;b@example.org"},
        {kSetupKey, "SMTPServer", "mail.example.org", Settings.SMTPServer == "mail.example.org"},
        {kSetupKey, "SMTPFrom", "Me <me@example.org>", Settings.SMTPFrom == "Me <me@example.org>"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.stored, Get(r.key, r.name)) << r.name;
        EXPECT_TRUE(r.inEffect) << r.name;
    }
    // Script debugger left alone when suppression is off.
    EXPECT_EQ("no", Get(kIEMainKey, "Disable Script Debugger"));
    EXPECT_EQ("Stop PopUps: ON", t.status[6]);
    // The thumbnail box changed: rows, width, thumbnails; every panel reloads.
    EXPECT_EQ(1, t.Count("RedrawAllThumbs"));
    // The 0 records callerRefreshes as false.
    EXPECT_EQ(1, t.Count("AdjustGridWidth:0"));
    // Tied to detection being on: the second OK below switches it off and expects no trigger.
    EXPECT_EQ(1, t.Count("PageSizeTrigger"));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(1, t.Count("Reload:" + std::to_string(p)));
    EXPECT_EQ(1, t.Count("TimerFixAssociations"));

    // A second OK with nothing changed: no thumbnail redraw, still every reload;
    // suppression on writes the browser's value.
    OptionsControls again;
    // Loads from the settings the first OK just stored, so the thumbnail box matches them and
    // counts as unchanged.
    again.Load(Settings, true);
    again.SetChecked(ckSuppressScriptError, true);
    again.SetChecked(ckDetectChanges, false);
    RecordingTarget t2;
    ApplyOptions(again, Settings, t2);
    EXPECT_EQ(0, t2.Count("RedrawAllThumbs"));
    EXPECT_EQ(0, t2.Count("PageSizeTrigger"));
    EXPECT_EQ(3, t2.Count("Reload:0") + t2.Count("Reload:1") + t2.Count("Reload:2"));
    EXPECT_EQ("yes", Get(kIEMainKey, "Disable Script Debugger"));
}

// The mail box may be set while it is disabled and stays checked, but the fields are demanded only
// once detection enables it. The same blank server is therefore accepted first and refused after
// the switch.
TEST_F(Options, AlertMailFieldsCheckedOnlyWhileDetectionIsOn) {
    OptionsControls c;
    c.Load(SettingsValues{}, false);
    c.SetChecked(ckSendEMail, true);
    c.MailAddress = "a@example.org";
    c.SMTPFrom = "me@example.org";
    c.SMTPServer = "   ";  // blanks count as empty
    EXPECT_FALSE(MailFieldsMissing(c));  // box disabled: accepted
    c.SetChecked(ckDetectChanges, true);
    EXPECT_TRUE(MailFieldsMissing(c));
    c.SMTPServer = "mail.example.org";
    EXPECT_FALSE(MailFieldsMissing(c));
}

TEST_F(Options, BypassAddAndItsErrors) {
    // A list holding one empty string is how the program represents an empty list; the first
    // domain added must replace that entry, not follow it.
    Settings.PopUpBypassURLs = {""};
    const struct {
        const char* url;
        const char* error;  // nullptr: added
        const char* domain;
    } rows[] = {
        {"http://www.news.example.com/a", nullptr, "example.com"},  // empty list: value "0"
        {"http://WWW.Example.COM/", "This Domain, example.com, is already in the bypass list.", nullptr},
        {"http://192.168.10.20/x", nullptr, "192.168.10.20"},
        {"http://news.example.co.uk/", nullptr, "example.co.uk"},
        {"http://intranet/", "Error in AddURLtoBypass, Could not Parse Domain Host Name from Current URL", nullptr},
        {"http://co.uk/", "Error in AddURLtoBypass, Could not Parse Domain Host Name from Current URL", nullptr},
        {"not a url", "Error in AddURLtoBypass, Could Not get Domain Host Name from Current URL", nullptr},
    };
    // Grows only on successful rows, so the comparisons after a failed add also prove that neither
    // the list nor the key changed. The two parse errors differ by stage: "intranet" yields a host
    // but no domain to add, while "not a url" yields no host at all.
    std::vector<std::string> expected;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const BypassResult got = BypassAdd(r.url);
        if (r.error) {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(r.error, got.error);
        } else {
            ASSERT_TRUE(got.ok) << got.error;
            expected.push_back(r.domain);
        }
        // Before any success the list is expected as one empty string, not as an empty vector.
        EXPECT_EQ(expected.empty() ? std::vector<std::string>{""} : expected, Settings.PopUpBypassURLs);
        std::map<std::string, std::string> want;
        for (std::size_t i = 0; i < expected.size(); ++i) want[std::to_string(i)] = expected[i];
        EXPECT_EQ(want, BypassValues());
    }
}

TEST_F(Options, BypassDeleteRewritesTheKeyWithoutGaps) {
    Settings.PopUpBypassURLs = {""};
    for (const char* u : {"http://a.one.org/", "http://b.two.org/", "http://c.three.org/"})
        ASSERT_TRUE(BypassAdd(u).ok);
    // Removes the middle entry, the case that would leave a gap: three.org has to move from value
    // "2" to "1", and no "2" may remain.
    BypassDeleteResult r = BypassDelete("two.org");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.removeRow);
    EXPECT_EQ((std::vector<std::string>{"one.org", "three.org"}), Settings.PopUpBypassURLs);
    EXPECT_EQ((std::map<std::string, std::string>{{"0", "one.org"}, {"1", "three.org"}}), BypassValues());

    // An unknown item is reported and the list is read again from the key, which still holds the
    // two remaining domains.
    r = BypassDelete("missing.org");
    ASSERT_EQ(1u, r.errors.size());
    EXPECT_EQ("Error in PopupBypassDelete, could not locate missing.org in list???", r.errors[0]);
    EXPECT_TRUE(r.reloaded);
    EXPECT_EQ((std::vector<std::string>{"one.org", "three.org"}), Settings.PopUpBypassURLs);

    ASSERT_TRUE(BypassDelete("one.org").removeRow);
    ASSERT_TRUE(BypassDelete("three.org").removeRow);
    // Deleting the last entry brings back the single empty string in memory, while the key holds
    // no values and the list box shows no rows.
    EXPECT_EQ(std::vector<std::string>{""}, Settings.PopUpBypassURLs);
    EXPECT_TRUE(BypassValues().empty());
    EXPECT_TRUE(BypassRows(Settings.PopUpBypassURLs).empty());

    // An empty key: the row stays.
    Settings.PopUpBypassURLs = {"ghost.org"};
    // The item is in the list but the key has no values, since only memory was set. The delete
    // must fail with the registry message and not with the one for a missing item.
    r = BypassDelete("ghost.org");
    ASSERT_EQ(1u, r.errors.size());
    EXPECT_EQ("Error in PopupBypassDelete, No Registry Entries found for PopupBypass??? ghost.org in list???",
              r.errors[0]);
    EXPECT_FALSE(r.removeRow);
}

TEST_F(Options, BypassListRowsSkipEmptyEntries) {
    EXPECT_EQ((std::vector<std::string>{"a.org", "c.org"}), BypassRows({"a.org", "", "c.org"}));
}

TEST(OptionsExtensions, Answers) {
    // One answer covers the whole clean-up: split at commas, trim blanks, drop the leading dot,
    // lower the case and skip empty pieces. The order typed is kept.
    EXPECT_EQ((std::vector<std::string>{"jpg", "png", "gif"}), ExtensionAnswer("JPG, .Png ,,gif").value());
    EXPECT_FALSE(ExtensionAnswer("").has_value());
    // Separators alone clean up to nothing, which counts as no answer and not as an empty list to
    // store.
    EXPECT_FALSE(ExtensionAnswer(" , ,").has_value());
    const ExtensionEditor slide = ExtensionEditorFor(2);
    EXPECT_STREQ("Image Types for Slideshow", slide.title);
    EXPECT_NE(std::string::npos,
              slide.prompt.find("\r\n\r\nIf ad banners are causing problems, remove gif & giff from the list\r\n\r\n"
                                "Any changes will be committed when OK is clicked."));
    EXPECT_EQ(std::string::npos, ExtensionEditorFor(0).prompt.find("ad banners"));
    // Comparing the position with 0 demands that the prompt begins with the warning, not merely
    // that it contains it.
    EXPECT_EQ(0u, ExtensionEditorFor(1).prompt.find(
                      "PLEASE  ONLY  PROCEED  IF  YOU  UNDERSTAND  FILE  EXTENSIONS  AND  FILE  TYPES.\r\n\r\n"
                      "Enter the File Extensions for Determining if a link is a link to a Hi-Res Image in Image"));
}

TEST(OptionsHelp, TopicOfEachTab) {
    const char* topics[] = {"intro.htm",
                            "configure_autobrowsing.htm",
                            "configure_emailalerts.htm",
                            "configure_miscellaneous_options.htm",
                            "configure_toolbar_options.htm",
                            "configure_stop_popups_options.htm",
                            "configure_stop_popups_options.htm",
                            "configure_automation_options.htm",
                            "configure_webpanel.htm",
                            "intro.htm"};
    // Runs one step past both ends of the valid tabs 1 to 8: 0 and 9 must fall back to the
    // introduction. Tabs 5 and 6 share one topic.
    for (int tab = 0; tab <= 9; ++tab) EXPECT_EQ(topics[tab], HelpTopicForTab(tab)) << tab;
}

}  // namespace
