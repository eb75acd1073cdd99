// Sweepout's run of No on a temporary program folder and registry, with the
// message boxes scripted.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cleanup/uninstall/sweepout_work.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// One box as it was shown. The defaulted comparison covers title, text and flags, so a test can
// compare a whole run's boxes, order included, with one expected list.
struct Box {
    std::string title, text;
    unsigned flags;
    bool operator==(const Box&) const = default;
};
// gtest finds this through the namespace of Box and prints readable boxes when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Box& b) { return os << b.title << " | " << b.text << " | " << b.flags; }

// Stands in for the person at the screen: each box is answered with OK at once and kept in the
// order shown, so a run does not wait.
class Recorder final : public winui::IPrompter {
public:
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        // Box starts with the title while MsgBox takes the prompt first, so the two change places
        // here.
        boxes.push_back({title, prompt, flags});
        return winui::vbOK;
    }
    std::vector<Box> boxes;
};

// The code under test also passes vbOKOnly, which is 0 and leaves the flags equal to these.
constexpr unsigned kExcl = winui::vbExclamation, kInfo = winui::vbInformation;
// Spelled out instead of taken from ClosingMessage, so that a change of wording there fails the
// tests.
const std::string kAllWell = "Removal Complete!\r\nNo Errors were encountered.";
const std::string kSomeErrors =
    "Removal Complete!\r\nSome Errors were encountered.  Some clean up may have to be done manually.";

// The last argument keeps the query quiet, so that asking after a missing key adds no box to the
// recorder.
bool KeyExists(HKEY hive, const std::string& path) {
    tabrelle::RegKeyInfo info;
    return tabrelle::GetRegKeyInfo(path, hive, info, true);
}

// SetRegStr hands back the value on success, which is what the comparison relies on. A failed
// ASSERT leaves this helper, not the test that called it.
void Put(HKEY hive, const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(value, tabrelle::SetRegStr(path, name, value, hive, true));
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(p, bytes));
}

class Sweepout : public ::testing::Test {
protected:
    void SetUp() override {
        sweepout::SetUpRegistryReports();
        // The previous prompter is kept for TearDown, because rec_ dies with the fixture and must
        // not stay installed after it.
        old_ = winui::SetPrompter(&rec_);
        // Keys left by an earlier test would change the outcome, so each test of this fixture
        // starts without them. The deletes are quiet, as the keys may well be missing.
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) tabrelle::DeleteRegKey(hive, "Software", true);
        tabrelle::DeleteRegKey(HKEY_CLASSES_ROOT, "Tabrelle", true);
    }
    void TearDown() override { winui::SetPrompter(old_); }

    // The browser's keys as an install leaves them.
    void Install() {
        Put(HKEY_CURRENT_USER, "Software\\Corvalen\\Tabrelle\\Setup", "WipeDefs", "6");
        Put(HKEY_LOCAL_MACHINE, "Software\\Corvalen\\Tabrelle", "Path", "/opt/tabrelle");
        Put(HKEY_CLASSES_ROOT, "Tabrelle\\shell\\open\\command", "", "Tabrelle %1");
        // A key outside the maker's, to show that the run leaves its neighbours alone.
        Put(HKEY_CURRENT_USER, "Software\\Other", "Keep", "1");
    }
    // A program folder as the build fills it, plus what the user added.
    void Fill() {
        // "../outside" and the blank line are entries ReadManifest has to drop. FavIcons and
        // runonce.dat, made below, are not listed because RunCleanupNo adds them itself; notes.txt
        // and mine are not listed because they play the user's own files.
        Write(program_ / "Tabrelle.manifest",
              "Tabrelle.manifest\nSweepout\nOv_Deleter\nFiler.so\nhelp\nwebext\nregsvr\n../outside\n\n");
        for (const char* f : {"Sweepout", "Ov_Deleter", "Filer.so", "regsvr", "runonce.dat", "notes.txt"})
            Write(program_ / f, f);
        Write(program_ / "help/Tabrelle.hhp", "hhp");
        Write(program_ / "help/sub/deep.htm", "deep");
        Write(program_ / "FavIcons/example.com.ico", "ico");
        Write(program_ / "mine/keep.txt", "mine");
        Write(outside_ / "ext/lib.so", "lib");
        fs::create_symlink(outside_ / "ext", program_ / "webext");  // a link where a folder should be
    }
    // Looks at the top level alone, and sorts because directory_iterator promises no order.
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(program_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to stay above program_ and outside_: members are initialised in the order of
    // declaration, and those two are built from it.
    testsupport::TempDir tmp_;
    fs::path program_ = tmp_ / "program", outside_ = tmp_ / "outside";
    Recorder rec_;
    winui::IPrompter* old_ = nullptr;
};

TEST_F(Sweepout, NoRemovesTheKeysAndWhatTheBuildPutThere) {
    Install();
    Fill();
    EXPECT_TRUE(sweepout::RunCleanupNo(program_.string()));

    EXPECT_EQ((std::vector<Box>{{"Tabrelle Uninstall Cleanup", kAllWell, kInfo}}), rec_.boxes);
    // The maker's key held nothing but the browser's key, so it is empty once that is gone and is
    // deleted as well.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Corvalen"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Corvalen"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Tabrelle"));
    EXPECT_EQ("1", tabrelle::GetRegStr("Software\\Other", "Keep", HKEY_CURRENT_USER, true, ""));
    // Sweepout itself and what is not the build's stay; a link goes as a link.
    EXPECT_EQ((std::vector<std::string>{"Sweepout", "mine", "notes.txt"}), Left());
    EXPECT_EQ("lib", ReadFile(outside_ / "ext/lib.so"));
}

TEST_F(Sweepout, MakerKeyWithOtherContentStays) {
    Install();
    // The two hives try the two halves of the emptiness check: a value here (Values 1, SubKeys 0),
    // a sub-key in the next line (Values 0, SubKeys 1).
    Put(HKEY_CURRENT_USER, "Software\\Corvalen", "Licence", "x");
    Put(HKEY_LOCAL_MACHINE, "Software\\Corvalen\\Other Product", "Path", "/opt/other");
    Fill();
    EXPECT_TRUE(sweepout::RunCleanupNo(program_.string()));

    // Keeping a maker key that is still in use is no error, so the closing box reports success.
    EXPECT_EQ((std::vector<Box>{{"Tabrelle Uninstall Cleanup", kAllWell, kInfo}}), rec_.boxes);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Corvalen\\Tabrelle"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Corvalen\\Tabrelle"));
    EXPECT_EQ("x", tabrelle::GetRegStr("Software\\Corvalen", "Licence", HKEY_CURRENT_USER, true, ""));
    EXPECT_EQ("/opt/other",
              tabrelle::GetRegStr("Software\\Corvalen\\Other Product", "Path", HKEY_LOCAL_MACHINE, true, ""));
}

// Every failing step says so in its own words, and the run goes on.
TEST_F(Sweepout, MissingKeysAndManifestAreEachReported) {
    // Install is left out, so after SetUp none of the keys the run looks for exists.
    Fill();
    fs::remove(program_ / "Tabrelle.manifest");
    EXPECT_FALSE(sweepout::RunCleanupNo(program_.string()));

    // Two browser keys, two queries of the maker's key, the class key, the manifest and the
    // closing box: 2 + 2 + 1 + 1 + 1 = 7. ASSERT, since the lines below index into the list.
    ASSERT_EQ(7u, rec_.boxes.size());
    const std::vector<Box> before = {
        {"Error", "Could Not Delete Tabrelle Regisry Key for Current User", kExcl},
        {"Error", "Could Not Delete Tabrelle Regisry Key for Local Machine", kExcl},
        {"Error", "Error get RegItemInfo for Corvalen Key in Current User", kExcl},
        {"Error", "Error get RegItemInfo for Corvalen Key in Local Machine", kExcl},
    };
    EXPECT_EQ(before, std::vector<Box>(rec_.boxes.begin(), rec_.boxes.begin() + 4));
    // The class key is deleted with reports on: the reduced error box.
    EXPECT_EQ("Error", rec_.boxes[4].title);
    EXPECT_EQ(winui::vbCritical, rec_.boxes[4].flags);
    // Position 0 means the text begins this way. The whole text is not compared because it carries
    // the time of the error.
    EXPECT_EQ(0u, rec_.boxes[4].text.find("ERROR - Error in Deleting Registry String Key: ")) << rec_.boxes[4].text;
    EXPECT_NE(std::string::npos, rec_.boxes[4].text.find("\r\n\r\nTime of Error:"));
    EXPECT_EQ((Box{"Error", "Error accessing the application path.", kExcl}), rec_.boxes[5]);
    EXPECT_EQ((Box{"Tabrelle Uninstall Cleanup", kSomeErrors, kInfo}), rec_.boxes[6]);
    // Without the manifest no file goes.
    EXPECT_EQ((std::vector<std::string>{"FavIcons", "Filer.so", "Ov_Deleter", "Sweepout", "help", "mine",
                                        "notes.txt", "regsvr", "runonce.dat", "webext"}),
              Left());
}

TEST_F(Sweepout, ManifestThatIsNotAPlainFileIsNotRead) {
    Install();
    Fill();
    // The list names two things of the user's, so following the link would cost them notes.txt and
    // mine.
    Write(outside_ / "list", "notes.txt\nmine\n");
    fs::remove(program_ / "Tabrelle.manifest");
    fs::create_symlink(outside_ / "list", program_ / "Tabrelle.manifest");
    EXPECT_FALSE(sweepout::RunCleanupNo(program_.string()));
    // With the keys installed the registry steps stay silent, which leaves the manifest's box and
    // the closing one.
    ASSERT_EQ(2u, rec_.boxes.size());
    EXPECT_EQ("Error accessing the application path.", rec_.boxes[0].text);
    EXPECT_EQ(kSomeErrors, rec_.boxes[1].text);
    EXPECT_TRUE(fs::exists(program_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(program_ / "Ov_Deleter"));
}

// A sub-folder the system will not let go: a read-only bind mount in a
// mount namespace of this test process's own.
TEST_F(Sweepout, FolderThatStaysIsNamed) {
    Install();
    Fill();
    Write(program_ / "help/locked/topic.htm", "t");
    const fs::path locked = program_ / "help/locked";
    // A new mount namespace needs privileges that the test may not have, so it is skipped then,
    // not failed.
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
    // Private propagation keeps the mounts below from spreading to the namespace this one was
    // copied from.
    ASSERT_EQ(0, mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
    ASSERT_EQ(0, mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr));
    // Linux ignores the read-only flag on the bind call itself, so it takes this second call to
    // set it.
    ASSERT_EQ(0, mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));

    const bool ok = sweepout::RunCleanupNo(program_.string());
    // Unmounted ahead of the expectations, so that the folder is an ordinary one again whatever
    // they find.
    umount2(locked.c_str(), MNT_DETACH);

    EXPECT_FALSE(ok);
    // The box names help, the top-level item RunCleanupNo tried to remove, not the sub-folder that
    // held it up.
    EXPECT_EQ((std::vector<Box>{{"Error", "Error deleting folder \"help", kExcl},
                                {"Tabrelle Uninstall Cleanup", kSomeErrors, kInfo}}),
              rec_.boxes);
    EXPECT_TRUE(fs::exists(locked / "topic.htm"));
    // One stuck sub-folder does not keep the rest of help from being deleted.
    EXPECT_FALSE(fs::exists(program_ / "help/Tabrelle.hhp"));
    EXPECT_FALSE(fs::exists(program_ / "Ov_Deleter"));  // the run went on with the files
}

// Reads the manifest the build really wrote, unlike the tests above, which write their own.
TEST(SweepoutManifest, BuildListsWhatItPutsInTheProgramFolder) {
    const auto names = sweepout::ReadManifest(testsupport::BinDir().string());
    for (const char* expected : {"Tabrelle.manifest", "Sweepout", "Ov_Deleter", "runonce_runner", "regsvr",
                                 "Ov_Wiper.so", "Filer.so", "FileSystemObject.so", "help", "webext"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << expected;
    // Things made for testing must stay off the list, which is meant to name what belongs to the
    // program folder.
    for (const char* absent : {"sweepout_test", "deleter_boxlog.so", "tabrelle_remove_tree"})
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), absent)) << absent;
}

}  // namespace
