/*
 * Checks the page-command, page-setup, mail, mark-images and link rules with no window and no
 * engine. Fakes stand in for the side interfaces: the command and mark-images fakes write their
 * action calls as lines of text to a log, so a test can compare the calls and their order at once,
 * while the store fake keeps values and can fail at a chosen write. One header and footer test
 * goes through the registry-backed store instead, and closes the registry database at its end. The
 * mail and link tests compare return values alone.
 */
#include "app/mainwindow/pagecmds_rules.h"

#include "app/mainwindow/pagecmds_registry.h"
#include "platform/registry/winreg.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

using namespace tabrelle::pagecmds;

namespace {

// Plays the engine and the message boxes for RunCommand. Each call is logged before it can throw,
// so a failing query or exec still leaves its line in the log.
struct FakeCommands : ICommandSide {
    // The usual OLE command bits: 1 is supported, 2 is enabled, so 3 is both and the command may
    // run.
    std::int32_t status = 3;
    std::int32_t failNumber = 0;  // thrown by QueryStatusWB or ExecWB when not 0
    // Chooses which call throws: the query when false, ExecWB when true. It has no effect while
    // failNumber is 0.
    bool failInExec = false;
    std::vector<std::string> log;
    std::int32_t QueryStatusWB(std::int32_t id) override {
        log.push_back("query " + std::to_string(id));
        if (failNumber && !failInExec) throw std::runtime_error("x");
        return status;
    }
    void ExecWB(std::int32_t id, std::int32_t option) override {
        log.push_back("exec " + std::to_string(id) + " " + std::to_string(option));
        if (failNumber && failInExec) throw std::runtime_error("x");
    }
    void Message(const std::string& t) override { log.push_back("message " + t); }
    void Report(const std::string& t) override { log.push_back("report " + t); }
    // The number comes from failNumber and not from the exception, whose text "x" must never turn
    // up in a report.
    std::pair<std::int32_t, std::string> LastError() override { return {failNumber, "went wrong"}; }
};

// The enabled bit (2) alone decides: statuses 3 and 2 go on to ExecWB, while 1 and 0 end in the
// message with no exec line. Print is the one command run with option 1; the other three use 0.
TEST(PageCommands, EnabledCommandRunsWithItsOptionAndDisabledShowsItsText) {
    struct Case {
        Command c;
        std::int32_t status;
        std::vector<std::string> log;
    } cases[] = {
        {Command::Print, 3, {"query 6", "exec 6 1"}},
        {Command::PageSetup, 2, {"query 8", "exec 8 0"}},
        {Command::PrintPreview, 3, {"query 7", "exec 7 0"}},
        {Command::SaveAs, 3, {"query 4", "exec 4 0"}},
        {Command::Print, 1, {"query 6", "message The Print Command is Currently Disabled"}},
        {Command::PageSetup, 1, {"query 8", "message The Pagesetup Command is Currently Disabled or Not Available."}},
        {Command::PrintPreview, 0,
         {"query 7", "message The Print Preview Command is Currently Disabled or Not Available."}},
        {Command::SaveAs, 0, {"query 4", "message The Save As Command is Currently Disabled or Not Available."}},
    };
    for (const Case& k : cases) {
        // A new fake for each row, so the exact log comparison sees this row's calls only.
        FakeCommands f;
        f.status = k.status;
        RunCommand(k.c, f);
        EXPECT_EQ(f.log, k.log) << static_cast<int>(k.c) << " status " << k.status;
    }
}

// Print's report carries the number and the description on separate lines, the other commands'
// only the description. The last two rows use the numbers that stay quiet, one thrown from the
// exec and one from the query, so the filter has to cover both calls.
TEST(PageCommands, FailuresAreReportedExceptUnsupportedCommands) {
    struct Case {
        Command c;
        std::int32_t number;
        bool inExec;
        std::string report;  // "" = nothing reported
    } cases[] = {
        {Command::Print, 5, true, "report Print Error: \r\n5\r\nwent wrong"},
        {Command::PageSetup, 5, false, "report Page Setup Error: went wrong"},
        {Command::PrintPreview, 91, true, "report Print Preview Error: went wrong"},
        {Command::SaveAs, 5, true, "report Save Page Error: went wrong"},
        {Command::Print, static_cast<std::int32_t>(0x80040100u), true, ""},
        {Command::SaveAs, 445, false, ""},
    };
    for (const Case& k : cases) {
        FakeCommands f;
        f.failNumber = k.number;
        f.failInExec = k.inExec;
        RunCommand(k.c, f);
        // The log cannot be empty here, because the query is logged before anything throws.
        const std::string last = f.log.back();
        // rfind with position 0 matches only at the start of the text, so a quiet failure passes
        // when the last line is still the query or exec line, such as "exec 6 1".
        if (k.report.empty())
            EXPECT_NE(last.rfind("report", 0), 0u) << last;
        else
            EXPECT_EQ(last, k.report);
    }
}

// Keeps the page setup in a map and notes each attempted write in order, so a test can make one
// exact write fail and then see which values were left.
struct FakeStore : IPageSetupStore {
    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
    int failWriteAt = -1;  // the write with this number fails (0 first)
    bool failReads = false;
    std::string Read(const std::string& n) override {
        if (failReads) throw std::runtime_error("read");
        auto it = values.find(n);
        return it == values.end() ? "" : it->second;
    }
    void Write(const std::string& n, const std::string& v) override {
        // The number is taken before the write is noted, which makes the first write number 0.
        const int k = static_cast<int>(writes.size());
        writes.push_back(n + "=" + v);
        // Throws before the map is changed: a failed write is listed in writes but leaves the old
        // value in place.
        if (k == failWriteAt) throw std::runtime_error("write");
        values[n] = v;
    }
};

// The exception leaves the inner block, so the scope's destructor has run before the catch is
// entered, and the checks after it see the user's values again. The new header is the prefix
// followed by the old header, while the footer is replaced outright.
TEST(HeaderFooter, SetForThePrintAndPutBackAfterwardsEvenWhenThePrintFails) {
    FakeStore s;
    s.values = {{"header", "&w"}, {"footer", "&p"}};
    try {
        HeaderFooterScope scope(s);
        EXPECT_EQ(s.values["header"], "Tabrelle: &w");
        EXPECT_EQ(s.values["footer"], "&u&b&d");
        throw std::runtime_error("print failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(s.values["header"], "&w");
    EXPECT_EQ(s.values["footer"], "&p");

    // Missing values read as empty and come back empty.
    FakeStore empty;
    { HeaderFooterScope scope(empty); EXPECT_EQ(empty.values["header"], "Tabrelle: "); }
    // Indexing the map gives "" both for a value written back as empty and for a name that is
    // absent, so either outcome is accepted.
    EXPECT_EQ(empty.values["header"], "");
    EXPECT_EQ(empty.values["footer"], "");
}

TEST(HeaderFooter, AFailedSetUndoesWhatWasAlreadyChangedAndAFailedRestoreStillRestoresTheOther) {
    // The header's write fails: the footer already set goes back.
    FakeStore s;
    s.values = {{"header", "H"}, {"footer", "F"}};
    // The footer is write 0 and the header write 1, so this fails the header. No destructor runs
    // for an object whose constructor threw, which is why the constructor itself has to put the
    // footer back, as write 2.
    s.failWriteAt = 1;
    EXPECT_THROW(HeaderFooterScope scope(s), std::runtime_error);
    EXPECT_EQ(s.values["footer"], "F");
    EXPECT_EQ(s.values["header"], "H");

    // Restoring the footer fails: the header is still put back.
    FakeStore r;
    r.values = {{"header", "H"}, {"footer", "F"}};
    {
        HeaderFooterScope scope(r);
        // Set once the constructor has used writes 0 and 1, so the first write of the restore, the
        // footer's, fails. The exception must not leave the destructor, and the header's write 3
        // must still follow.
        r.failWriteAt = 2;
    }
    EXPECT_EQ(r.values["header"], "H");

    FakeStore unreadable;
    // With no old values to keep, nothing may be written, or there would be nothing to put back.
    unreadable.failReads = true;
    EXPECT_THROW(HeaderFooterScope scope(unreadable), std::runtime_error);
    EXPECT_TRUE(unreadable.writes.empty());
}

// The same promise as with the fake, but through the registry: separate store objects write,
// change and read the values, so what is checked is the stored state and not something one object
// remembers.
TEST(HeaderFooter, TheUsersRegistryValuesDuringAndAfterAFailedPrint) {
    {
        RegistryPageSetup store;
        store.Write("header", "&w");
        store.Write("footer", "&p");
    }
    try {
        RegistryPageSetup store;
        HeaderFooterScope scope(store);
        // A second store, opened while the scope is alive, sees what another reader would see
        // during the print.
        RegistryPageSetup during;
        EXPECT_EQ(during.Read("header"), "Tabrelle: &w");
        EXPECT_EQ(during.Read("footer"), "&u&b&d");
        throw std::runtime_error("the print failed");
    } catch (const std::runtime_error&) {
    }
    RegistryPageSetup after;
    EXPECT_EQ(after.Read("header"), "&w");
    EXPECT_EQ(after.Read("footer"), "&p");
    // A value never written reads as empty.
    EXPECT_EQ(after.Read("no such value"), "");
    // Closed after the last read, since the checks above still need the stored values.
    registry::CloseDatabase();
}

// The two page kinds are mailed as HTML and the two link kinds are not. A subject falls through to
// the next text only when the one before it is empty.
TEST(Mail, TableRowsSubjectsAndLinkBody) {
    EXPECT_FALSE(MailRowFor(MailKind::FileLink).html);
    EXPECT_FALSE(MailRowFor(MailKind::DocLink).html);
    EXPECT_TRUE(MailRowFor(MailKind::FilePage).html);
    EXPECT_TRUE(MailRowFor(MailKind::DocPage).html);
    EXPECT_STREQ(MailRowFor(MailKind::DocLink).infoLabel, kLinkInfo);
    EXPECT_STREQ(MailRowFor(MailKind::FilePage).infoLabel, kPageInfo);

    EXPECT_EQ(SubjectOf("Title", "name", "http://a/"), "Title");
    EXPECT_EQ(SubjectOf("", "name", "http://a/"), "name");
    EXPECT_EQ(SubjectOf("", "", "http://a/"), "http://a/");
    EXPECT_EQ(SubjectOf("", "http://typed/"), "http://typed/");
    // Each control character becomes one blank of its own, so CR and LF together leave two blanks
    // between "Two" and "lines".
    EXPECT_EQ(SubjectOf("Two\r\nlines\tand\ra tab", ""), "Two  lines and a tab");
    EXPECT_EQ(SubjectOf("", "frame\nname"), "frame name");
    EXPECT_EQ(LinkBody("http://h/p"), "\r\n\r\n\r\nhttp://h/p\r\n\r\n");

    // The question is matched in pieces, letter for letter and across its paragraph breaks, so a
    // change of wording has to be made here as well.
    const std::string q = FramedPageQuestion();
    EXPECT_EQ(q.find("The Web Page you're tying"), 0u);
    EXPECT_NE(q.find("objects and will not"), std::string::npos);
    EXPECT_NE(q.find("usefull.\r\n\r\nA better choice"), std::string::npos);
    EXPECT_NE(q.find("SELECT \"E-Mail This Frame"), std::string::npos);
    EXPECT_NE(q.find("menu.\r\n\r\nDo you wish to proceed?"), std::string::npos);
}

// In these rows 5.0 takes the sink's raw source, and 5.50 takes a frame only for document 1, the
// outer source for document 2. From 6.0, document i maps to frame i - 1 while that is below the
// count: with 2 frames, document 2 is frame 1, and document 3 falls back to its own source.
TEST(Mail, DocumentMailedAsAPageFollowsTheEngineVersionAndTheFramesBound) {
    using From = DocPageSource::From;
    struct Case {
        std::int16_t major, minor;
        std::int32_t i, frames;
        From from;
        std::int32_t frame;
    } cases[] = {
        {5, 0, 2, 3, From::SinkRaw, -1},
        {5, 50, 2, 3, From::SinkOuter, -1},
        {5, 50, 1, 3, From::FrameDocument, 0},
        {6, 0, 0, 2, From::TopDocument, -1},
        {6, 0, 1, 2, From::FrameDocument, 0},
        {6, 0, 2, 2, From::FrameDocument, 1},
        // i - 1 equal to the count is one past the end: document i's own source.
        {6, 0, 3, 2, From::SinkDocument, -1},
        {6, 0, 1, 0, From::SinkDocument, -1},
    };
    for (const Case& k : cases) {
        const DocPageSource d = ChooseDocPageSource(k.major, k.minor, k.i, k.frames);
        EXPECT_EQ(d.from, k.from) << k.major << "." << k.minor << " i=" << k.i << " frames=" << k.frames;
        // The index is -1 unless a frame was chosen, so it must not be used before the source kind
        // is checked.
        EXPECT_EQ(d.frameIndex, k.frame) << k.i;
    }
}

// Logs the actions of MarkImagesStep. The two questions, ActivePanelUpdating and MarkCaption,
// answer from fields and leave no line, so the logs do not show when they are asked.
struct FakeMark : IMarkImagesSide {
    bool updating = false;
    // Starts as the caption for nothing marked; a test sets another one to say that images are
    // marked.
    std::string caption = kMarkCaption;
    std::vector<std::string> log;
    void UnloadTransferWindows() override { log.push_back("unload"); }
    bool ActivePanelUpdating() override { return updating; }
    void Report(const std::string& t) override { log.push_back("report " + t); }
    void EmptyImageDownloadArray() override { log.push_back("empty"); }
    void RenewAllPanelImageSinks() override { log.push_back("renew"); }
    void ShowHint(const std::string&, const std::string& title) override { log.push_back("hint " + title); }
    void SetModeTitle(const std::string& t, bool b, bool k) override {
        log.push_back("title " + t + (b ? " bold" : "") + (k ? " blink" : ""));
    }
    void ClearModes() override { log.push_back("clear"); }
    std::string MarkCaption() override { return caption; }
    void ShowDownloadWindow() override { log.push_back("download"); }
    void ReloadActivePanel() override { log.push_back("reload"); }
};

// Three steps on one state: on, off, on again. The hint appears only in the first, because
// MarkImagesHintShown survives switching off.
TEST(MarkImages, OnShowsTheHintOncePerRunAndOffReloadsWhenNothingWasMarked) {
    MarkState s;
    s.DownloadLinkedImage = true;
    FakeMark m;
    MarkImagesStep(s, m);
    EXPECT_TRUE(s.MarkImagesMode);
    EXPECT_FALSE(s.DownloadLinkedImage);
    EXPECT_TRUE(s.MarkImagesHintShown);
    EXPECT_EQ(m.log, (std::vector<std::string>{"unload", "empty", "renew", "hint Automated Image Download",
                                               "title Mark Images Mode - ACTIVE: bold blink"}));

    // Cleared between steps so that each comparison covers one step's calls.
    m.log.clear();
    s.ImageClickPending = true;
    MarkImagesStep(s, m);
    EXPECT_FALSE(s.MarkImagesMode);
    EXPECT_FALSE(s.ImageClickPending);
    // The caption is still the unmarked one, so there is nothing to download: the modes are
    // cleared, the array and sinks renewed, and the page reloaded last.
    EXPECT_EQ(m.log, (std::vector<std::string>{"unload", "clear", "empty", "renew", "reload"}));

    m.log.clear();
    MarkImagesStep(s, m);
    EXPECT_TRUE(s.MarkImagesMode);
    EXPECT_EQ(m.log, (std::vector<std::string>{"unload", "empty", "renew",
                                               "title Mark Images Mode - ACTIVE: bold blink"}));
}

// With another caption the step opens the download window, leaves the mode on and does not empty
// the array, which would lose the marks. A busy panel is refused only after the transfer windows
// are unloaded, and the hint is not used up.
TEST(MarkImages, MarkedImagesOpenTheDownloadWindowAndABusyPanelRefusesToStart) {
    MarkState s;
    s.MarkImagesMode = true;
    FakeMark m;
    m.caption = "Download Marked Images";
    MarkImagesStep(s, m);
    EXPECT_TRUE(s.MarkImagesMode);
    EXPECT_EQ(m.log, (std::vector<std::string>{"unload", "clear", "download"}));

    MarkState off;
    FakeMark busy;
    busy.updating = true;
    MarkImagesStep(off, busy);
    EXPECT_FALSE(off.MarkImagesMode);
    EXPECT_FALSE(off.MarkImagesHintShown);
    EXPECT_EQ(busy.log, (std::vector<std::string>{"unload", std::string("report ") + kUpdatingText}));
}

// The colon is part of the match: a host named javascript.example is no script, while
// "JAVASCRIPT:" inside a query counts as one.
TEST(NewPanelLink, ScriptHrefsAnyCase) {
    EXPECT_TRUE(IsScriptHref("javascript:go()"));
    EXPECT_TRUE(IsScriptHref("JavaScript:void(0)"));
    EXPECT_TRUE(IsScriptHref("http://x/?u=JAVASCRIPT:x"));
    EXPECT_FALSE(IsScriptHref("http://javascript.example/"));
    EXPECT_FALSE(IsScriptHref(""));
}

}  // namespace
