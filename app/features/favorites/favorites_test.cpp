// The favourites tree without a window: favourite files, the loaders and
// the fill over real folders in a temporary Favorites folder, with every
// timer stepped by the test, and the run that opens a folder's favourites.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/mstream.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/features/favorites/cLoadFavInTreeView.h"
#include "app/features/favorites/fav_layout.h"
#include "app/features/favorites/favorite_files.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/features/host/recording_host.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::favorites;
namespace fs = std::filesystem;

namespace {

// The PNG handler has to be registered before SaveFile can encode, and the FindHandler test keeps
// a second call from registering the handlers again. The picture is encoded in memory; callers
// pass different reds to get different image data.
std::string PngBytes(unsigned char red) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage img(16, 16);
    img.SetRGB(wxRect(0, 0, 16, 16), red, 10, 10);
    wxMemoryOutputStream out;
    img.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The ASSERT needs a function returning void, and on failure it leaves this helper alone: the
// calling test is marked failed but runs on.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(p, bytes)) << p;
}

// The extra text follows the URL line, so it lands in the same section. It brings its own line
// ends, which lets a case leave the last line of the file unterminated.
std::string Shortcut(const std::string& url, const std::string& extra = "") {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n" + extra;
}

// ---------------------------------------------------------------- files

TEST(FavoriteFile, ReadsEachKindOfFile) {
    testsupport::TempDir dir;
    // Together with the 32000 bytes of near.url this brackets how far into a file the section is
    // still found: after 32000 bytes of padding it is read, after 40000 it is not.
    const std::string pad(40000, 'x');
    // The result and the record are expected separately, because a failed read may still leave a
    // URL behind: iconend.ini returns false with its URL set. A leading "!" in url stands for the
    // folder of the file, so "!index.htm" becomes that folder, a slash and index.htm. The icon
    // index has 16 bits, so at most 32767, which is why IconIndex=40000 is expected to fail just
    // as "twelve" does.
    struct Case {
        std::string name, content;
        bool result;
        std::string url;  // "@" stands for the file's own path
        std::int16_t iconIndex;
        std::string iconFile;
        bool reported;
    };
    // Line ends matter differently by kind. A .url file may end right after its last value, as
    // last.url does, while an .ini value without a line end is not taken: cdfend.ini and
    // relend.ini fail with an empty URL. An unterminated Icon line fails the read, but an
    // unterminated IconFile line in filend.ini merely leaves the icon empty.
    const std::vector<Case> cases = {
        {"a.url", Shortcut("http://a.example/"), true, "http://a.example/", 0, "", false},
        {"lf.url", "[InternetShortcut]\nURL=http://lf.example/\nIconIndex=3\nIconFile=/x/y.ico\n", true,
         "http://lf.example/", 3, "/x/y.ico", false},
        {"case.url", "[internetshortcut]\r\nurl=http://c.example/\r\n", true, "http://c.example/", 0, "", false},
        {"icon.url", Shortcut("http://i.example/", "IconIndex=12\r\nIconFile=/icons/lib.dll"), true,
         "http://i.example/", 12, "/icons/lib.dll", false},
        {"last.url", "[InternetShortcut]\r\nURL=http://last.example/end", true, "http://last.example/end", 0, "",
         false},
        {"nosection.url", "URL=http://n.example/\r\n", false, "@", 0, "", false},
        {"nourl.url", "[InternetShortcut]\r\nIconFile=x.ico\r\n", false, "", 0, "", false},
        {"badindex.url", Shortcut("http://b.example/", "IconIndex=twelve\r\n"), false, "@", 0, "", false},
        {"bigindex.url", Shortcut("http://b.example/", "IconIndex=40000\r\n"), false, "@", 0, "", false},
        {"far.url", pad + Shortcut("http://far.example/"), false, "@", 0, "", false},
        {"near.url", std::string(32000, 'x') + Shortcut("http://near.example/"), true, "http://near.example/", 0,
         "", false},
        {"page.htm", Shortcut("http://h.example/"), false, "", 0, "", false},
        {"page.HTML", Shortcut("http://h.example/"), false, "", 0, "", false},
        {"noext", Shortcut("http://h.example/"), false, "", 0, "", false},
        {"notes.txt", "hello", false, "", 0, "", true},
        {"prog.exe", "MZ", true, "@", 0, "", false},
        {"link.lnk", "L", true, "@", 0, "", false},
        {"cdf.ini", "[x]\r\nCDFURL=http://cdf.example/\r\nIconFile=/i/f.ico\r\n", true, "http://cdf.example/", 0,
         "/i/f.ico", false},
        {"cdfend.ini", "[x]\r\nCDFURL=http://cdf.example/", false, "", 0, "", false},
        {"rel.ini", "[x]\r\nURL=index.htm\r\nIcon=/i/g.ico\r\n", true, "!index.htm", 0, "/i/g.ico", false},
        {"relend.ini", "[x]\r\nURL=index.htm", false, "", 0, "", false},
        {"iconend.ini", "[x]\r\nURL=index.htm\r\nIcon=/i/g.ico", false, "!index.htm", 0, "", false},
        {"filend.ini", "[x]\r\nURL=index.htm\r\nIconFile=/i/g.ico", true, "!index.htm", 0, "", false},
        {"none.ini", "[x]\r\nFoo=bar\r\n", false, "", 0, "", false},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        Write(p, c.content);
        std::vector<std::string> reports;
        FavoriteRecord r;
        // The record starts with a leftover URL, so a reader that returned without resetting it
        // would fail the cases that expect an empty one.
        r.URL = "stale";
        const bool got = ReadFavoriteFile(p.string(), r, [&](const std::string& t) { reports.push_back(t); });
        std::string url = c.url;
        if (url == "@") url = p.string();
        if (!url.empty() && url[0] == '!') url = dir.path().string() + "/" + url.substr(1);
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_EQ(r.URL, url) << c.name;
        EXPECT_EQ(r.IconIndex, c.iconIndex) << c.name;
        EXPECT_EQ(r.IconFile, c.iconFile) << c.name;
        // Asserted rather than expected, since the next check indexes the first report.
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(reports[0], "Unexpected File Extension type in cLoadFavInTreeView.  File name is " + p.string());
        }
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, and no writer comes here. All
// four paths must give false, the file's own path as URL and no report. The pipe named .exe shows
// that the kind of file counts too, since an ordinary .exe is accepted without any shortcut
// section.
TEST(FavoriteFile, NeverWaitsOnOrSwallowsSpecialAndHugeFiles) {
    testsupport::TempDir dir;
    const fs::path fifo = dir / "pipe.url";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const fs::path huge = dir / "huge.url";
    // The spaces alone fill the allowed size, so the shortcut text in front takes the file over
    // the limit although its URL could be read at once.
    Write(huge, Shortcut("http://huge.example/") + std::string(kMaxFavoriteFileBytes, ' '));
    const fs::path fifoExe = dir / "pipe.exe";
    ASSERT_EQ(0, mkfifo(fifoExe.c_str(), 0600));
    for (const fs::path& p : {fifo, huge, fifoExe, dir / "gone.url"}) {
        const auto start = std::chrono::steady_clock::now();
        FavoriteRecord r;
        int reports = 0;
        EXPECT_FALSE(ReadFavoriteFile(p.string(), r, [&](const std::string&) { ++reports; })) << p;
        EXPECT_EQ(r.URL, p.string());
        EXPECT_EQ(reports, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// The host becomes a file name inside the icon folder, so a host with a separator, a blank, a
// leading dot or two dots in a row gives an empty path. Single dots inside are fine, as in
// 127.0.0.1.
TEST(FavoriteFile, SiteIconFilesOnlyForPlainHosts) {
    EXPECT_EQ(SiteIconFile("/f", "www.example.com"), "/f/www.example.com.ico");
    EXPECT_EQ(SiteIconFile("/f", "127.0.0.1"), "/f/127.0.0.1.ico");
    for (const char* host : {"", ".", "..", ".hidden", "a/b", "a..b", "a b", "a\\b"})
        EXPECT_EQ(SiteIconFile("/f", host), "") << host;
}

// ---------------------------------------------------------------- fill

std::string Dump(const FavTree& t, NodeIndex n, int depth) {
    // Each level indents by two blanks. The tag is printed where a node has one, so favourites
    // show three parts and folders two. Children come out in tree order, which makes a plain
    // string comparison check order and nesting as well as content.
    const FavNode& node = t.Node(n);
    std::string line = std::string(static_cast<std::size_t>(depth) * 2, ' ') + node.text + " | " + node.image;
    if (node.tag) line += " | " + *node.tag;
    std::string out = line + "\n";
    for (NodeIndex c : node.children) out += Dump(t, c, depth + 1);
    return out;
}

// An empty tree gives an empty string; several top-level nodes follow each other at depth 0.
std::string Dump(const FavTree& t) {
    std::string out;
    for (NodeIndex n : t.TopLevel()) out += Dump(t, n, 0);
    return out;
}

// Gives each test its own temporary folders, a stepped clock and a FavoritesFill wired to them.
// The callbacks read the fixture's members when they are called, so a test can change location,
// today or onPump at any time. The icon folder is passed as a string when the fill is built, so a
// changed icons path takes effect after another Make().
class Fill : public ::testing::Test {
protected:
    void SetUp() override {
        // These globals outlive a test, and an aborted fill leaves AbortLoops set, so each test
        // starts from the defaults.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        favorites = root.path() / "Favorites";
        icons = root.path() / "FavIcons";
        fs::create_directories(favorites);
        DeleteRegValueQuiet();
        Make();
    }
    // Builds a new fill on the same clock and lets the former one go. A test calls it again when a
    // dependency that is copied in, such as the icon folder, has changed.
    void Make() {
        FillDependencies deps;
        deps.timers = clock.Factory();
        deps.favoritesLocation = [this] { return location; };
        deps.report = [this](const std::string& t) { reports.push_back(t); };
        // The test looks at onPump at each call, so a test can install a hook after the fill
        // exists, and an empty hook makes pumping do nothing.
        deps.pump = [this] {
            if (onPump) onPump();
        };
        deps.favIconsFolder = icons.string();
        deps.today = [this] { return today; };
        fill = std::make_unique<FavoritesFill>(deps);
        // Node images are named by these keys, and they count as five of the pictures in the list
        // when a test checks its size.
        for (const char* key : {"FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3", "TBL"})
            fill->ImageList1.Add(key, wxImage(16, 16));
        location = favorites.string() + "/";
    }
    // Stores "0" instead of removing the value. The site icon test expects "0" to count as due, so
    // each test begins from the same state whatever value was stored before.
    static void DeleteRegValueQuiet() {
        SetRegStr(kSetupKey, "LastIconSearch", "0", HKEY_CURRENT_USER, true);
    }
    // A fill passes from timer to timer, so no single one tells that it is over; the three timers
    // must be off and the state back at idle. The site icon search timer is left out on purpose of
    // this check: it may be running after a finished fill.
    bool Idle() const {
        return !fill->timerKickOffFillTreeView->Enabled() && !fill->timerFillTreeview->Enabled() &&
               !fill->Timer2->Enabled() && fill->FillState == kFillIdle;
    }
    // Starts a fill and steps the clock until it is over.
    void RunFill() {
        // The limit is stepped time, not real waiting. A failed ASSERT here returns to the test,
        // which then goes on with its own checks.
        fill->fillTreeView();
        ASSERT_TRUE(clock.AdvanceUntil([this] { return Idle(); }, 3'600'000));
    }
    std::string P(const std::string& rel) const { return (favorites / rel).string(); }

    testsupport::TempDir root;
    fs::path favorites, icons;
    StepClock clock;
    std::string location;
    std::vector<std::string> reports;
    std::function<void()> onPump;
    // A fixed day instead of the real date, so the fill's own check for the icon search does not
    // depend on when the tests run.
    double today = 46000;
    // Declared last and therefore destroyed first, while the clock, the reports and the paths its
    // callbacks refer to still exist.
    std::unique_ptr<FavoritesFill> fill;
};

// One folder holds every kind of entry at once, and the whole tree is compared as text. Folders
// come before favourites on each level, and case does not count in the order: A, b, Chan. The
// shortcut s.lnk, the page, the file without extension and the file without section leave no node,
// though ReadFavoriteFile accepts a .lnk file.
TEST_F(Fill, FoldersFirstEachSortedFavouritesNamedAndIconed) {
    Write(favorites / "b" / "in b.url", Shortcut("http://b.example/"));
    fs::create_directories(favorites / "A");
    // The link would lead back into its own parent and on without end, so the expected tree has it
    // as a folder with no children.
    fs::create_directory_symlink("..", favorites / "A" / "loop");  // back up to Favorites
    // Must be passed over without being opened for a blocking read, which would hang the fill; it
    // leaves neither a node nor a report.
    ASSERT_EQ(0, mkfifo((favorites / "A" / "pipe.url").c_str(), 0600));
    // The favourite made from this file takes its folder's name, and its relative URL is joined to
    // the folder, giving a node Chan inside the folder Chan.
    Write(favorites / "Chan" / "desktop.ini", "[.ShellClassInfo]\r\nURL=index.htm\r\n");
    Write(favorites / "z.url", Shortcut("http://z.example/"));
    // With the blank kept, this name would sort ahead of the others. The expected tree has it
    // between shared2 and z, so the order follows the trimmed text.
    Write(favorites / " y.url", Shortcut("http://y.example/"));
    Write(favorites / "s.lnk", "L");
    Write(favorites / "page.htm", "<p>");
    Write(favorites / "noext", Shortcut("http://noext.example/"));
    Write(favorites / "nosection.url", "URL=http://x.example/\r\n");
    Write(favorites / "notes.txt", "hello");
    Write(favorites / "prog.exe", "MZ");
    // Icons: a cached site icon, a missing icon file falling back to it, two
    // favourites naming different icons of one file, a host with no icon.
    Write(icons / "www.cached.com.ico", PngBytes(200));
    // Lies beside Favorites, not in it, so it adds no entry of its own. Like the site icon it is
    // PNG data under an .ico name, so loading must go by content.
    Write(root / "lib.ico", PngBytes(50));
    Write(favorites / "cached.url", Shortcut("http://www.cached.com/page"));
    Write(favorites / "missing.url",
          Shortcut("http://www.cached.com/other", "IconIndex=0\r\nIconFile=" + (root / "none.ico").string() + "\r\n"));
    Write(favorites / "shared1.url",
          Shortcut("http://s1.example/", "IconIndex=1\r\nIconFile=" + (root / "lib.ico").string() + "\r\n"));
    Write(favorites / "shared2.url",
          Shortcut("http://s2.example/", "IconIndex=2\r\nIconFile=" + (root / "lib.ico").string() + "\r\n"));
    Write(favorites / "nocache.url", Shortcut("http://nocache.example/"));
    Write(favorites / "remote.url",
          Shortcut("http://r.example/", "IconIndex=0\r\nIconFile=http://www.cached.com/favicon.ico\r\n"));

    RunFill();

    const std::string cached = (icons / "www.cached.com.ico").string(), lib = (root / "lib.ico").string();
    const std::string expected =
        "Favorites | FavFolder-Open\n"
        "  A | Folder-Closed3\n"
        "    loop | Folder-Closed3\n"
        "  b | Folder-Closed3\n"
        "    in b | TBL | http://b.example/\n"
        "  Chan | Folder-Closed3\n"
        "    Chan | TBL | " + P("Chan/index.htm") + "\n"
        "  cached | " + cached + " | http://www.cached.com/page\n"
        "  missing | " + cached + " | http://www.cached.com/other\n"
        "  nocache | TBL | http://nocache.example/\n"
        "  prog.exe | TBL | " + P("prog.exe") + "\n"
        "  remote | " + cached + " | http://r.example/\n"
        "  shared1 | " + lib + " | http://s1.example/\n"
        "  shared2 | " + lib + " | http://s2.example/\n"
        "  y | TBL | http://y.example/\n"
        "  z | TBL | http://z.example/\n";
    EXPECT_EQ(Dump(fill->tvFav), expected);
    EXPECT_TRUE(fill->tvFav.Node(fill->tvFav.ByKey("Favorites")).expanded);
    // One image per icon file: the five design pictures, the site icon, the library icon.
    EXPECT_EQ(fill->ImageList1.Count(), 7u);
    // The leading blank is gone from the text but not from the file the node came from.
    NodeIndex y = 0;
    // Node indexes run from 1 to Count(); 0 means no node, which is why it is the starting value.
    for (std::size_t i = 1; i <= fill->tvFav.Count(); ++i)
        if (fill->tvFav.Node(static_cast<NodeIndex>(i)).text == "y") y = static_cast<NodeIndex>(i);
    EXPECT_EQ(fill->tvFav.Node(y).sourceFile, P(" y.url"));
    // Of the files that leave no node, notes.txt alone is reported; the others are dropped
    // silently.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Unexpected File Extension type in cLoadFavInTreeView.  File name is " + P("notes.txt"));
    EXPECT_FALSE(fill->LoadingVisible());
    EXPECT_FALSE(fill->timerBlinker->Enabled());
    EXPECT_EQ(fill->RootLoader(), nullptr);
}

// A linked folder gets a node in any case, but its content is loaded when the target lies inside
// Favorites. The folder "up" resolves to the parent of Favorites, so entering it would meet
// Favorites again, and "system" would walk the whole file system.
TEST_F(Fill, ALinkOutOfTheFavoritesFolderIsShownButNotEntered) {
    Write(root / "outside" / "secret.url", Shortcut("http://outside.example/"));
    Write(favorites / "inner" / "deep" / "d.url", Shortcut("http://d.example/"));
    fs::create_directory_symlink(root / "outside", favorites / "away");
    fs::create_directory_symlink("..", favorites / "up");
    fs::create_directory_symlink("/", favorites / "system");
    // The target is relative to the link's own folder. Its content is read through the link too,
    // so the favourite d appears twice in the expected tree.
    fs::create_directory_symlink("inner/deep", favorites / "within");  // a link inside stays a folder
    RunFill();
    const std::string expected =
        "Favorites | FavFolder-Open\n"
        "  away | Folder-Closed3\n"
        "  inner | Folder-Closed3\n"
        "    deep | Folder-Closed3\n"
        "      d | TBL | http://d.example/\n"
        "  system | Folder-Closed3\n"
        "  up | Folder-Closed3\n"
        "  within | Folder-Closed3\n"
        "    d | TBL | http://d.example/\n";
    EXPECT_EQ(Dump(fill->tvFav), expected);
    // The streamed text is evaluated on failure alone, when there is at least one report, so
    // front() is not reached on an empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// The first pass has an empty folder, the second a favourite that the menu setting keeps out of
// the tree. Both use the same fill, so a root left over from the first pass would show up as a
// second line.
TEST_F(Fill, EmptyFolderOrFavouritesAsMenuGiveTheRootAlone) {
    for (bool asMenu : {false, true}) {
        Settings.ViewFavoritesInMenu = asMenu;
        if (asMenu) Write(favorites / "a.url", Shortcut("http://a.example/"));
        RunFill();
        EXPECT_EQ(Dump(fill->tvFav), "Favorites | FavFolder-Open\n") << asMenu;
        EXPECT_TRUE(fill->tvFav.Node(1).expanded);
        EXPECT_FALSE(fill->LoadingVisible());
        EXPECT_FALSE(fill->timerBlinker->Enabled());
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(Fill, BlinksWhileRunningAndStartsAtFillStateTen) {
    // Enough favourites to keep the fill busy while the loading label is seen both shown and
    // hidden.
    for (int i = 0; i < 30; ++i) Write(favorites / ("f" + std::to_string(i) + ".url"), Shortcut("http://f.example/"));
    fill->fillTreeView();
    // The state turns busy within the call itself; the work starts later, when the kick-off timer
    // has fired and switched itself off.
    EXPECT_EQ(fill->FillState, kFillBusy);
    clock.Advance(250);
    EXPECT_EQ(fill->FillState, kFillFind);
    EXPECT_TRUE(fill->timerBlinker->Enabled());
    EXPECT_FALSE(fill->timerKickOffFillTreeView->Enabled());
    bool sawShown = false, sawHidden = false;
    while (!Idle()) {
        clock.Advance(50);
        (fill->LoadingVisible() ? sawShown : sawHidden) = true;
    }
    EXPECT_TRUE(sawShown && sawHidden);
}

// Both failures happen before the root is added, so the tree stays empty. The second fill must
// start although the first one ended in an abort, and its report quotes the location as given,
// with the slash at its end.
TEST_F(Fill, MissingFolderOrLocationIsReportedAndTheFillEnds) {
    location = "";
    RunFill();
    location = (favorites / "nowhere").string() + "/";
    RunFill();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Get Favorites Location Returned an empty string");
    EXPECT_EQ(reports[1], "Error getting Favorites Folder:\r\n" + location);
    EXPECT_TRUE(Flags.AbortLoops);  // left set by the abort until the next fill starts
    EXPECT_EQ(fill->tvFav.Count(), 0u);
}

// Adding nodes in single steps keeps each timer tick short. A tick may add nothing, for example
// when a file gives no node, so the check is an upper bound.
TEST_F(Fill, EachLoaderTickAddsAtMostOneNode) {
    for (const char* d : {"a", "a/aa", "b"})
        for (int i = 0; i < 4; ++i)
            Write(favorites / d / ("f" + std::to_string(i) + ".url"), Shortcut("http://x.example/"));
    fill->fillTreeView();
    ASSERT_TRUE(clock.AdvanceUntil([this] { return fill->RootLoader() != nullptr; }, 10000));
    // From here only the shared loader tick adds nodes: drive it by hand.
    int ticks = 0;
    // The loader answers 9 once it is finished. The clock stands still in this loop, so the count
    // changes through the direct call and not through a timer.
    while (fill->RootLoader()->Cust_Action() != 9) {
        const std::size_t before = fill->tvFav.Count();
        fill->TimerFav_Timer();
        ASSERT_LE(fill->tvFav.Count(), before + 1);
        ASSERT_LT(++ticks, 1000);
    }
    // The root, the three folders a, a/aa and b, and four favourites in each of them: 16 nodes.
    EXPECT_EQ(fill->tvFav.Count(), 1u + 3u + 12u);
}

// The first fill runs without re-entry and gives the reference; the second must give the same
// text, so a nested tick may neither repeat nor skip a node.
TEST_F(Fill, ReenteredTicksWhileAStepPumpsDoNothing) {
    for (const char* d : {"a", "a/aa", "b"})
        for (int i = 0; i < 3; ++i)
            Write(favorites / d / ("f" + std::to_string(i) + ".url"), Shortcut("http://x.example/"));
    RunFill();
    const std::string once = Dump(fill->tvFav);
    // Every pump runs the loader tick and the fill step again, as pending timer events would.
    int depth = 0;
    // The nested calls can pump as well, and the depth check stops that from recursing without
    // end.
    onPump = [&] {
        if (depth) return;
        ++depth;
        fill->TimerFav_Timer();
        fill->timerFillTreeview_Timer();
        --depth;
    };
    RunFill();
    EXPECT_EQ(Dump(fill->tvFav), once);
    EXPECT_TRUE(reports.empty());
}

// The complete tree has 1 + 3 + 30 = 34 nodes. Anything an old loader still added after the
// restart would show as an extra line against the text of the undisturbed fill.
TEST_F(Fill, ARefillDuringAFillAddsNoNodeOfTheOldOne) {
    for (const char* d : {"a", "b", "c"})
        for (int i = 0; i < 10; ++i)
            Write(favorites / d / ("f" + std::to_string(i) + ".url"), Shortcut("http://x.example/"));
    RunFill();
    const std::string whole = Dump(fill->tvFav);
    fill->fillTreeView();
    ASSERT_TRUE(clock.AdvanceUntil([this] { return fill->tvFav.Count() > 8; }, 60000));
    fill->fillTreeView();  // the refill while the first still runs
    ASSERT_TRUE(clock.AdvanceUntil([this] { return Idle(); }, 3'600'000));
    EXPECT_EQ(Dump(fill->tvFav), whole);
    // A fill that replaces a running one must not leave the abort flag set, or later loops would
    // stop on it.
    EXPECT_FALSE(Flags.AbortLoops);
    EXPECT_TRUE(reports.empty());
}

// Switching Timer2 on is what asks for the abort. Idle() includes that timer, so the wait lasts
// until the abort itself has finished. A complete tree would have 51 nodes, the root and 50
// favourites.
TEST_F(Fill, AbortStopsTheFillAndReleasesItsObjects) {
    for (int i = 0; i < 50; ++i) Write(favorites / ("f" + std::to_string(i) + ".url"), Shortcut("http://x.example/"));
    fill->fillTreeView();
    ASSERT_TRUE(clock.AdvanceUntil([this] { return fill->tvFav.Count() > 5; }, 60000));
    fill->Timer2->SetEnabled(true);
    ASSERT_TRUE(clock.AdvanceUntil([this] { return Idle(); }, 60000));
    EXPECT_LT(fill->tvFav.Count(), 51u);
    EXPECT_EQ(fill->RootLoader(), nullptr);
    EXPECT_TRUE(Flags.AbortLoops);
    EXPECT_FALSE(fill->LoadingVisible());
}

TEST_F(Fill, AnErrorInALoaderSkipsTheRestOfItsFolderOnly) {
    Write(favorites / "a" / "f.url", Shortcut("http://a.example/"));
    Write(favorites / "b" / "f.url", Shortcut("http://b.example/"));
    Write(favorites / "z.url", Shortcut("http://z.example/"));
    fill->fillTreeView();
    // Once the loader of "a" exists, its folder goes away under it.
    ASSERT_TRUE(clock.AdvanceUntil([this] { return fill->tvFav.Count() == 2; }, 60000));
    fs::remove_all(favorites / "a");
    ASSERT_TRUE(clock.AdvanceUntil([this] { return Idle(); }, 60000));
    EXPECT_EQ(Dump(fill->tvFav),
              "Favorites | FavFolder-Open\n  a | Folder-Closed3\n  b | Folder-Closed3\n"
              "    f | TBL | http://b.example/\n  z | TBL | http://z.example/\n");
    ASSERT_EQ(reports.size(), 1u);
    // Searching from position 0 for a match at 0 tests how the text begins; what follows the error
    // number is left open.
    EXPECT_EQ(reports[0].rfind("Error: LoadFavInTreeView Class  TimerLoadFav_Timer\r\nError #: 76\r\n", 0), 0u)
        << reports[0];
}

// The cache folder would lie beneath a plain file, so creating it fails. The favourites must still
// appear with the default picture, and b, which names an icon of its own, adds no report.
TEST_F(Fill, AnIconCacheThatCannotBeMadeCostsNoFavourite) {
    Write(root / "blocker", "a file where the cache folder would go");
    icons = root.path() / "blocker" / "FavIcons";
    // The fill from SetUp still holds the former icon path.
    Make();
    Write(favorites / "a.url", Shortcut("http://a.example/"));
    Write(favorites / "b.url", Shortcut("http://b.example/", "IconIndex=0\r\nIconFile=http://b.example/i.ico\r\n"));
    Write(favorites / "c.url", Shortcut("http://c.example/"));
    RunFill();
    EXPECT_EQ(Dump(fill->tvFav), "Favorites | FavFolder-Open\n  a | TBL | http://a.example/\n"
                                 "  b | TBL | http://b.example/\n  c | TBL | http://c.example/\n");
    ASSERT_EQ(reports.size(), 2u);  // a and c look for their cached site icon
    EXPECT_EQ(reports[0].rfind("Error: LoadFavInTreeView Class checkLocalIconFile\r\nError #: 75\r\n", 0), 0u)
        << reports[0];
}

// The loader is driven directly, without the fill's timers. The holder takes index 1 and its
// children 2 to 32801, so the parent gets 32802. Kept in 16 signed bits this would turn into
// -32734, and the new nodes would be hung elsewhere or lost.
TEST_F(Fill, NodesPastThe16BitIndexesHangUnderTheRightParent) {
    Write(favorites / "sub" / "deep.url", Shortcut("http://deep.example/"));
    Write(favorites / "top.url", Shortcut("http://top.example/"));
    LoaderContext context;
    context.tree = &fill->tvFav;
    context.images = &fill->ImageList1;
    context.favIconsFolder = icons.string();
    FavTree& tree = fill->tvFav;
    const NodeIndex holder = tree.Add(0, "", "holder", "TBL");
    for (int i = 0; i < 32800; ++i) tree.Add(holder, "", "n", "TBL");
    const NodeIndex parent = tree.Add(0, "", "parent", "Folder-Closed3");
    ASSERT_GT(parent, 32767);
    cLoadFavInTreeView loader(context);
    loader.cust_Folder(*OpenFolder(favorites.string()));
    loader.cust_TV(&tree);
    loader.cust_NodeIndex(parent);
    // Set after the folder, the tree and the parent, because the loader starts to work from this
    // state.
    loader.cust_State(1);
    // The context ticks its loaders together, so the nested folder sub advances as well. A loader
    // that did not finish in 100 ticks fails the check below instead of looping on.
    for (int i = 0; i < 100 && loader.Cust_Action() != 9; ++i) context.TickAll();
    ASSERT_EQ(loader.Cust_Action(), 9);
    const FavNode& p = tree.Node(parent);
    ASSERT_EQ(p.children.size(), 2u);
    EXPECT_EQ(tree.Node(p.children[0]).text, "sub");
    EXPECT_EQ(tree.Node(p.children[1]).text, "top");
    const FavNode& sub = tree.Node(p.children[0]);
    ASSERT_EQ(sub.children.size(), 1u);
    EXPECT_EQ(tree.Node(sub.children[0]).tag.value_or(""), "http://deep.example/");
    // Still 32800, so none of the loaded nodes went to the wrong parent.
    EXPECT_EQ(tree.Node(holder).children.size(), 32800u);
}

// One fill object serves all cases. Of the dates stored in the table, 1/1/3999 alone holds the
// search back, while a day in 2099 does not: the check is for a different day, not for an earlier
// one.
TEST_F(Fill, SiteIconSearchStartsAfterAFillOncePerDay) {
    struct Case {
        std::string stored;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"", true},  // no value: read as "0"
        {"0", true},
        {"not a date", true},
        {"1/1/3999", false},
        {"12/31/2099", true},  // a date in the future is another day
    };
    for (const Case& c : cases) {
        if (c.stored.empty())
            DeleteRegValue(HKEY_CURRENT_USER, kSetupKey, "LastIconSearch");
        else
            SetRegStr(kSetupKey, "LastIconSearch", c.stored, HKEY_CURRENT_USER, true);
        // A case that started the search leaves its timer on and its state at 4, which would
        // otherwise carry over into the next case.
        fill->timerSearchForIcons->SetEnabled(false);
        fill->IconSearchState = 0;
        RunFill();
        EXPECT_EQ(fill->timerSearchForIcons->Enabled(), c.starts) << c.stored;
        EXPECT_EQ(fill->IconSearchState, c.starts ? 4 : 0) << c.stored;
    }
    // Today's own date: no second search today; tomorrow another.
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Same month/day/year form as the stored values, in local time, to agree with LocalToday().
    // Adding 1 to that day number gives tomorrow.
    std::strftime(text, sizeof text, "%m/%d/%Y", &local);
    EXPECT_FALSE(FavoritesFill::IconSearchDue(text, FavoritesFill::LocalToday())) << text;
    EXPECT_TRUE(FavoritesFill::IconSearchDue(text, FavoritesFill::LocalToday() + 1)) << text;
}

// ---------------------------------------------------------------- layout

TEST(Layout, FollowsTheWindowAndStopsAtTheFirstImpossibleSize) {
    // The sizes are in pixels at 15 twips each: 18 * 15 = 270 and 4 * 15 = 60.
    const FavMetrics m{18, 4, 4, 16, 15, 15};  // caption 270, frame 60 twips
    struct Case {
        double width, height;
        bool whole;
        TwipRect tv, close, help, lb2;
        double ckLeft;
    };
    const FavControls design;
    // At width 4000 the tree gets 4000 - 2 * 60 = 3880, Close sits at 3880 - 1092 - 18 = 2770 and
    // Help 1248 further left at 1522. At height 1000 the buttons move up by 7586 to 280, so the
    // tree would have to end at 220, above its own top of 480, and the pass stops. At width 100
    // the tree would be 20 below zero, so the pass stops before the buttons move.
    const std::vector<Case> cases = {
        // The design client area.
        {OuterWidth(kDesignClientWidth, m), OuterHeight(kDesignClientHeight, m), true,
         {0, 480, 6384, 7326}, {5274, 7866, 1092, 312}, {4026, 7866, 1092, 312}, {0, 7806, 3252, 372}, 3552},
        // Narrower than the label and the box: the box sits right of the label, one frame on.
        {4000, 8586, true, {0, 480, 3880, 7326}, {2770, 7866, 1092, 312}, {1522, 7866, 1092, 312},
         {0, 7806, 3252, 372}, 2052 + 60},
        // Too low for the tree: the pass ends there, the rest keeps its place.
        {6504, 1000, false, {0, 480, 6384, 6972}, {5274, 280, 1092, 312}, {4026, 280, 1092, 312},
         design.lbInstruct2, design.ckLeaveOpen.Left},
        // Too narrow for the tree: only its left edge moved.
        {100, 8586, false, {0, 480, 6132, 6972}, design.cbClose, design.cbHelp, design.lbInstruct2,
         design.ckLeaveOpen.Left},
    };
    auto same = [](const TwipRect& a, const TwipRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
    };
    for (const Case& c : cases) {
        // Fresh controls for each case, so whatever the pass did not reach still shows its design
        // value.
        FavControls ctl;
        EXPECT_EQ(LayoutFavorites(ctl, c.width, c.height, m), c.whole) << c.width << "x" << c.height;
        EXPECT_TRUE(same(ctl.tvFav, c.tv)) << c.width << "x" << c.height << ": " << ctl.tvFav.Left << ","
                                           << ctl.tvFav.Top << "," << ctl.tvFav.Width << "," << ctl.tvFav.Height;
        EXPECT_TRUE(same(ctl.cbClose, c.close)) << c.width << "x" << c.height << ": " << ctl.cbClose.Left << ","
                                                << ctl.cbClose.Top;
        EXPECT_TRUE(same(ctl.cbHelp, c.help)) << c.width << "x" << c.height << ": " << ctl.cbHelp.Left;
        EXPECT_TRUE(same(ctl.lbInstruct2, c.lb2)) << c.width << "x" << c.height << ": " << ctl.lbInstruct2.Top;
        EXPECT_EQ(ctl.ckLeaveOpen.Left, c.ckLeft) << c.width << "x" << c.height;
        EXPECT_TRUE(same(ctl.lbLoading, design.lbLoading));
        EXPECT_EQ(ctl.ckLeaveOpen.Top, design.ckLeaveOpen.Top);
    }
}

// ---------------------------------------------------------------- folder run

class FolderRun : public Fill {
protected:
    // The base set-up must be called by hand, since this override replaces it. The host is
    // registered by pointer, which TearDown clears before the host is destroyed.
    void SetUp() override {
        Fill::SetUp();
        SetFeatureHost(&host);
        host.panelCount = 1;
    }
    void TearDown() override { SetFeatureHost(nullptr); }
    // Fills the tree from a folder with n favourites and two sub-folders among them.
    NodeIndex Build(int n) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%02d.url", i);
            Write(favorites / "run" / name, Shortcut("http://f" + std::to_string(i) + ".example/"));
        }
        Write(favorites / "run" / "sub1" / "x.url", Shortcut("http://sub.example/"));
        Write(favorites / "run" / "sub2" / "y.url", Shortcut("http://sub.example/"));
        RunFill();
        // The folder run is the one entry directly in Favorites, so it is the root's first child.
        NodeIndex run = fill->tvFav.FirstChild(fill->tvFav.ByKey("Favorites"));
        return run;
    }
    // What the menu command does before the first tick.
    void Start(NodeIndex folder, int total) {
        fill->ChildLoadTotal = total;
        fill->ChildLoadCount = 0;
        // Both stop marks are cleared, because a test may start a second run after stopping the
        // first.
        fill->StoppedChildLoad = false;
        Flags.StopLoadingURLs = false;
        Flags.LoadingURLList = true;
        fill->BeginChildLoad(folder);
        host.ShowStopLoad();
        fill->TimerLoadChildren->SetInterval(10);
        fill->TimerLoadChildren->SetEnabled(true);
    }
    tabrelle::testing::RecordingFeatureHost host;
};

TEST_F(FolderRun, OpensEachFavouriteWithGrowingPausesAndSkipsSubFolders) {
    const NodeIndex run = Build(20);
    std::vector<std::int64_t> times;
    host.calls.clear();
    const std::int64_t t0 = clock.Now();
    Start(run, 20);
    // The condition also records times: whenever it is asked, it notes the clock for each address
    // opened since. It ends on the notice going away, which is the last call of the run.
    ASSERT_TRUE(clock.AdvanceUntil(
        [&] {
            while (times.size() < host.opened.size()) times.push_back(clock.Now() - t0);
            return !host.stopLoadShown;
        },
        400000));
    ASSERT_EQ(host.opened.size(), 20u);
    EXPECT_EQ(host.opened.front(), "http://f0.example/");
    EXPECT_EQ(host.opened.back(), "http://f19.example/");
    std::vector<std::int64_t> waits;
    for (std::size_t i = 1; i < times.size(); ++i) waits.push_back(times[i] - times[i - 1]);
    // 20 favourites have 19 pauses between them: four of 4000, two of 5000, four of 7000, six of
    // 9000 and three of 11000. They add up to 141000, well inside the limit of 400000.
    const std::vector<std::int64_t> expected = {4000, 4000, 4000, 4000, 5000, 5000, 7000, 7000, 7000, 7000,
                                                9000, 9000, 9000, 9000, 9000, 9000, 11000, 11000, 11000};
    EXPECT_EQ(times.front(), 10);
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(host.modeDetail, "");
    EXPECT_EQ(host.Count("SetModeDetail(Opening Favorite URL 20 of 20,10)"), 1);
    EXPECT_EQ(host.stopLoadInfo, "Opening Favorite URL 20 of 20");
    EXPECT_TRUE(Flags.HotKeyNavigating);
    EXPECT_FALSE(Flags.LoadingURLList);
    const std::vector<std::string> tail(host.calls.end() - 4, host.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ClearModeTitle", "ClearModeDetail", "ShowRotationStatus",
                                              "UnloadStopLoad"}));
    EXPECT_FALSE(fill->TimerLoadChildren->Enabled());
}

TEST_F(FolderRun, TheNoticesStopEndsTheRun) {
    const NodeIndex run = Build(6);
    Start(run, 6);
    ASSERT_TRUE(clock.AdvanceUntil([&] { return host.opened.size() == 2; }, 100000));
    Flags.StopLoadingURLs = true;  // the notice's stop button
    // Far longer than the 4000 between the first favourites, so a run that had not stopped would
    // have opened more.
    clock.Advance(60000);
    EXPECT_EQ(host.opened.size(), 2u);
    EXPECT_FALSE(host.stopLoadShown);
    EXPECT_FALSE(fill->TimerLoadChildren->Enabled());
    // StoppedChildLoad alone keeps the timer off after the current favourite.
    host.opened.clear();
    Start(run, 6);
    // Set before the first tick, so that tick still opens its favourite but does not switch the
    // timer on again.
    fill->StoppedChildLoad = true;
    clock.Advance(60000);
    EXPECT_EQ(host.opened.size(), 1u);
}

// The new e.url sorts ahead of f00 and shifts every position by one, so a run that counted
// positions would open f1 again. The expected list goes on with f2, leaves out the deleted f3 and
// does not go back for e.
TEST_F(FolderRun, ARefillDuringTheRunOpensEachRemainingFavouriteOnce) {
    const NodeIndex run = Build(6);
    Start(run, 6);
    ASSERT_TRUE(clock.AdvanceUntil([&] { return host.opened.size() == 2; }, 100000));
    // An earlier favourite added and a later one deleted, and the window fills again.
    Write(favorites / "run" / "e.url", Shortcut("http://e.example/"));
    fs::remove(favorites / "run" / "f03.url");
    fill->fillTreeView();
    ASSERT_TRUE(clock.AdvanceUntil([&] { return !host.stopLoadShown; }, 400000));
    EXPECT_EQ(host.opened, (std::vector<std::string>{"http://f0.example/", "http://f1.example/", "http://f2.example/",
                                                     "http://f4.example/", "http://f5.example/"}));
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_FALSE(Flags.LoadingURLList);
}

TEST_F(FolderRun, TheRunEndsCleanlyWhenItsFolderIsGone) {
    const NodeIndex run = Build(4);
    Start(run, 4);
    ASSERT_TRUE(clock.AdvanceUntil([&] { return host.opened.size() == 1; }, 100000));
    fs::remove_all(favorites / "run");
    // After the refill this folder sits where run was, so a run that kept the old node or position
    // would open o.example.
    Write(favorites / "other" / "o.url", Shortcut("http://o.example/"));  // another folder takes its place
    fill->fillTreeView();
    ASSERT_TRUE(clock.AdvanceUntil([&] { return !host.stopLoadShown; }, 100000));
    EXPECT_EQ(host.opened, (std::vector<std::string>{"http://f0.example/"}));
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_FALSE(fill->TimerLoadChildren->Enabled());
    EXPECT_FALSE(Flags.LoadingURLList);
}

// Each of the three favourites fails and is reported once. The call for f2, the last one, shows
// that the earlier failures did not end the run.
TEST_F(FolderRun, APanelThatCannotBeMadeIsReportedAndTheRunGoesOn) {
    const NodeIndex run = Build(3);
    host.addSucceeds = false;
    Start(run, 3);
    clock.Advance(60000);
    EXPECT_EQ(host.Count("AddWebBrowser(http://f2.example/,,0)"), 1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "Could Not Add New WebBrowser Panel");
    EXPECT_FALSE(host.stopLoadShown);
}

}  // namespace
