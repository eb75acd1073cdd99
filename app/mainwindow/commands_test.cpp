// The command table: rows run through their rules, a row left without its
// handler or item stops the start, and the main window's menus read in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/mainwindow/commands.h"

namespace tabrelle::commands {
namespace {

// Keeps the order RowsOf gives, so comparing the result with a vector checks the sequence as well
// as the membership.
std::vector<std::string> Names(const CommandTable& t, const std::string& place) {
    std::vector<std::string> out;
    for (const Row* r : t.RowsOf(place)) out.push_back(r->name);
    return out;
}

TEST(CommandTable, RunsThroughTheRuleAndPassesTheArgument) {
    CommandTable t;
    t.Declare("File", "a");
    t.Declare("Toolbar2 menus", "b");
    bool allowed = false;
    std::vector<int> ran;
    // The rule captures allowed by reference, so flipping the flag below changes its answer
    // without another Handle call. The handler pushes -1 instead of its argument, to tell its
    // entry apart from the one "b" leaves.
    t.Handle("a", [&](int) { ran.push_back(-1); }, [&] { return allowed; });
    t.Handle("b", [&](int arg) { ran.push_back(arg); });
    EXPECT_FALSE(t.Run("a"));
    allowed = true;
    EXPECT_TRUE(t.Run("a"));
    EXPECT_TRUE(t.Run("b", 3));
    EXPECT_FALSE(t.Run("unknown"));
    // Two entries prove that the refused run of "a" and the unknown name called no handler: -1
    // comes from the allowed run, 3 is the argument passed to "b".
    EXPECT_EQ((std::vector<int>{-1, 3}), ran);
    t.AttachItem("a", 17);
    ASSERT_NE(nullptr, t.FindItem(17));
    EXPECT_EQ("a", t.FindItem(17)->name);
    // Row "b" has no item attached, and it must not turn up under id 0.
    EXPECT_EQ(nullptr, t.FindItem(0));
    // Handling an undeclared name and declaring a name twice both throw, so a misspelt or repeated
    // name shows at once.
    EXPECT_THROW(t.Handle("c", [](int) {}), std::logic_error);
    EXPECT_THROW(t.Declare("File", "a"), std::logic_error);
}

// One table goes from incomplete to complete, so each expectation depends on the handlers and
// items given before it.
TEST(CommandTable, ARowWithoutHandlerOrItemFailsVerification) {
    CommandTable t;
    t.Declare("File", "withItem");
    // This row never gets a handler, yet it is not reported once item 6 is attached: a submenu
    // needs just its item.
    t.DeclareSubmenu("File", "holder");
    t.Declare("File", "noItem");
    t.Declare("Toolbar1", "Toolbar1:X");
    t.Handle("withItem", [](int) {});
    t.AttachItem("withItem", 5);
    t.AttachItem("holder", 6);
    t.Handle("noItem", [](int) {});
    // "noItem" has its handler but no item; "Toolbar1:X" lacks a handler, and drops off the list
    // below once it gets one, without any item.
    EXPECT_EQ((std::vector<std::string>{"noItem", "Toolbar1:X"}), t.Missing());
    try {
        t.Verify();
        // Reached when Verify returns normally. Without it the catch block would be skipped and
        // the test would pass with nothing checked.
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        // The message must carry the missing names in the order of Missing, joined by one space.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("noItem Toolbar1:X"));
    }
    t.AttachItem("noItem", 7);
    t.Handle("Toolbar1:X", [](int) {});
    EXPECT_NO_THROW(t.Verify());
    // An inert item needs its item, not a handler, and runs nothing; the
    // History menu's command has no item.
    t.DeclareInert("mnuLPRC", "inert");
    t.Declare("History", "opened");
    t.Handle("opened", [](int) {});
    EXPECT_EQ((std::vector<std::string>{"inert"}), t.Missing());
    t.AttachItem("inert", 8);
    EXPECT_NO_THROW(t.Verify());
    EXPECT_FALSE(t.Run("inert"));
}

// The lists are compared whole, so adding, removing or moving a row in one of these menus needs
// the same change here.
TEST(CommandTable, MainWindowMenusReadInOrder) {
    CommandTable t;
    DeclareMainWindowCommands(t);
    const std::vector<std::string> file = Names(t, "File");
    EXPECT_EQ((std::vector<std::string>{"fmuFileOpenAllURLs", "fmuFileURLs", "fmuFileSaveURL", "fmuFileDeleteURL",
                                        "fnmAssignHotKey", "fmuManageHotkeys", "fmuFileStart", "fmuFileStop",
                                        "fmuFileEMail", "fmuSaveWebPageAs", "fmuPageSetup", "fmuPrintPreview",
                                        "fmuFilePrint", "fmuFileMarkImages", "fmuFileExit"}),
              file);
    EXPECT_TRUE(t.Find("fmuFileExit")->separatorBefore);
    EXPECT_EQ((std::vector<std::string>{"omuOptionsConfigureAlerts", "omuOptionsConfigureMSIE", "omuWindowsUpdate",
                                        "omuDisplayImages", "omuPlayBackground", "omuPlayVideos", "OmuClean"}),
              Names(t, "Options"));
    EXPECT_EQ((std::vector<std::string>{"hmuHelpCorvalen", "hmuHelpCorvalenSupportPage", "hmuHelpCheckforUpdates",
                                        "hmuHelpHelpFile", "hmuHelpShowtips", "hmuAbout"}),
              Names(t, "Help"));
    EXPECT_EQ((std::vector<std::string>{"vmuViewToolBar", "vmuViewLinks", "vmuViewPageStats", "vmuViewSource",
                                        "vmuViewWebPanel", "vmuViewLinkedImageSlideShow"}),
              Names(t, "View"));
    EXPECT_EQ((std::vector<std::string>{"mnuLPRC_Refresh", "mnuLPRC_SaveImage", "mnuLPRC_Delete", "mnuLPRC_NewBlank",
                                        "mnuLPRC_StartAutoLoading", "mnuLPRC_SetAutoLoadTimer"}),
              Names(t, "mnuLPRC"));
    EXPECT_EQ("LRCL1", t.Find("mnuRPRC_Link_SaveAs")->separatorName);
    for (const char* place : {"View", "Favorites", "mnuLPRC", "mnuRPRC_Doc", "mnuHotKeyRightClick"})
        EXPECT_TRUE(IsMenuPlace(place)) << place;
    // "History" not being a menu place agrees with the test above, where its row passes Verify
    // without an item.
    for (const char* place : {"History", "Toolbar3", "Toolbar3 menus", "Toolbar2 menus"})
        EXPECT_FALSE(IsMenuPlace(place)) << place;
    // The four commands that once went nowhere are rows.
    for (const char* name : {"Toolbar1:StartAutoLoad", "Toolbar1:StopAutoLoad", "Toolbar2:ERROR:Copy",
                             "Toolbar2:BACK:entry", "Toolbar2:FORWARD:entry"})
        EXPECT_NE(nullptr, t.Find(name)) << name;
}

}  // namespace
}  // namespace tabrelle::commands
