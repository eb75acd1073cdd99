// The help opener against real books made by the build's own book script.
#include "platform/shell/help.h"

#include <gtest/gtest.h>
#include <wx/html/helpctrl.h>
#include <wx/frame.h>
#include <wx/html/helpwnd.h>

#include <cstdlib>

#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"

namespace fs = std::filesystem;
using testsupport::WriteFile;

namespace {

// Makes a book the way the build does, from the topic files in `topics`.
bool MakeBook(const fs::path& topics, const fs::path& out) {
    // CMake reads the -D definitions only when they come before -P, so the script's path has to
    // stay last. CMAKE and HELP_BOOK_SCRIPT must be set in the test's environment.
    const std::string cmd = std::string(std::getenv("CMAKE")) + " -DSOURCE=" + topics.string() +
                            " -DOUTPUT=" + out.string() + " -DNAME=Tabrelle -P " +
                            std::getenv("HELP_BOOK_SCRIPT") + " >/dev/null";
    // Zero means that the shell ran and the script ended with success; any other wait status
    // counts as a failed build.
    return std::system(cmd.c_str()) == 0;
}

// Finds the help frame among the top-level windows by its type and reads the address its HTML pane
// has loaded. Without such a frame the result is empty, so the waiting loops below can call it
// before the viewer exists.
std::string OpenedPage() {
    // Not owned here: the viewer's window.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w))
            if (wxHtmlHelpWindow* hw = frame->GetHelpWindow())
                return hw->GetHtmlWindow()->GetOpenedPage().ToStdString();
    return {};
}

// Checks the parsing alone: none of these paths has to exist. For
// "/srv/app/Tabrelle.chm::/dl.htm#batch:>main" the text splits at the first "::", the leading
// slash goes, ">main" is cut off, and "#" then parts "dl.htm" from "batch:".
TEST(HelpTopic, ResolvesBookTopicAndAnchor) {
    // A bare "Tabrelle.chm" takes its folder from here, which gives the first two cases a fixed
    // expected path.
    shell::SetProgramFolderForTests("/opt/tbl");
    struct Case {
        const char* text;
        bool ok;
        const char* book;
        const char* topic;
        const char* anchor;
    } cases[] = {
        {"Tabrelle.chm::/intro.htm", true, "/opt/tbl/help/Tabrelle.hhp", "intro.htm", ""},
        {"Tabrelle.chm::/intro.htm>main", true, "/opt/tbl/help/Tabrelle.hhp", "intro.htm", ""},
        {"/srv/app/Tabrelle.chm::/dl.htm#batch:>main", true, "/srv/app/help/Tabrelle.hhp", "dl.htm", "batch:"},
        {"\\srv\\app\\Tabrelle.chm::/dl.htm", true, "/srv/app/help/Tabrelle.hhp", "dl.htm", ""},
        {"/srv/app/Tabrelle.chm", true, "/srv/app/help/Tabrelle.hhp", "", ""},
        {"/srv/app/Tabrelle.chm::/../../etc/passwd", false, "", "", ""},
        {"/srv/app/Tabrelle.chm::/sub/page.htm", false, "", "", ""},
        {"/srv/app/Tabrelle.chm::/..", false, "", "", ""},
        {"::/intro.htm", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const shell::HelpTarget t = shell::ResolveHelpTopic(c.text);
        EXPECT_EQ(t.ok, c.ok);
        // A refused reference may come back with its book already filled in, because the topic is
        // judged after the book. Only ok counts then.
        if (!c.ok) continue;
        EXPECT_EQ(t.book, c.book);
        EXPECT_EQ(t.topic, c.topic);
        EXPECT_EQ(t.anchor, c.anchor);
    }
    shell::SetProgramFolderForTests("");
}

TEST(HelpTopic, BookMadeFromEveryTopicFile) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "src");
    // The quotes in this title must reach the contents file as &quot;, or they would end the
    // attribute they are written into.
    ASSERT_TRUE(WriteFile(dir / "src/alpha.htm", "<html><head><title>Alpha \"one\"</title></head><body>A</body></html>"));
    // Without a title the entry is named after the file, here "beta".
    ASSERT_TRUE(WriteFile(dir / "src/beta.htm", "<html><body>no title</body></html>"));
    ASSERT_TRUE(WriteFile(dir / "src/notes.txt", "not a topic"));
    ASSERT_TRUE(MakeBook(dir / "src", dir / "app/help"));
    const std::string hhp = testsupport::ReadFile(dir / "app/help/Tabrelle.hhp");
    EXPECT_NE(hhp.find("Contents file=Tabrelle.hhc"), std::string::npos);
    // One topic a line, in name order, though no list of files was handed to the script.
    EXPECT_NE(hhp.find("alpha.htm\nbeta.htm\n"), std::string::npos);
    const std::string hhc = testsupport::ReadFile(dir / "app/help/Tabrelle.hhc");
    EXPECT_NE(hhc.find("value=\"Alpha &quot;one&quot;\"><param name=\"Local\" value=\"alpha.htm\""), std::string::npos);
    EXPECT_NE(hhc.find("value=\"beta\"><param name=\"Local\" value=\"beta.htm\""), std::string::npos);
    EXPECT_EQ(hhc.find("notes"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "app/help/alpha.htm"));
    EXPECT_FALSE(fs::exists(dir / "app/help/notes.txt"));

    // A topic added later is in the book after the next run.
    ASSERT_TRUE(WriteFile(dir / "src/gamma.htm", "<title>Gamma</title>"));
    // Runs over the output of the first run, so the old book must be rebuilt and not kept.
    ASSERT_TRUE(MakeBook(dir / "src", dir / "app/help"));
    EXPECT_NE(testsupport::ReadFile(dir / "app/help/Tabrelle.hhk").find("gamma.htm"), std::string::npos);
}

TEST(HelpTopic, OpensTopicsAndFailsOnMissingOnes) {
    testsupport::EnsureWxApp();
    testsupport::TempDir dir;
    fs::create_directories(dir / "src");
    ASSERT_TRUE(WriteFile(dir / "src/one.htm", "<html><head><title>One</title></head><body>one</body></html>"));
    ASSERT_TRUE(WriteFile(dir / "src/two.htm", "<html><head><title>Two</title></head><body>two</body></html>"));
    ASSERT_TRUE(MakeBook(dir / "src", dir / "app/help"));
    // No such .chm file is ever made. The name only leads to app/help/Tabrelle.hhp, which the
    // script has just written.
    const std::string chm = (dir / "app/Tabrelle.chm").string();

    EXPECT_TRUE(shell::HtmlHelpTopic(nullptr, chm + "::/two.htm>main"));
    EXPECT_TRUE(testsupport::PumpUntil([] { return OpenedPage().find("two.htm") != std::string::npos; }, 5000))
        << OpenedPage();
    // The page has no anchor "top", yet the call succeeds: the page is shown first and the result
    // of the jump is not looked at. The book is already loaded by now and is not added again.
    EXPECT_TRUE(shell::HtmlHelpTopic(nullptr, chm + "::/one.htm#top"));
    EXPECT_TRUE(testsupport::PumpUntil([] { return OpenedPage().find("one.htm") != std::string::npos; }, 5000))
        << OpenedPage();

    // Three different refusals: a page missing from a good book, a book that is not there, and a
    // topic turned down for its slashes before any file is looked up.
    EXPECT_FALSE(shell::HtmlHelpTopic(nullptr, chm + "::/three.htm"));
    EXPECT_FALSE(shell::HtmlHelpTopic(nullptr, (dir / "nowhere/Tabrelle.chm").string() + "::/one.htm"));
    EXPECT_FALSE(shell::HtmlHelpTopic(nullptr, chm + "::/../src/one.htm"));

    // The owner may go away while its help shows; help still opens later.
    shell::CloseHelp();
    // CloseHelp leaves the old controller to a timer that waits for the window to go, so events
    // must run here. The condition is never true, which makes the pump use its whole time.
    testsupport::PumpUntil([] { return false; }, 50);
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    EXPECT_TRUE(shell::HtmlHelpTopic(owner, chm + "::/two.htm"));
    testsupport::PumpUntil([] { return false; }, 100);
    // Destroy only queues a top-level window for deletion; the pump after it lets the deletion
    // happen before help is asked for again.
    owner->Destroy();
    testsupport::PumpUntil([] { return false; }, 100);
    // Were the viewer a child of the owner, it would be gone by now and the controller would still
    // point at it.
    EXPECT_TRUE(shell::HtmlHelpTopic(nullptr, chm + "::/one.htm"));
    EXPECT_TRUE(testsupport::PumpUntil([] { return OpenedPage().find("one.htm") != std::string::npos; }, 5000));

    // The program folder's own book, as the build made it.
    shell::SetProgramFolderForTests(testsupport::BinDir().string());
    // Needs help/Tabrelle.hhp and intro.htm beside the built programs, so the build's help step
    // must have run before this test.
    EXPECT_TRUE(shell::HtmlHelpTopic(nullptr, "Tabrelle.chm::/intro.htm>main"));
    shell::SetProgramFolderForTests("");
    shell::CloseHelp();
}

}  // namespace
