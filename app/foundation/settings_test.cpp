// Settings load and save, the lists, and shell registration over a real
// registry database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/closebuttons.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/shellreg.h"
#include "app/foundation/testdoubles.h"
#include "app/foundation/utilities.h"
#include <wx/datetime.h>
#include <cmath>
#include "platform/com/com.h"
#include "platform/shell/assoc.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::testing;

namespace {

// Gives each test an empty registry database, default settings and a recording main window, so a
// test stores raw texts, runs a load or save, and then checks Settings, the registry and the
// window. Loading and saving work on globals, so SetUp resets them before each test and TearDown
// takes the fixture's own objects out again.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database has to be closed before its file is removed, or the open connection would
        // go on using the deleted file. The write-ahead log goes too, since it can hold values
        // that are not yet in the main file.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        std::filesystem::remove(registry::DatabasePath() + "-wal");
        Settings = SettingsValues{};
        Flags = ProgramFlags{};
        Flags.AppClosing = true;  // reports are recorded, not shown
        LastErrorMessage.clear();
        SetMainWindow(&main);
        InstallRegistryErrorReport();
        // 96 dpi makes a pixel 15 twips (1440 / 96). The expected sharpening kernel and the
        // smallest column width both depend on it.
        winui::SetScreenDpiForTests(96, 96);
        SetMouseButtonsSwappedForTests(0);
        // Every load splits this version into four numbers and reports an error when it is absent,
        // so without it no test could expect zero reports.
        SetRegStr(kIEKey, "Version", "11.0.2.42", HKEY_LOCAL_MACHINE, true);
        // The close-button pictures need the toolkit and the image module:
        // they exist already here, so the load leaves them be (their own
        // test makes them).
        CloseButtonPicture = CloseButtonGreyPicture = placeholder.get();
    }
    void TearDown() override {
        // The picture globals and the main window refer to members of this fixture, which are
        // destroyed after TearDown, so they are cleared while those members still exist.
        CloseButtonPicture = CloseButtonGreyPicture = nullptr;
        SetMainWindow(nullptr);
        winui::SetScreenDpiForTests(0, 0);
        SetMouseButtonsSwappedForTests(-1);
    }
    static void Set(const char* key, const std::string& name, const std::string& value) {
        SetRegStr(key, name, value, HKEY_CURRENT_USER, true);
    }
    // Gives a marker text for an absent value, so a test can tell a deleted or never written value
    // from one stored as empty text.
    static std::string Get(const char* key, const std::string& name) {
        return GetRegStr(key, name, HKEY_CURRENT_USER, true, "<none>");
    }
    // Used as a count of the reports so far. SetUp does not clear it, so a test that expects
    // reports in several cases sets it back to zero before each one.
    int Reports() const { return main.errorButtonEnabled; }
    RecordingMainWindow main;
    struct Placeholder final : com::DispatchObject {
        Placeholder() : DispatchObject(IID_IDispatch) {}
    };
    ComPtr<Placeholder> placeholder = com::MakeObject<Placeholder>();
};

TEST_F(SettingsTest, FirstRunGivesEveryDefault) {
    GetSetupValues();
    const auto& s = Settings;
    EXPECT_EQ(Reports(), 0) << LastErrorMessage;
    EXPECT_TRUE(s.DisableScriptDebugErrorMsg);
    // The load itself writes this value: SetUp stored nothing but the browser version.
    EXPECT_EQ(GetRegStr(kIEMainKey, "Disable Script Debugger", HKEY_CURRENT_USER, true, ""), "yes");
    EXPECT_EQ(s.SMTPServer, "");
    EXPECT_FALSE(s.PromptLocationEveryTime);
    EXPECT_EQ(main.saveAlwaysText, "Always Prompt for Path=False");
    EXPECT_TRUE(s.ShowThumbs);
    // With no stored width the column gets one eighth of the right-hand pane: 9600 / 8 = 1200
    // twips.
    EXPECT_EQ(s.LeftPanelWidth, 9600 / 8);
    EXPECT_EQ(s.SlideShowDisplayLength, 10);
    EXPECT_EQ(main.autoLoopChecked, 1);
    EXPECT_EQ(s.SlideShowMode, 0);
    EXPECT_TRUE(s.CheckAssoc);
    EXPECT_TRUE(s.PageSizeIgnoreOtherDomains);
    EXPECT_EQ(s.SizeChangeThreshold, 100);
    EXPECT_EQ(s.SizeChangeSlider, 1);
    EXPECT_EQ(s.SingleModeTimer, 300);
    EXPECT_EQ(s.MultiModeTimer, 30);
    EXPECT_EQ(s.URL, kDefaultURL);
    EXPECT_TRUE(s.ViewAutoControlsToolBar && s.ViewHotKeyListToolBar && s.ViewHotKeyListToolBarInNewRow &&
                s.ViewHotKeyListToolBarInOwnRow);
    EXPECT_FALSE(s.ViewURLToolBarInOwnRow || s.ViewURLToolBarAsNewRow);
    EXPECT_TRUE(s.LoadHomePageOnStart);
    EXPECT_TRUE(s.StopPopUps && s.StopOpenOnClose && s.StopNewWindow);
    EXPECT_EQ(main.statusPanels[6], "Stop PopUps: ON");
    // The last entry is an empty extension and belongs to the list. It is saved as a trailing
    // comma, which the split turns back into an empty piece.
    EXPECT_EQ(s.ImageClick_PageLinks, (std::vector<std::string>{"html", "htm", "asp", "cfm", "com", "dll", ""}));
    EXPECT_EQ(s.ImageClick_ImageMM.size(), 12u);
    EXPECT_EQ(s.ImageSlideShowMM, (std::vector<std::string>{"jpg", "jpeg", "gif", "giff", "bmp"}));
    EXPECT_FALSE(s.DebugBeeps);
    EXPECT_TRUE(Flags.RestoreBandsAfterSlideShow);
    EXPECT_TRUE(s.UseAutoCompleteinURL);
    EXPECT_EQ(s.IEMajorVersion, 11);
    // The built-in kernel for 15 twips per pixel. Its weights add up to 24: 40 less four times 1
    // and four times 3.
    EXPECT_EQ(s.SharpenMatrix, (std::array<std::int32_t, 9>{-1, -3, -1, -3, 40, -3, -1, -3, -1}));
    EXPECT_EQ(s.PrimaryMouseButtonKey, 1);
    // An unset bypass list loads as one empty entry, not as a list without entries.
    EXPECT_EQ(s.PopUpBypassURLs, std::vector<std::string>{""});
}

// Booleans are accepted as True or False in any letter case, or as a number. Any other text, the
// empty one included, raises one report and gives the default. The "0" row leaves ShowThumbs
// false, so the true after "yes" shows that the default is put back and the earlier value is not
// kept.
TEST_F(SettingsTest, StoredTextsConvertByTheRules) {
    struct C {
        const char* text;
        bool want;
        int reports;
    } bools[] = {{"True", true, 0}, {"FALSE", false, 0}, {"true", true, 0}, {"1", true, 0},
                 {"0", false, 0},   {"yes", true, 1},    {"", true, 1}};
    for (auto c : bools) {
        main.errorButtonEnabled = 0;
        Set(kDefaultsKey, "ShowThumbs", c.text);
        GetSetupValues();
        EXPECT_EQ(Settings.ShowThumbs, c.want) << c.text;
        EXPECT_EQ(Reports(), c.reports) << c.text;
    }
    // The rfind from position 0 tests only the start of the message. The text comes from the last
    // row, the empty one, which counts as a type mismatch.
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - GetSetupValues Module Error #: 13\r\nType mismatch", 0), 0u);
    struct N {
        const char* text;
        int want;
    } numbers[] = {{"2.5", 2}, {"3.5", 4}, {"45", 45}};
    // Halves round to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    for (auto n : numbers) {
        Set(kDefaultsKey, "SingleModeTimer", n.text);
        GetSetupValues();
        EXPECT_EQ(Settings.SingleModeTimer, n.want) << n.text;
    }
}

// A value that cannot be converted costs one report and falls back to its own default, and the
// load then goes on with the next value. Here "yes" and 99999 fail, which makes two reports, and
// the rows after them still take their stored values.
TEST_F(SettingsTest, BadValueInTheMiddleLeavesLaterValuesLoaded) {
    Set(kSetupKey, "DetectPageChanges", "yes");
    Set(kDefaultsKey, "SingleModeTimer", "99999");  // beyond 16 bits
    Set(kSetupKey, "StopPopUps", "False");
    Set(kSetupKey, "StopNewWindow", "True");
    Set(kSetupKey, "DebugBeeps", "True");
    Set(kSetupKey, "Thumbnail_Sharpness", "0,-1,0,-1,9,-1,0,-1,0");
    GetSetupValues();
    EXPECT_EQ(Reports(), 2);
    EXPECT_FALSE(Settings.DetectPageChanges);
    EXPECT_EQ(Settings.SingleModeTimer, 300);
    // Only the latest message is kept. It is the overflow, so the timer is read after
    // DetectPageChanges.
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - GetSetupValues Module Error #: 6\r\nOverflow", 0), 0u);
    // StopPopUps is the master switch: when it is off, the other two load as off as well, although
    // StopNewWindow is stored as True here and StopOpenOnClose defaults to on.
    EXPECT_FALSE(Settings.StopPopUps || Settings.StopNewWindow || Settings.StopOpenOnClose);
    EXPECT_EQ(main.statusPanels[6], "Stop PopUps: OFF");
    EXPECT_TRUE(Settings.DebugBeeps);
    EXPECT_EQ(Settings.SharpenMatrix, (std::array<std::int32_t, 9>{0, -1, 0, -1, 9, -1, 0, -1, 0}));
    EXPECT_EQ(Settings.PrimaryMouseButtonKey, 1);
}

// These two settings recover without any report. A width that is no number, is empty or exceeds 16
// bits becomes one eighth of the pane, and a number that is too small is raised to 46 pixels, so
// 10 becomes 46 * 15 = 690 twips. A time-out that is not a positive number becomes 15.
TEST_F(SettingsTest, DamagedColumnWidthAndReadyTimeOutNeverStopTheLoad) {
    struct Case {
        const char* width;
        std::int16_t expectWidth;
        const char* timeOut;
        std::int32_t expectTimeOut;
    };
    for (const Case& c : {Case{"abc", 9600 / 8, "abc", 15}, Case{"99999", 9600 / 8, "0", 15},
                          Case{"", 9600 / 8, "-3", 15}, Case{"3000", 3000, "30", 30}, Case{"10", 46 * 15, "", 15}}) {
        // Running SetUp again empties the database and resets Settings, so no case can pass on
        // values left by the one before.
        SetUp();
        Set(kDefaultsKey, "DefaultLeftPanelWidth", c.width);
        Set(kSetupKey, "ReadyStateTimeOut", c.timeOut);
        GetSetupValues();
        EXPECT_EQ(Reports(), 0) << c.width << " " << LastErrorMessage;
        EXPECT_EQ(Settings.LeftPanelWidth, c.expectWidth) << c.width;
        EXPECT_EQ(GetDefaultLeftPanelWidth(), c.expectWidth) << c.width;
        EXPECT_EQ(Settings.ReadyStateTimeOut, c.expectTimeOut) << c.timeOut;
        // Later rows still load.
        EXPECT_TRUE(Settings.UseAutoCompleteinURL);
    }
}

TEST_F(SettingsTest, DatesWrittenReadBackAsTheSameDay) {
    // The year keeps four digits, so the text reads back in this century.
    const std::string date = DateText();
    // Ten characters leave room for a four-digit year, two digits each for month and day, and two
    // separators.
    ASSERT_EQ(date.size(), 10u) << date;
    const double now = SafeDateFromString(DateTimeText());
    const wxDateTime t = wxDateTime::Now();
    const double expect = DateFromParts(t.GetYear(), static_cast<unsigned>(t.GetMonth()) + 1, t.GetDay(), t.GetHour(),
                                        t.GetMinute(), t.GetSecond());
    // The two clock readings are taken one after the other, so they may differ slightly. The
    // tolerance is two seconds, written as a fraction of a day.
    EXPECT_NEAR(now, expect, 2.0 / 86400) << DateTimeText();
    // A date value counts days and carries the time as its fraction, so a text without a time must
    // read back as the whole number below the current moment.
    EXPECT_DOUBLE_EQ(SafeDateFromString(date), std::floor(expect)) << date;
}

// The version must supply four parts. A fifth is ignored and leading zeros drop out, so 0600 reads
// as 600. A missing part is reported and loads as 0, not as the number from the previous case:
// after 6307, the text 6.0.2800 gives a last part of 0.
TEST_F(SettingsTest, BrowserVersionParts) {
    struct C {
        const char* version;  // nullptr: no value at all
        std::array<int, 4> want;
        int reports;
    } cases[] = {
        {"6.0.2800.1106", {6, 0, 2800, 1106}, 0},
        {"5.50.4134.0600", {5, 50, 4134, 600}, 0},
        {"5.0.2919.6307.9", {5, 0, 2919, 6307}, 0},
        {"6.0.2800", {6, 0, 2800, 0}, 1},
        {nullptr, {0, 0, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        main.errorButtonEnabled = 0;
        if (c.version)
            SetRegStr(kIEKey, "Version", c.version, HKEY_LOCAL_MACHINE, true);
        else
            DeleteRegValue(HKEY_LOCAL_MACHINE, kIEKey, "Version");
        GetSetupValues();
        const auto& s = Settings;
        EXPECT_EQ((std::array<int, 4>{s.IEMajorVersion, s.IEMinorVersion, s.IEBuildNumber, s.IESubBuildNumber}), c.want)
            << (c.version ? c.version : "none");
        EXPECT_EQ(Reports(), c.reports) << (c.version ? c.version : "none");
        EXPECT_EQ(s.ImageSlideShowMM.size(), 5u);  // later rows still loaded
    }
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - GetSetupValues Module Error #: 9\r\nSubscript out of range", 0), 0u);
}

// A stored kernel is used only if it has nine numbers whose sum is not zero; otherwise the
// built-in one for the screen's resolution takes its place. A wrong count or a zero sum is
// replaced silently, and only an entry that is no number is reported. The last row adds up to 10
// and is kept.
TEST_F(SettingsTest, SharpenKernelNeverSumsToZero) {
    const std::array<std::int32_t, 9> at96{-1, -3, -1, -3, 40, -3, -1, -3, -1};
    const std::array<std::int32_t, 9> at120{0, -1, 0, -1, 25, -1, 0, -1, 0};
    struct C {
        const char* text;
        int dpi;
        std::array<std::int32_t, 9> want;
        int reports;
    } cases[] = {
        {"", 96, at96, 0},
        {"", 120, at120, 0},
        {"1,2,3", 96, at96, 0},
        {"0,0,0,0,0,0,0,0,0", 96, at96, 0},
        {"1,1,1,1,x,1,1,1,1", 120, at120, 1},
        {"1,1,1,1,2,1,1,1,1", 96, {1, 1, 1, 1, 2, 1, 1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        main.errorButtonEnabled = 0;
        winui::SetScreenDpiForTests(c.dpi, c.dpi);
        Set(kSetupKey, "Thumbnail_Sharpness", c.text);
        GetSetupValues();
        EXPECT_EQ(Settings.SharpenMatrix, c.want) << c.text;
        EXPECT_EQ(Reports(), c.reports) << c.text;
    }
    // With the buttons swapped, the primary button is read through key code 2 instead of 1.
    SetMouseButtonsSwappedForTests(1);
    GetSetupValues();
    EXPECT_EQ(Settings.PrimaryMouseButtonKey, 2);
}

// Cleaning trims the outer spaces, lowers the case and drops everything up to the last dot, so
// "tar.gz" becomes "gz" and "." becomes empty. Inner spaces stay, and entries that end up empty
// are kept, so the list keeps its length.
TEST_F(SettingsTest, ExtensionAndBypassListsNormalise) {
    struct C {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"jpg", " jpeg", " .bmp", " gif", "giff"}, {"jpg", "jpeg", "bmp", "gif", "giff"}},
        {{".JPG", " Png"}, {"jpg", "png"}},
        {{"   ", "a b", "tar.gz", ".", ""}, {"", "a b", "gz", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanUpExtensionList(c.in), c.out);

    // An extension list stored as empty text counts as unset and gets the twelve built-in entries,
    // while a list with content replaces the built-in one completely.
    Set(kSetupKey, "ImageClick_ImageMM", "");
    Set(kSetupKey, "ImageSlideShowMM", ".JPG, Png");
    GetSetupValues();
    EXPECT_EQ(Settings.ImageClick_ImageMM.size(), 12u);
    EXPECT_EQ(Settings.ImageSlideShowMM, (std::vector<std::string>{"jpg", "png"}));

    // Bypass entries are numbered from 0, and the empty first one does not end the list, unlike a
    // gap among the typed URLs.
    Set(kBypassKey, "0", "");
    Set(kBypassKey, "1", "example.com");
    Set(kBypassKey, "2", "other.org");
    GetBypassURLs();
    EXPECT_EQ(Settings.PopUpBypassURLs, (std::vector<std::string>{"", "example.com", "other.org"}));
}

// Saving numbers the window's entries from url1 and deletes the older values after them. With six
// old entries and three new ones, url4 to url6 must go, or the next load would bring them back.
TEST_F(SettingsTest, TypedURLsRoundTripWithLimitGapAndStaleEntries) {
    for (int i = 1; i <= 6; ++i) Set(kTypedURLsKey, "url" + std::to_string(i), "http://old/" + std::to_string(i));
    main.urlList = {"http://a/", "http://b/", "http://c/"};
    SaveSetupValues();
    EXPECT_EQ(Get(kTypedURLsKey, "url1"), "http://a/");
    EXPECT_EQ(Get(kTypedURLsKey, "url3"), "http://c/");
    EXPECT_EQ(Get(kTypedURLsKey, "url4"), "<none>");
    EXPECT_EQ(Get(kTypedURLsKey, "url6"), "<none>");
    // A long URL among the stale ones does not stop the clean-up.
    Set(kTypedURLsKey, "url4", "http://long/" + std::string(300, 'x'));
    Set(kTypedURLsKey, "url5", "http://old/5");
    SaveSetupValues();
    EXPECT_EQ(Get(kTypedURLsKey, "url4"), "<none>");
    EXPECT_EQ(Get(kTypedURLsKey, "url5"), "<none>");
    // The window list is emptied before each load, so what is compared afterwards can only have
    // come from the registry.
    main.urlList.clear();
    LoadTypedURLs();
    EXPECT_EQ(main.urlList, (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));

    // A gap ends the list.
    Set(kTypedURLsKey, "url2", "");
    // url3 still holds a URL from the save and url5 gets one here, yet neither may load, because
    // reading stops at the empty url2.
    Set(kTypedURLsKey, "url5", "http://late/");
    main.urlList.clear();
    LoadTypedURLs();
    EXPECT_EQ(main.urlList, std::vector<std::string>{"http://a/"});

    // At most 25 entries.
    for (int i = 1; i <= 30; ++i) Set(kTypedURLsKey, "url" + std::to_string(i), "http://h/" + std::to_string(i));
    main.urlList.clear();
    LoadTypedURLs();
    ASSERT_EQ(main.urlList.size(), 25u);
    EXPECT_EQ(main.urlList[24], "http://h/25");
}

TEST_F(SettingsTest, SavesWriteTheirValuesInLoadableForm) {
    GetSetupValues();
    Settings.ShowThumbs = false;
    // While a slide show runs, saving leaves ShowThumbs out, so the value false set above must not
    // reach the registry.
    Flags.SlideShowRunning = true;
    Settings.StopPopUps = false;
    SaveSetupValues();
    EXPECT_EQ(Get(kDefaultsKey, "ShowThumbs"), "<none>");  // kept while the slide show runs
    EXPECT_EQ(Get(kSetupKey, "StopPopUps"), "False");
    EXPECT_EQ(Get(kSetupKey, "ImageClick_PageLinks"), "html,htm,asp,cfm,com,dll,");
    EXPECT_EQ(Get(kSetupKey, "ImageSlideShowMM"), "jpg,jpeg,gif,giff,bmp");
    EXPECT_EQ(Get(kSetupKey, "SlideShowDisplayLength"), "10");
    EXPECT_EQ(Get(kDefaultsKey, "PromptLocationEveryTime"), "False");

    // Widths are capped at the 16-bit maximum when saved, so 40000.5 is stored as 32767. A width
    // within range keeps its fraction in the text and is rounded only on loading, where 4567.5
    // becomes the even 4568.
    main.bandWidth["HotKeyList"] = 40000.5;
    main.bandWidth["URL"] = 4567.5;
    main.bandNewRow["HotKeyList"] = false;
    main.autoControlsChecked = false;
    SaveToolbarSettings();
    EXPECT_EQ(Get(kSetupKey, "ViewAutoControlsToolBar"), "False");
    EXPECT_EQ(Get(kSetupKey, "HotKeyListToolBarWidth"), "32767");
    EXPECT_EQ(Get(kSetupKey, "URLToolBarWidth"), "4567.5");
    EXPECT_EQ(Get(kSetupKey, "URLToolBarNewRow"), "False");
    main.errorButtonEnabled = 0;
    GetSetupValues();
    EXPECT_EQ(Reports(), 0) << LastErrorMessage;
    EXPECT_EQ(Settings.HotKeyListToolBarWidth, 32767);
    EXPECT_EQ(Settings.URLToolBarWidth, 4568);
    EXPECT_FALSE(Settings.ViewAutoControlsToolBar);
    EXPECT_FALSE(Settings.ViewHotKeyListToolBarInNewRow);
}

// ---- shell registration ----

// Every key and value of the registry, as text.
std::string RegistrySnapshot() {
    // Reads through a read-only connection of its own, so taking the snapshot cannot change what
    // it compares. The rows are sorted and the data is written as hex, which makes two snapshots
    // of equal content equal as text, binary values included.
    sqlite3* db = nullptr;
    std::string dump;
    if (sqlite3_open_v2(registry::DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const char* sql =
            "SELECT 'k' || id || '/' || parent || '/' || name FROM keys UNION ALL "
            "SELECT 'v' || key || '/' || name || '/' || type || '=' || hex(data) FROM vals ORDER BY 1";
        // A column can arrive as a null pointer, which must not be turned into a string directly.
        // The callback returns 0 because any other result would stop the query.
        sqlite3_exec(
            db, sql,
            [](void* out, int, char** cols, char**) {
                *static_cast<std::string*>(out) += std::string(cols[0] ? cols[0] : "") + "\n";
                return 0;
            },
            &dump, nullptr);
    }
    sqlite3_close(db);
    return dump;
}

// Reads the unnamed default value of a class key, which is where a shell command or a verb's
// caption is stored.
std::string Cls(const std::string& path) { return GetRegStr(path, "", HKEY_CLASSES_ROOT, true, "<none>"); }
void SetCls(const std::string& path, const std::string& v) { SetRegStr(path, "", v, HKEY_CLASSES_ROOT, true); }

TEST_F(SettingsTest, ShellRegistrationChecksAndWrites) {
    // SetUp marks the program as closing, and in that state MakeDefaultBrowser does nothing, so
    // the flag has to be off for the checks to run.
    Flags.AppClosing = false;
    // A real program file: the desktop ignores an entry whose program is missing.
    testsupport::TempDir temp;
    const auto folder = temp / "my apps";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "Tabrelle") << "#!/bin/sh\n"; }
    std::filesystem::permissions(folder / "Tabrelle", std::filesystem::perms::owner_all);
    shell::SetProgramFolderForTests(folder.string());
    // Both parts are quoted: the folder name contains a space, and the argument may contain one
    // too.
    const std::string cmd = "\"" + folder.string() + "/Tabrelle\" \"%1\"";
    EXPECT_EQ(ProgramCommand(), cmd);
    const std::string ie = "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome";
    // The starting state mixes the cases: http and giffile belong to the system browser, https is
    // already ours, jpegfile belongs to another program, and gopher does not exist.
    SetCls("http\\shell\\open\\command", ie);
    SetCls("http\\shell\\open\\ddeexec", "\"%1\",,-1,0,,,,");
    SetCls("https\\shell\\open\\command", cmd);
    SetCls("jpegfile\\shell\\open\\command", "/usr/bin/viewer %1");
    SetCls("giffile\\shell\\open\\command", ie);
    SetCls("htmlfile\\shell\\opennew\\command", "other %1");
    SetCls("htmlfile\\shell\\Tabrelle", "Wrong caption");

    // Check only: nothing written except the wrong caption, which is corrected.
    const std::string before = RegistrySnapshot();
    // With true the call only checks. It answers false because http still starts another browser,
    // and the snapshot must come out unchanged.
    EXPECT_FALSE(MakeDefaultBrowser(true));
    EXPECT_EQ(RegistrySnapshot(), before);
    EXPECT_FALSE(AddHtmlFileVerb(true));
    EXPECT_EQ(Cls("htmlfile\\shell\\Tabrelle"), "Tabrelle");
    EXPECT_EQ(Cls("htmlfile\\shell\\Tabrelle\\command"), "<none>");
    EXPECT_EQ(Cls("http\\shell\\open\\command"), ie);

    // Writing allowed.
    EXPECT_FALSE(AddHtmlFileVerb(false));
    // The call above answered false although it wrote everything, so its result tells what it
    // found, not what it left behind. A repeated check is what confirms the change.
    EXPECT_EQ(Cls("htmlfile\\shell\\Tabrelle\\command"), cmd);
    EXPECT_EQ(Cls("http\\shell\\open\\command"), cmd);
    // The old DDE entry has to go along with the command, since it told the shell how to pass the
    // address to the previous browser.
    EXPECT_EQ(Cls("http\\shell\\open\\ddeexec"), "<none>");
    EXPECT_EQ(Cls("giffile\\shell\\open\\command"), cmd);
    EXPECT_EQ(Cls("jpegfile\\shell\\open\\command"), "/usr/bin/viewer %1");  // another program keeps it
    EXPECT_EQ(Cls("gopher\\shell\\open\\command"), "<none>");                 // missing classes stay missing
    // Unlike the jpegfile command, this verb is taken over even though another program held it.
    EXPECT_EQ(Cls("htmlfile\\shell\\opennew\\command"), cmd);

    // Everything in place now, even with the uncounted class changed back;
    // the desktop's defaults went to our entry too.
    SetCls("htmlfile\\shell\\opennew\\command", "other %1");
    EXPECT_TRUE(shell::IsDefaultBrowser());
    // The opennew command was changed back just above, yet the check still succeeds, because that
    // verb does not count towards the result.
    EXPECT_TRUE(AddHtmlFileVerb(true));

    checkRegistryforAppEntry();
    EXPECT_EQ(Cls("Tabrelle\\shell\\open\\command"), cmd);
    DisableIEAssociationCheck();
    EXPECT_EQ(GetRegStr("Software\\Microsoft\\Internet Explorer\\Main", "Check_Associations", HKEY_LOCAL_MACHINE, true, ""),
              "No");
    Flags.AppClosing = true;
    SetCls("http\\shell\\open\\command", ie);
    // While closing, the answer is true although http was just given back to the other browser,
    // and the command stays as it was even though writing is allowed.
    EXPECT_TRUE(MakeDefaultBrowser(false));  // stops at once while closing
    EXPECT_EQ(Cls("http\\shell\\open\\command"), ie);
    // The program folder is held outside the fixture, so it is reset here, before the temporary
    // directory it points to goes away.
    shell::SetProgramFolderForTests("");
}

}  // namespace
