// The favourites commands and the tree's decisions on a real temporary
// Favorites folder, filled into the model by the real fill on a stepped
// clock, with scripted boxes and the recording panel host.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/features/favorites/fav_commands.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/features/host/recording_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/keystate.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::favorites;
namespace fs = std::filesystem;

namespace {

// One recorded box of either kind. MsgBox and InputBox both fill it by a brace list, so the order
// of the fields is part of their contract.
struct Box {
    std::string prompt;
    int flags;  // -1 for an input box
    std::string title, defaultText;
};

// Answers message boxes and input boxes from queues; records every box.
class Boxes : public IPrompter {
public:
    // Keeps growing over a test; the checks mostly look at the last entry, which is the box opened
    // by the command just called.
    std::vector<Box> shown;
    std::deque<int> answers;                 // vbOK when empty
    std::deque<std::optional<std::string>> inputs;  // cancel when empty or nullopt
    // Runs inside MsgBox, after the box is recorded and before its answer is taken, so a hook can
    // change the disk and refill the tree while the command still waits.
    std::function<void()> whileShown;                // what happens while a message box is open
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        shown.push_back({prompt, static_cast<int>(flags), title, ""});
        if (whileShown) whileShown();
        // An unscripted box answers vbOK, which is not vbYes, so a test that wants a confirmation
        // has to queue it.
        if (answers.empty()) return vbOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& answer) override {
        shown.push_back({prompt, -1, title, def});
        // Cleared first, so that both ways of cancelling hand back an empty text together with
        // false.
        answer.clear();
        if (inputs.empty()) return false;
        auto a = inputs.front();
        inputs.pop_front();
        // A queued nullopt is a cancel that uses up its turn, which lets a test cancel one box and
        // still answer the next.
        if (!a) return false;
        answer = *a;
        return true;
    }
};

// Creates the missing parent folders too. A failed ASSERT_TRUE leaves this helper but not the
// calling test, which goes on and fails later on the absent file.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(p, bytes)) << p;
}

// A minimal shortcut text with CRLF line ends; the move and rename tests compare whole files with
// it to show that a target was not overwritten.
std::string Shortcut(const std::string& url) { return "[InternetShortcut]\r\nURL=" + url + "\r\n"; }

// Sets up a real Favorites folder in a temporary directory, the real fill over it and the commands
// over the fill. Time, boxes, the panel host and the hide callback are replaced, so a test writes
// files, calls RunFill, finds nodes by path with N, calls a command and then checks the disk, the
// boxes, the reports and the flags.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Flags and Settings outlive a single test, so both are put back to their defaults before
        // the one setting the tests rely on is turned on.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.CloseFavoritesOnLoad = true;
        // No site-icon search after the fills here.
        SetRegStr(kSetupKey, "LastIconSearch", "1/1/3999", HKEY_CURRENT_USER, true);
        favorites = root.path() / "Favorites";
        fs::create_directories(favorites);
        FillDependencies deps;
        // The fill's timers come from the stepped clock, so a test decides when time passes, with
        // no real waiting.
        deps.timers = clock.Factory();
        // The location carries a trailing "/" while the favorites field does not; the title
        // expected for a new folder at the root shows the slash.
        deps.favoritesLocation = [this] { return favorites.string() + "/"; };
        // The fill and the commands report into the same list, so an empty list speaks for both of
        // them.
        deps.report = [this](const std::string& t) { reports.push_back(t); };
        deps.favIconsFolder = (root.path() / "FavIcons").string();
        fill = std::make_unique<FavoritesFill>(deps);
        // The images are blank, as only the keys matter: IsFolderNode goes by the key, and four of
        // these hold "folder" while "TBL" does not.
        for (const char* key : {"FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3", "TBL"})
            fill->ImageList1.Add(key, wxImage(16, 16));
        // Hiding is just counted, so a test can tell a command that hid the window once from one
        // that left it alone.
        commands = std::make_unique<FavCommands>(*fill, [this] { ++hides; },
                                                 [this](const std::string& t) { reports.push_back(t); });
        // The prompter and the host are set globally as pointers to members of this fixture, so
        // TearDown has to take them back before the members are destroyed.
        SetPrompter(&boxes);
        SetFeatureHost(&host);
    }
    void TearDown() override {
        SetPrompter(nullptr);
        SetFeatureHost(nullptr);
    }
    // The fill counts as idle when its three timers are off and its state is back at kFillIdle.
    // TimerLoadChildren is not looked at, so a folder run in progress does not keep this from
    // being true.
    bool Idle() const {
        return !fill->timerKickOffFillTreeView->Enabled() && !fill->timerFillTreeview->Enabled() &&
               !fill->Timer2->Enabled() && fill->FillState == kFillIdle;
    }
    void RunFill() {
        // Starting the fill does not complete it; the tree is ready once the clock has been
        // stepped until Idle holds. A refill may renumber nodes, so look them up with N again
        // afterwards and don't keep an index across it.
        fill->fillTreeView();
        ASSERT_TRUE(clock.AdvanceUntil([this] { return Idle(); }, 3'600'000));
    }
    // The node at a "/"-joined text path below the root ("" for the root).
    NodeIndex N(const std::string& path) const {
        const FavTree& t = fill->tvFav;
        NodeIndex n = t.ByKey("Favorites");
        std::size_t at = 0;
        // Takes one path part per turn. For "A/a1" the first turn finds "A" and moves at to 2; the
        // second finds no further slash, takes "a1" and stops. An empty path skips the loop and
        // leaves the root.
        while (!path.empty() && at <= path.size()) {
            const std::size_t slash = path.find('/', at);
            const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            // Siblings are compared by their shown text and the first match wins, so with two
            // nodes of one text the later one cannot be reached this way.
            NodeIndex c = t.FirstChild(n);
            while (c && t.Node(c).text != part) c = t.NextSibling(c);
            // 0 stands for no node, and the tests also use it to check that a node has gone.
            if (!c) return 0;
            n = c;
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        return n;
    }
    // Looks at the entry itself and does not follow a link, so a link counts as present even when
    // its target is missing.
    bool Has(const std::string& rel) const { return fs::exists(fs::symlink_status(favorites / rel)); }

    // The members are destroyed in reverse order: the commands before the fill they refer to, the
    // fill before the clock that made its timers, and the temporary directory last. Keep that in
    // mind when adding or moving a field.
    testsupport::TempDir root;
    fs::path favorites;
    StepClock clock;
    std::vector<std::string> reports;
    std::unique_ptr<FavoritesFill> fill;
    std::unique_ptr<FavCommands> commands;
    Boxes boxes;
    tabrelle::testing::RecordingFeatureHost host;
    int hides = 0;
};

// ---------------------------------------------------------------- the drop

TEST_F(Commands, DropDecisionTable) {
    // The names repeat on purpose: "same" lies in both A and B, and C holds a second folder called
    // A, so that the table can tell decisions by text from decisions by position.
    Write(favorites / "A" / "a1.url", Shortcut("http://a1/"));
    Write(favorites / "A" / "a2.url", Shortcut("http://a2/"));
    Write(favorites / "A" / "same.url", Shortcut("http://same/"));
    Write(favorites / "B" / "b1.url", Shortcut("http://b1/"));
    Write(favorites / "B" / "same.url", Shortcut("http://same2/"));
    Write(favorites / "C" / "A" / "deep.url", Shortcut("http://deep/"));
    Write(favorites / "top.url", Shortcut("http://top/"));
    RunFill();
    using K = DropPlan::Kind;
    // An empty drop means that nothing is highlighted, and "<root>" means the root node, since N
    // itself takes "" for the root. A favourite as the target stands for its folder: dropping
    // "top" on "A/a1" asks about folder "A".
    struct Case {
        std::string drag, drop;
        K kind;
        std::string question;
    } cases[] = {
        {"A/a1", "", K::NoTarget, ""},
        {"A/a1", "A/a1", K::SameText, ""},
        {"A/same", "B/same", K::SameText, ""},
        {"A/a1", "A/a2", K::SameFolder, ""},
        {"A/a1", "A", K::SameFolder, ""},
        // By name: C/A is not A, but it carries A's name.
        {"A/a1", "C/A", K::SameFolder, ""},
        {"top", "A/a1", K::Ask, "Move Item:  \"top\"  to Folder:  \"A\" ?"},
        {"A/a1", "<root>", K::Ask, "Move Item:  \"A/a1\"  to Folder:  \"\" ?"},
        {"A/a1", "B", K::Ask, "Move Item:  \"A/a1\"  to Folder:  \"B\" ?"},
        {"A/a1", "B/b1", K::Ask, "Move Item:  \"A/a1\"  to Folder:  \"B\" ?"},
        {"A/a1", "C/A/deep", K::SameFolder, ""},
        {"C/A", "B", K::Ask, "Move Folder:  \"C/A\"  to Folder:  \"B\" ?"},
        {"B", "C", K::Ask, "Move Folder:  \"B\"  to Folder:  \"C\" ?"},
    };
    for (const Case& c : cases) {
        const NodeIndex drop = c.drop.empty() ? 0 : N(c.drop == "<root>" ? "" : c.drop);
        // Guards against a mistyped path, which would otherwise hand PlanDrop node 0 as the
        // dragged node.
        ASSERT_TRUE(N(c.drag));
        const DropPlan plan = PlanDrop(fill->tvFav, N(c.drag), drop);
        EXPECT_EQ(plan.kind, c.kind) << c.drag << " -> " << c.drop;
        EXPECT_EQ(plan.question, c.question) << c.drag << " -> " << c.drop;
    }
}

// The "*" in the name has to be taken literally. Dragging "st*r" takes "st*r.url" and
// "st*r.more.url", which begin with "st*r."; "star.url" and "stXr.url" would match only as a
// pattern, and "st*rless.url" lacks the dot after the name.
TEST_F(Commands, AMoveTakesLiteralNameDotFilesAndNeverReplaces) {
    Write(favorites / "A" / "st*r.url", Shortcut("http://star/"));
    Write(favorites / "A" / "st*r.more.url", Shortcut("http://more/"));
    Write(favorites / "A" / "star.url", Shortcut("http://plain/"));
    Write(favorites / "A" / "stXr.url", Shortcut("http://x/"));
    Write(favorites / "A" / "st*rless.url", Shortcut("http://less/"));
    Write(favorites / "B" / "keep.url", Shortcut("http://keep/"));
    Write(favorites / "C" / "st*r.url", Shortcut("http://taken/"));
    RunFill();

    // Onto a folder that holds the name already: refused, nothing moved.
    boxes.answers = {vbYes};
    EXPECT_THROW(commands->DropOnTree(N("A/st*r"), N("C")), VbError);
    // The second file has no namesake in C, yet it stays as well: one taken name stops the whole
    // move before its first file.
    EXPECT_TRUE(Has("A/st*r.url") && Has("A/st*r.more.url"));
    EXPECT_EQ(testsupport::ReadFile(favorites / "C" / "st*r.url"), Shortcut("http://taken/"));

    // No: nothing moves.
    boxes.answers = {vbNo};
    EXPECT_FALSE(commands->DropOnTree(N("A/st*r"), N("B")));
    EXPECT_TRUE(Has("A/st*r.url"));
    // The low three bits of the flags hold the button set, so the check holds whatever icon is
    // asked for.
    EXPECT_EQ(boxes.shown.back().flags & 7, static_cast<int>(vbYesNo));

    boxes.answers = {vbYes};
    // The target is a favourite this time, so the files go into B, the folder it lies in.
    EXPECT_TRUE(commands->DropOnTree(N("A/st*r"), N("B/keep")));
    EXPECT_TRUE(Has("B/st*r.url") && Has("B/st*r.more.url"));
    EXPECT_TRUE(Has("A/star.url") && Has("A/stXr.url") && Has("A/st*rless.url"));
    EXPECT_FALSE(Has("A/st*r.url"));

    // A folder into its own sub-folder, or onto a taken name: refused.
    Write(favorites / "B" / "inner" / "x.url", Shortcut("http://x/"));
    Write(favorites / "D" / "B" / "y.url", Shortcut("http://y/"));
    // The new folders are on disk but not yet in the tree; without this fill N would return 0 for
    // "B/inner" and "D".
    RunFill();
    // Each of the two drops asks its own question, so both are confirmed and the refusal comes
    // from the move itself.
    boxes.answers = {vbYes, vbYes};
    EXPECT_THROW(commands->DropOnTree(N("B"), N("B/inner")), VbError);
    EXPECT_THROW(commands->DropOnTree(N("B"), N("D")), VbError);
    EXPECT_TRUE(Has("B/inner/x.url") && Has("D/B/y.url") && Has("B/keep.url"));
}

TEST_F(Commands, ARefillWhileTheMoveIsAskedMovesWhatWasDraggedOrNothing) {
    Write(favorites / "A" / "m.url", Shortcut("http://m/"));
    Write(favorites / "A" / "n.url", Shortcut("http://n/"));
    Write(favorites / "C" / "c.url", Shortcut("http://c/"));
    RunFill();

    // Earlier favourites appear while the question is open: every index moves.
    boxes.whileShown = [this] {
        boxes.whileShown = nullptr;
        // Both additions sort ahead of the dragged favourite, "a" before "m" and folder "0" before
        // "A", so the indexes passed to DropOnTree no longer point at the same nodes once the box
        // closes.
        Write(favorites / "A" / "a.url", Shortcut("http://a/"));
        Write(favorites / "0" / "z.url", Shortcut("http://z/"));
        RunFill();
    };
    boxes.answers = {vbYes};
    EXPECT_TRUE(commands->DropOnTree(N("A/m"), N("C")));
    EXPECT_TRUE(Has("C/m.url"));
    // The neighbours are checked too, because a move by the old index would have taken one of them
    // in place of "m".
    EXPECT_TRUE(Has("A/a.url") && Has("A/n.url") && Has("0/z.url") && Has("C/c.url"));
    EXPECT_FALSE(Has("A/m.url"));

    // The dragged favourite is deleted while the question is open: nothing moves.
    RunFill();
    boxes.whileShown = [this] {
        boxes.whileShown = nullptr;
        fs::remove(favorites / "A" / "n.url");
        RunFill();
    };
    boxes.answers = {vbYes};
    // The dragged node no longer exists after the answer. The drop then reports that nothing
    // moved, and does so without raising.
    EXPECT_FALSE(commands->DropOnTree(N("A/n"), N("C")));
    EXPECT_TRUE(Has("A/a.url") && Has("C/m.url") && Has("C/c.url"));
    // With "n" gone, "a" is the one favourite left in A and must not be moved in its stead.
    EXPECT_FALSE(Has("C/a.url"));
}

// ---------------------------------------------------------------- menu and walks

TEST_F(Commands, MenuEnablingFollowsTheSelectedNode) {
    Write(favorites / "F" / "leaf.url", Shortcut("http://leaf/"));
    Write(favorites / "F" / "nourl.url", "[InternetShortcut]\r\nURL=\r\n");
    fs::create_directories(favorites / "Empty");
    RunFill();
    // The values follow the order of MenuState: load, load in new window, load sub-URLs, rename,
    // delete, view URL. A favourite without a URL loses just the last one, and an empty folder
    // gets the same set as such a favourite.
    const MenuState leaf{true, true, false, true, true, true};
    const MenuState noUrl{true, true, false, true, true, false};
    const MenuState root{false, false, true, false, false, false};
    const MenuState folder{false, false, true, true, true, false};
    const MenuState emptyFolder{true, true, false, true, true, false};
    EXPECT_EQ(MenuFor(fill->tvFav, N("F/leaf")), leaf);
    EXPECT_EQ(MenuFor(fill->tvFav, N("F/nourl")), noUrl);
    EXPECT_EQ(MenuFor(fill->tvFav, N("")), root);
    EXPECT_EQ(MenuFor(fill->tvFav, N("F")), folder);
    EXPECT_EQ(MenuFor(fill->tvFav, N("Empty")), emptyFolder);

    // An empty Favorites folder: the root is treated like a favourite
    // (the commands themselves refuse to delete or rename it).
    fs::remove_all(favorites / "F");
    fs::remove_all(favorites / "Empty");
    // With both folders gone the root has no children, so it falls under the same rule as an empty
    // folder, and its sub-URL item is off.
    RunFill();
    EXPECT_EQ(MenuFor(fill->tvFav, N("")), emptyFolder);
}

// With each node visible nothing stops a walk early, so it has to find its own end. A walk that
// kept going would hang the edge-scroll, and this test with it.
TEST_F(Commands, EdgeScrollWalksEndInASmallFullyVisibleTree) {
    Write(favorites / "A" / "a1.url", Shortcut("http://a1/"));
    Write(favorites / "A" / "a2.url", Shortcut("http://a2/"));
    Write(favorites / "B" / "b1.url", Shortcut("http://b1/"));
    Write(favorites / "z.url", Shortcut("http://z/"));
    RunFill();
    const FavTree& t = fill->tvFav;
    auto all = [](NodeIndex) { return true; };
    // Node indexes run from 1 to Count; 0 means no node and is left out as a starting point.
    for (NodeIndex n = 1; n <= static_cast<NodeIndex>(t.Count()); ++n) {
        EXPECT_EQ(ScrollUpTarget(t, n, all), N("")) << t.Node(n).text;
        // Going down has no single end node, so this asks just that the result is a real node,
        // also when starting from the last one.
        EXPECT_TRUE(t.Exists(ScrollDownTarget(t, n, all))) << t.Node(n).text;
    }
    // From a2 downward: A's next sibling B, then z (the last), where it ends.
    EXPECT_EQ(ScrollDownTarget(t, N("A/a2"), all), N("B"));
    // The walk stops at the first node that is not visible.
    auto hiddenB = [&](NodeIndex n) { return n != N("B"); };
    EXPECT_EQ(ScrollDownTarget(t, N("A/a1"), hiddenB), N("B"));
    // Upward from a2: its previous sibling is the first one, so up to A.
    auto hiddenA = [&](NodeIndex n) { return n != N("A"); };
    EXPECT_EQ(ScrollUpTarget(t, N("A/a2"), hiddenA), N("A"));
}

// ---------------------------------------------------------------- delete, rename, new folder

TEST_F(Commands, DeleteRemovesTheNodesOwnFileOrWholeFolder) {
    // The leading blank is dropped from the shown text but not from the file name. The node's text
    // alone would lead to "y.url", so the delete has to go by the sourceFile noted at the fill.
    Write(favorites / " y.url", Shortcut("http://blank-y/"));
    Write(favorites / "y.url", Shortcut("http://y/"));
    Write(favorites / "Dir" / "in.url", Shortcut("http://in/"));
    Write(favorites / "Dir" / "Sub" / "deep.url", Shortcut("http://deep/"));
    Write(root.path() / "outside" / "keep.url", Shortcut("http://keep/"));
    // The link points out of the Favorites folder, so a delete that followed it would remove
    // keep.url.
    fs::create_directory_symlink(root.path() / "outside", favorites / "Link");
    RunFill();

    // " y" and "y" both show as "y": the first is " y.url".
    const NodeIndex blank = N("y");
    ASSERT_EQ(fill->tvFav.Node(blank).sourceFile, (favorites / " y.url").string());
    boxes.answers = {vbYes};
    commands->favMnuDelete_Click(blank);
    EXPECT_EQ(boxes.shown.back().prompt, "Delete \"y\"?");
    EXPECT_EQ(boxes.shown.back().title, "Confirm Deletion");
    EXPECT_EQ(boxes.shown.back().flags, static_cast<int>(vbYesNo));
    EXPECT_FALSE(Has(" y.url"));
    EXPECT_TRUE(Has("y.url"));
    // A delete also stops running loops and starts Timer2. Idle looks at that timer, so the fill
    // does not count as settled right after a delete.
    EXPECT_TRUE(Flags.AbortLoops);
    EXPECT_TRUE(fill->Timer2->Enabled());
    EXPECT_EQ(fill->IconSearchState, 4);

    // No: nothing goes. (The delete's abort settles before the refill.)
    clock.Advance(500);
    RunFill();
    boxes.answers = {vbNo};
    commands->favMnuDelete_Click(N("Dir"));
    EXPECT_TRUE(Has("Dir/Sub/deep.url"));

    // Counted after the refill, so that the difference comes from this delete alone.
    const std::size_t before = fill->tvFav.Count();
    boxes.answers = {vbYes};
    commands->favMnuDelete_Click(N("Dir"));
    EXPECT_FALSE(Has("Dir"));
    // The nodes leave the model at once, the folder together with everything below it, and no fill
    // is needed to see it.
    EXPECT_EQ(fill->tvFav.Count(), before - 4);  // Dir, in, Sub, deep
    EXPECT_EQ(N("Dir"), 0);

    // A linked folder goes as a link; what it points at stays.
    boxes.answers = {vbYes};
    commands->favMnuDelete_Click(N("Link"));
    EXPECT_FALSE(Has("Link"));
    EXPECT_TRUE(fs::exists(root.path() / "outside" / "keep.url"));
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Commands, TheRootIsNeverDeletedOrRenamed) {
    RunFill();  // empty: the root alone
    // The answer is Yes, so a root that stays does not owe it to a declined question.
    boxes.answers = {vbYes};
    commands->favMnuDelete_Click(N(""));
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 tests whether the text starts with the given part; the error number
    // after it is left open.
    EXPECT_EQ(reports[0].rfind("Favorites Tree View favMnuDelete Module Error.\r\nError #: ", 0), 0u) << reports[0];
    boxes.inputs = {std::string("Other")};
    commands->favMnuRename_Click(N(""));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].rfind("Rename Favorites Item Module Error #: ", 0), 0u) << reports[1];
    EXPECT_TRUE(fs::is_directory(favorites));
    // The load items say there is no URL.
    commands->fmuLoadURL_Click(N(""));
    EXPECT_EQ(boxes.shown.back().prompt, "No URL is Saved with this Favorites Item!");
    // The setting to close on load is on, but without a URL nothing is loaded and the window
    // stays.
    EXPECT_EQ(hides, 0);
}

TEST_F(Commands, RenameRefusesCancelTakenNamesAndNamesThatLeaveTheFolder) {
    Write(favorites / "a.url", Shortcut("http://a/"));
    Write(favorites / "b.url", Shortcut("http://b/"));
    Write(favorites / "Dir" / "x.url", Shortcut("http://x/"));
    RunFill();

    // No input is queued, so the box counts as cancelled. Like the cleared name below, this ends
    // the rename quietly, without a report.
    commands->favMnuRename_Click(N("a"));  // cancelled
    EXPECT_EQ(boxes.shown.back().prompt, "New Name for \"a");
    EXPECT_EQ(boxes.shown.back().title, "Rename Favorite Menu Item");
    EXPECT_EQ(boxes.shown.back().defaultText, "a");
    boxes.inputs = {std::string("")};
    commands->favMnuRename_Click(N("a"));  // cleared
    EXPECT_TRUE(reports.empty());

    // "b" is taken by b.url, "x/y" holds a slash, and ".." and "." name folders. Each try adds one
    // report, which makes the four counted below.
    for (const char* bad : {"b", "x/y", "..", "."}) {
        boxes.inputs = {std::string(bad)};
        commands->favMnuRename_Click(N("a"));
    }
    // A favourite is stored as "a.url" and a folder as plain "a", so the two names do not collide
    // on disk and no fifth report is added.
    boxes.inputs = {std::string("a")};
    commands->favMnuRename_Click(N("Dir"));  // "a" is free as a folder name
    ASSERT_EQ(reports.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reports[i].rfind("Rename Favorites Item Module Error #: ", 0), 0u);
    EXPECT_NE(reports[0].find("58"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(favorites / "b.url"), Shortcut("http://b/"));
    EXPECT_TRUE(Has("a.url"));
    EXPECT_TRUE(Has("a") && fs::is_directory(favorites / "a"));  // the folder took the free name
    EXPECT_EQ(fill->tvFav.Node(N("a")).text, "a");

    boxes.inputs = {std::string("renamed")};
    commands->favMnuRename_Click(N("b"));
    EXPECT_TRUE(Has("renamed.url"));
    EXPECT_FALSE(Has("b.url"));
    // A successful rename sets off the kick-off timer; the refill follows when the clock moves on,
    // not within the call.
    EXPECT_TRUE(fill->timerKickOffFillTreeView->Enabled());
}

TEST_F(Commands, NewFolderGoesIntoTheSelectedFolderOrBesideTheFavourite) {
    Write(favorites / "Dir" / "x.url", Shortcut("http://x/"));
    Write(favorites / "top.url", Shortcut("http://top/"));
    RunFill();
    // One name for each of the next three calls, in order. After them the queue is empty, and the
    // fourth call is a cancel.
    boxes.inputs = {std::string("AtRoot"), std::string("InDir"), std::string("BesideTop")};
    commands->fmuNewFolder_Click(N(""));
    EXPECT_EQ(boxes.shown.back().prompt, "New Folder");
    EXPECT_EQ(boxes.shown.back().title, "New Folder for Favorites " + favorites.string() + "/");
    // A favourite is selected here, so the new folder goes beside it in Dir. The title gives that
    // folder without a trailing "/", unlike the one for the root.
    commands->fmuNewFolder_Click(N("Dir/x"));
    EXPECT_EQ(boxes.shown.back().title, "New Folder for Favorites " + (favorites / "Dir").string());
    commands->fmuNewFolder_Click(N("top"));
    EXPECT_TRUE(fs::is_directory(favorites / "AtRoot"));
    EXPECT_TRUE(fs::is_directory(favorites / "Dir" / "InDir"));
    EXPECT_TRUE(fs::is_directory(favorites / "BesideTop"));
    EXPECT_TRUE(fill->timerKickOffFillTreeView->Enabled());

    commands->fmuNewFolder_Click(N("top"));  // cancelled: empty
    EXPECT_EQ(boxes.shown.back().prompt, "Invalid Folder Name Entered");
    EXPECT_EQ(boxes.shown.back().title, "Error!");
    EXPECT_EQ(boxes.shown.back().flags, static_cast<int>(vbInformation));
    EXPECT_TRUE(reports.empty());
    // "../out" is refused as a name with error 52, and "AtRoot" is a proper name that exists
    // already, which gives 58.
    boxes.inputs = {std::string("../out"), std::string("AtRoot")};
    commands->fmuNewFolder_Click(N("top"));
    commands->fmuNewFolder_Click(N("top"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].rfind("Error In Adding New Favorites Folder\r\nError #: 52\r\n", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1].rfind("Error In Adding New Favorites Folder\r\nError #: 58\r\n", 0), 0u) << reports[1];
    // This is where "../out" would end up when joined to the Favorites folder.
    EXPECT_FALSE(fs::exists(root.path() / "out"));
}

// ---------------------------------------------------------------- open and view

TEST_F(Commands, ViewURLShowsTheTagOrSaysItIsAFolder) {
    Write(favorites / "Dir" / "x.url", Shortcut("http://x.example/p"));
    RunFill();
    commands->favMnuViewURL_Click(N("Dir/x"));
    EXPECT_EQ(boxes.shown.back().prompt, "http://x.example/p");
    EXPECT_EQ(boxes.shown.back().title, "URL for: x");
    EXPECT_EQ(boxes.shown.back().flags, static_cast<int>(vbOKOnly));
    // The root is treated like any folder here: it gets the message and no URL.
    for (const std::string& folder : {std::string("Dir"), std::string("")}) {
        commands->favMnuViewURL_Click(N(folder));
        EXPECT_EQ(boxes.shown.back().prompt, "The selected item is a Folder and does not have an associated URL.");
        EXPECT_EQ(boxes.shown.back().title, "Folder, Not Favorites Item");
    }
}

TEST_F(Commands, OpensInTheActiveOrANewPanelAndHidesWhenSoSet) {
    Write(favorites / "Dir" / "x.url", Shortcut("http://x.example/"));
    Write(favorites / "empty.url", "[InternetShortcut]\r\nURL=\r\n");
    RunFill();
    // A number that is easy to recognise in the recorded call, which starts with
    // "NavigatePanel(3,".
    host.activePanel = 3;

    commands->fmuLoadURL_Click(N("empty"));
    EXPECT_EQ(boxes.shown.back().prompt, "No URL is Saved with this Favorites Item!");
    EXPECT_EQ(boxes.shown.back().title, "Error!");
    EXPECT_EQ(boxes.shown.back().flags, static_cast<int>(vbExclamation));
    commands->fmuLoadURL_Click(N("Dir"));  // a folder with children: nothing
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(host.calls.empty());

    // Set beforehand so that the check below sees it being cleared: opening in the active panel
    // turns the flag off, and opening in a new one turns it on.
    Flags.HotKeyNavigating = true;
    commands->fmuLoadURL_Click(N("Dir/x"));
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(Flags.HotKeyNavigating);
    EXPECT_EQ(host.calls.back(), "NavigatePanel(3,http://x.example/,00,)");

    Settings.CloseFavoritesOnLoad = false;
    commands->fmuLoadURLinNewWindow_Click(N("Dir/x"));
    // Still 1 from the load before: with the setting off, opening leaves the window showing.
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(Flags.HotKeyNavigating);
    EXPECT_EQ(host.calls.back(), "AddWebBrowser(http://x.example/,,0)");

    // The host now refuses to add a panel, and the command must turn that into a report.
    host.addSucceeds = false;
    commands->fmuLoadURLinNewWindow_Click(N("Dir/x"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Could Not Add New WebBrowser Panel");

    // The double click reads Shift as it is now.
    host.addSucceeds = true;
    host.activePanel = 3;
    winui::ScopedKeyState keys;
    keys.Set(winui::VK_SHIFT, true);
    commands->tvFav_DblClick(N("Dir/x"));
    EXPECT_EQ(host.calls.back(), "AddWebBrowser(http://x.example/,,0)");
    // The same double click on the same node, with only Shift changed, must go to the active panel
    // instead.
    keys.Set(winui::VK_SHIFT, false);
    host.activePanel = 3;
    commands->tvFav_DblClick(N("Dir/x"));
    EXPECT_EQ(host.calls.back(), "NavigatePanel(3,http://x.example/,00,)");
}

TEST_F(Commands, FolderRunStartsOnlyWithChildrenThatHaveNoneOfTheirOwn) {
    Write(favorites / "Run" / "a.url", Shortcut("http://a/"));
    Write(favorites / "Run" / "b.url", Shortcut("http://b/"));
    fs::create_directories(favorites / "Run" / "Empty");
    Write(favorites / "Run" / "Full" / "c.url", Shortcut("http://c/"));
    // The one child of "Only" is a folder with a child of its own, so nothing in it qualifies and
    // the run must not start.
    Write(favorites / "Only" / "Full" / "d.url", Shortcut("http://d/"));
    RunFill();

    commands->fmuLoadSubURLs_Click(N("Only"));
    EXPECT_EQ(boxes.shown.back().prompt, "This item does not have any Valid Children (sub-items).");
    EXPECT_EQ(boxes.shown.back().title, "Error");
    EXPECT_EQ(boxes.shown.back().flags, static_cast<int>(vbInformation));
    EXPECT_FALSE(fill->TimerLoadChildren->Enabled());
    EXPECT_FALSE(Flags.LoadingURLList);

    // Set as if an earlier run had been stopped; starting a new run has to clear it.
    Flags.StopLoadingURLs = true;
    commands->fmuLoadSubURLs_Click(N("Run"));
    EXPECT_EQ(fill->ChildLoadTotal, 3);  // a, b and the empty folder
    EXPECT_TRUE(Flags.LoadingURLList);
    EXPECT_FALSE(Flags.StopLoadingURLs);
    // The refused run on "Only" did not hide the window, so this one hide belongs to the run that
    // started.
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(host.stopLoadShown);
    EXPECT_EQ(fill->TimerLoadChildren->Interval(), 10);
    const std::int64_t start = clock.Now();
    ASSERT_TRUE(clock.AdvanceUntil([this] { return !host.opened.empty(); }, 1000));
    // The first page opens after one full timer interval, not within the click itself.
    EXPECT_EQ(clock.Now() - start, 10);
    ASSERT_TRUE(clock.AdvanceUntil([this] { return !Flags.LoadingURLList; }, 60'000));
    // Folders come first: the empty one opens (with no URL), the full one is passed over.
    EXPECT_EQ(host.opened, (std::vector<std::string>{"", "http://a/", "http://b/"}));
}

}  // namespace
