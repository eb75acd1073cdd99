#include "app/mainwindow/menus_rules.h"

#include <gtest/gtest.h>

#include "app/mainwindow/mainwindow_state.h"

using namespace tabrelle::menus;

TEST(MenusRules, NotAWebPageNoticesByTypeName) {
    EXPECT_FALSE(NotAWebPage(true, "HTMLDocument"));
    EXPECT_FALSE(NotAWebPage(false, "HTMLDocument"));
    struct Case {
        bool stats;
        const char* type;
        const char* text;
        const char* title;
    } cases[] = {
        {true, "ShellFolderViewDual", "Not a web page. This is a Shell Folder View: No Page Stats Available!",
         "Page Stats Are Not Available for: ShellFolderViewDual Object!"},
        {true, "IShellFolderViewDual", "Not a web page. This is a Shell Folder View: No Page Stats Available!",
         "Page Stats Are Not Available for: IShellFolderViewDual Object!"},
        {false, "ShellFolderViewDual", "Not a web page. This is a Shell Folder View: No Source Code to display!",
         "No Source Code Available for: ShellFolderViewDual Object!"},
        {true, "Nothing", "Not a web page: No Page Stats to display!", "Page Stats Are Not Available for Nothing Object!"},
        {false, "Nothing", "Not a web page: No Source Code to display!", "No Source Code Available for Nothing Object!"},
        {false, "Object", "Not a web page: No Source Code to display!", "No Source Code Available for Object Object!"},
    };
    for (const auto& c : cases) {
        auto n = NotAWebPage(c.stats, c.type);
        ASSERT_TRUE(n) << c.type;
        EXPECT_EQ(n->text, c.text);
        EXPECT_EQ(n->title, c.title);
    }
}

TEST(MenusRules, DownloadControlValue) {
    EXPECT_EQ(DownloadControlValue(true, true, true), 0x70);
    EXPECT_EQ(DownloadControlValue(false, true, true), 0x60);
    EXPECT_EQ(DownloadControlValue(true, false, false), 0x10);
    EXPECT_EQ(DownloadControlValue(false, true, false), 0x40);
    EXPECT_EQ(DownloadControlValue(false, false, true), 0x20);
    EXPECT_EQ(DownloadControlValue(false, false, false), 0);
}

TEST(MenusRules, TheUpdatePagePassIsForItsPanelWhileItStaysOnTheSite) {
    ProgramWindowPass pass;
    EXPECT_FALSE(pass.Passes(7, kUpdatePageURL));
    pass.Grant(7, kUpdatePageURL);
    EXPECT_TRUE(pass.Passes(7, "https://www.debian.org/security/2026/dsa-1"));
    EXPECT_TRUE(pass.Passes(7, "HTTPS://WWW.DEBIAN.ORG:443/x"));
    // Another panel's pop-up is still blocked, and that leaves the pass alone.
    EXPECT_FALSE(pass.Passes(8, kUpdatePageURL));
    EXPECT_TRUE(pass.Passes(7, kUpdatePageURL));
    // The panel went elsewhere: the pass is over, also when it comes back.
    EXPECT_FALSE(pass.Passes(7, "http://ads.example/"));
    EXPECT_FALSE(pass.Granted());
    EXPECT_FALSE(pass.Passes(7, kUpdatePageURL));
    // STOP clears it.
    pass.Grant(3, kUpdatePageURL);
    pass.Clear();
    EXPECT_FALSE(pass.Passes(3, kUpdatePageURL));
    // Panel id 0 or a URL without a web host grants nothing.
    pass.Grant(4, "about:blank");
    EXPECT_FALSE(pass.Passes(4, "about:blank"));
    EXPECT_EQ(WebHostOf("http://u:p@Host.Example:80/p?q"), "host.example");
    EXPECT_EQ(WebHostOf("file:///x"), "");
}

TEST(MenusRules, ThePopUpDecisionsQuestionFollowsTheFlagAndThePass) {
    using tabrelle::MainState;
    MainState.ProgramWindowAllowed = true;
    UpdatePagePass().Grant(5, kUpdatePageURL);
    EXPECT_TRUE(ProgramWindowPasses(5, kUpdatePageURL));
    EXPECT_FALSE(ProgramWindowPasses(6, kUpdatePageURL));
    EXPECT_TRUE(MainState.ProgramWindowAllowed);
    // The panel navigated away: the pass and the flag end together.
    EXPECT_FALSE(ProgramWindowPasses(5, "http://127.0.0.1/"));
    EXPECT_FALSE(MainState.ProgramWindowAllowed);
    EXPECT_FALSE(ProgramWindowPasses(5, kUpdatePageURL));
    // STOP clears the flag: the pass is gone as well.
    MainState.ProgramWindowAllowed = true;
    UpdatePagePass().Grant(5, kUpdatePageURL);
    MainState.ProgramWindowAllowed = false;
    EXPECT_FALSE(ProgramWindowPasses(5, kUpdatePageURL));
    EXPECT_FALSE(UpdatePagePass().Granted());
    // The flag set without a pass (the update page opened from elsewhere) lets nothing through.
    MainState.ProgramWindowAllowed = true;
    EXPECT_FALSE(ProgramWindowPasses(5, kUpdatePageURL));
    MainState.ProgramWindowAllowed = false;
}
