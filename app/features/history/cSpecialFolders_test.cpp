// The special-folder look-up over a stand-in shell (every id, platform and
// version the table knows) and once over the real folders.
#include "app/features/history/cSpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "app/foundation/programstate.h"
#include "platform/shell/fso.h"
#include "platform/testsupport/testsupport.h"

namespace fs = std::filesystem;
using tabrelle::cSpecialFolders;

namespace {

class SpecialFolders : public ::testing::Test {
protected:
    void SetUp() override {
        tabrelle::Flags.AppClosing = true;  // reports are recorded, no dialog
        // The text is program-wide state, so what an earlier test reported must be dropped or
        // Report() would return it.
        tabrelle::LastErrorMessage.clear();
        root_ = dir_.path().string();
        folders_ = {{6, root_ + "/Favorites"}, {34, root_ + "/Hist"},   {32, root_ + "/Cache"},
                    {33, root_ + "/Cook"},     {40, root_ + "/Profile"}, {36, root_ + "/Win"}};
    }

    cSpecialFolders::Shell StandIn() {
        cSpecialFolders::Shell s;
        // Captures the fixture by reference, so a Shell made here must not outlive the test.
        s.SHGetSpecialFolderLocation = [this](void*, int id, shell::LPITEMIDLIST* out) {
            asked_.push_back(id);
            *out = nullptr;
            // An id missing from the map plays a failing shell call; the map's own operator[]
            // would add an empty path instead.
            if (!folders_.count(id)) return E_INVALIDARG;
            *out = shell::ILCreateFromPathA(folders_[id]);
            return S_OK;
        };
        // Hands out a real file-system object without any registration, so the folder checks run
        // against the temporary folder on disk.
        s.CreateObject = [](const std::string& progId, ComPtr<IDispatch>* out) {
            EXPECT_EQ(progId, "Scripting.FileSystemObject");
            *out = shell::NewFileSystemObject();
            return S_OK;
        };
        return s;
    }

    // The last report without its time line, or "" when none was made.
    static std::string Report() {
        const std::string& m = tabrelle::LastErrorMessage;
        // The time line differs from run to run; cutting it off lets the tests compare the whole
        // remaining text.
        const auto cut = m.find("\r\n\r\nTime of Error:");
        return cut == std::string::npos ? m : m.substr(0, cut);
    }

    testsupport::TempDir dir_;
    std::string root_;
    std::map<int, std::string> folders_;
    std::vector<int> asked_;
};

// Builds the expected report from the message number. The build is fixed at 2600, so a caller has
// to pass that same build to the look-up.
std::string Unsupported(int n, const std::string& platform, const std::string& version) {
    return "ERROR - " + std::to_string(n) + ". Unsupported O/S Version - \r\nPlatform = " + platform +
           "\r\nVersion = " + version + "\r\nBuild = 2600";
}

// Runs one table through the look-up and checks both the path and the report. Rows such as "5.0",
// "4.10" and "4.91" pin down that versions match as exact text, not as numbers.
TEST_F(SpecialFolders, TableOverIdPlatformAndVersion) {
    const std::string& R = root_;
    const struct Case {
        int id;
        const char* platform;
        const char* version;
        std::string path;
        int message;  // -1: none
    } cases[] = {
        // Ids outside the table: the shell's folder on every system.
        {6, "2", "5.01", R + "/Favorites/", -1},
        {6, "2", "4", R + "/Favorites/", -1},
        {6, "1", "4.9", R + "/Favorites/", -1},
        {6, "7", "x", R + "/Favorites/", -1},
        {6, "2", "6.1", R + "/Favorites/", -1},
        {36, "2", "5.01", R + "/Win/", -1},
        {36, "2", "10.0", R + "/Win/", -1},
        // History.
        {34, "2", "5.01", R + "/Hist/History.IE5/", -1},
        {34, "2", "5", R + "/Hist/History.IE5/", -1},
        {34, "1", "4.1", R + "/Hist/History.IE5/", -1},
        {34, "1", "4.9", R + "/Hist/History.IE5/", -1},
        {34, "2", "4", R + "/History/History.IE5/", -1},
        {34, "1", "4", R + "/History/History.IE5/", -1},
        {34, "2", "5.1", "", 0},
        {34, "2", "5.0", "", 0},
        {34, "2", "6", "", 0},
        {34, "1", "4.10", "", 1},
        {34, "1", "5", "", 1},
        {34, "3", "5.01", "", 2},
        {34, "", "4", "", 2},
        // Cache, cookies, profile.
        {32, "2", "5.01", R + "/Cache/Content.IE5/", -1},
        {32, "1", "4.9", R + "/Cache/Content.IE5/", -1},
        {32, "2", "5.1", "", 3},
        {32, "1", "4.0", "", 4},
        {32, "0", "5.01", "", 5},
        {33, "2", "5", R + "/Cook/", -1},
        {33, "2", "4", R + "/Cookies/", -1},
        {33, "2", "7", "", 3},
        {33, "1", "4.91", "", 4},
        {33, "9", "4.1", "", 5},
        {40, "2", "5.01", R + "/Profile/", -1},
        {40, "1", "4", R + "/", -1},
        {40, "2", "5.10", "", 3},
        {40, "1", "3", "", 4},
        {40, "win", "5", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.platform + " " + c.version);
        // Cleared for each row, so a row that expects no message fails if one appears, rather than
        // seeing the previous row's text.
        tabrelle::LastErrorMessage.clear();
        cSpecialFolders folders(StandIn());
        EXPECT_EQ(folders.GetSpecialFolder(c.id, "2600", c.version, c.platform), c.path);
        // A message of -1 demands an empty report, so a correct path with a stray report still
        // fails.
        EXPECT_EQ(Report(), c.message < 0 ? "" : Unsupported(c.message, c.platform, c.version));
    }
}

TEST_F(SpecialFolders, OldSystemsLookUpFavoritesAndTheFileSystemObject) {
    cSpecialFolders folders(StandIn());
    // The texts are build, version and platform in that order: build "950", version "4", platform
    // "1".
    folders.GetSpecialFolder(34, "950", "4", "1");
    folders.GetSpecialFolder(40, "950", "4", "2");
    // Ids 34 and 40 both reach the shell as 6, the Favorites id, since an old system derives those
    // folders from it.
    EXPECT_EQ(asked_, (std::vector<int>{6, 6}));

    // The system folder of an old system comes from the file-system object.
    asked_.clear();
    EXPECT_EQ(folders.GetSpecialFolder(36, "950", "4", "2"), std::string(std::getenv("XDG_DATA_HOME")) + "/tabrelle/");
    // The system folder is answered before the shell is asked, so no id may have been recorded.
    EXPECT_TRUE(asked_.empty());

    // The cache below the Favorites folder's parent, first place first.
    EXPECT_EQ(folders.GetSpecialFolder(32, "950", "4", "2"), "");
    EXPECT_EQ(Report(), "ERROR - Could not locate the Internet Cache Folder");
    // Only the second candidate exists at this point, so the search has to go past the first one.
    fs::create_directories(root_ + "/Local Settings/Temporary Internet Files/Content.IE5");
    EXPECT_EQ(folders.GetSpecialFolder(32, "950", "4", "2"),
              root_ + "/Local Settings/Temporary Internet Files/Content.IE5/");
    // The first candidate now exists but lacks "Content.IE5", so the answer must stay with the
    // second.
    fs::create_directories(root_ + "/Temporary Internet Files");
    EXPECT_EQ(folders.GetSpecialFolder(32, "950", "4", "2"),
              root_ + "/Local Settings/Temporary Internet Files/Content.IE5/");
    // With both candidates complete, the earlier one in the search order wins.
    fs::create_directories(root_ + "/Temporary Internet Files/Content.IE5");
    EXPECT_EQ(folders.GetSpecialFolder(32, "950", "4", "2"), root_ + "/Temporary Internet Files/Content.IE5/");
}

TEST_F(SpecialFolders, TrailingSlashesAndShellFailures) {
    // Here the shell's own paths already end in a slash. The results must not double it, and the
    // parent must still be the folder above, not the folder itself.
    folders_[6] = root_ + "/Favorites/";
    folders_[34] = root_ + "/Hist/";
    cSpecialFolders folders(StandIn());
    EXPECT_EQ(folders.GetSpecialFolder(6, "1", "5.01", "2"), root_ + "/Favorites/");
    EXPECT_EQ(folders.GetSpecialFolder(34, "1", "5.01", "2"), root_ + "/Hist/History.IE5/");
    EXPECT_EQ(folders.GetSpecialFolder(34, "1", "4", "2"), root_ + "/History/History.IE5/");

    // The shell failing at either step: nothing, and no report.
    EXPECT_EQ(folders.GetSpecialFolder(26, "1", "5.01", "2"), "");
    cSpecialFolders::Shell noPath = StandIn();
    // Writes a path and then reports failure, which proves that the look-up goes by the return
    // value and not by what the buffer holds.
    noPath.SHGetPathFromIDListA = [](const shell::ITEMIDLIST*, char* p, std::size_t) {
        std::strcpy(p, "/partial");
        return BOOL{0};
    };
    EXPECT_EQ(cSpecialFolders(noPath).GetSpecialFolder(34, "1", "5.01", "2"), "");
    EXPECT_EQ(Report(), "");

    // No file-system object: the catch-all report with the last step letter.
    cSpecialFolders::Shell noObject = StandIn();
    // A failed creation surfaces as error 429. The step letter tells the two calls below apart:
    // the system folder fails at "A", before the shell call, and the cache search at "D", after a
    // path was found.
    noObject.CreateObject = [](const std::string&, ComPtr<IDispatch>*) { return REGDB_E_CLASSNOTREG; };
    EXPECT_EQ(cSpecialFolders(noObject).GetSpecialFolder(36, "1", "4", "2"), "");
    EXPECT_EQ(Report(), "ERROR - GetSpecialFolder Module Class Error #: 429\r\n, ActiveX component can't create object\r\nA");
    EXPECT_EQ(cSpecialFolders(noObject).GetSpecialFolder(32, "1", "4", "1"), "");
    EXPECT_EQ(Report(), "ERROR - GetSpecialFolder Module Class Error #: 429\r\n, ActiveX component can't create object\r\nD");
}

// Uses the default Shell, so the real shell functions and the registered component take part. It
// needs the FSO_MODULE, XDG_DATA_HOME and XDG_CACHE_HOME variables to be set.
TEST_F(SpecialFolders, RealFoldersOfThisSystem) {
    const std::string cmd =
        (testsupport::BinDir() / "regsvr").string() + " " + std::getenv("FSO_MODULE") + " >/dev/null";
    // Registration must succeed first, as the last look-up creates the object by its program id;
    // an ASSERT stops the test here instead of letting that look-up fail confusingly.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const shell::SystemInfo sys = shell::GetSystemInfo();
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/tabrelle";
    const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/tabrelle";
    cSpecialFolders folders;
    // Passes the system's own texts, so the expected "History.IE5" and "Content.IE5" endings also
    // show that this system falls in a version group the look-up supports.
    auto look = [&](int id) { return folders.GetSpecialFolder(id, sys.buildText(), sys.version, sys.platformText()); };
    EXPECT_EQ(look(6), data + "/Favorites/");
    EXPECT_EQ(look(34), data + "/History/History.IE5/");
    EXPECT_EQ(look(32), cache + "/Content.IE5/");
    EXPECT_EQ(look(33), data + "/Cookies/");
    EXPECT_EQ(look(40), data + "/");
    EXPECT_EQ(look(36), data + "/");
    // The shell has no folder for this id; the result is empty and, as checked below, nothing is
    // reported.
    EXPECT_EQ(look(2), "");
    EXPECT_TRUE(fs::is_directory(data + "/History"));
    EXPECT_EQ(Report(), "");
    // The old road to the system folder, through the registered object.
    EXPECT_EQ(folders.GetSpecialFolder(36, "950", "4", "2"), data + "/");
}

}  // namespace
