// The deleter's work on real files, with the message boxes scripted.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sched.h>
#include <string>
#include <vector>

#include "cleanup/deleter/deleter_layout.h"
#include "cleanup/deleter/deleter_work.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/prompter.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

struct Box {
    std::string title, text;
    unsigned flags;
};

class Recorder final : public winui::IPrompter {
public:
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        boxes.push_back({title, prompt, flags});
        return winui::vbOK;
    }
    std::vector<Box> boxes;
};

// A failed ASSERT in here leaves only this helper, so the calling test runs on with the failure
// recorded.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(p, bytes));
}

std::string S(const fs::path& p) { return p.string(); }

class Deleter : public ::testing::Test {
protected:
    void SetUp() override {
        // rec_ dies with the fixture, so the previous prompter is kept and put back in TearDown;
        // otherwise a dead object would stay installed.
        old_ = winui::SetPrompter(&rec_);
        fs::create_directories(cache_);
        fs::create_directories(data_);
        fs::create_directories(program_);
        places_.listFile = S(program_ / "runonce.dat");
        places_.storeRoots = {S(cache_), S(data_)};
    }
    void TearDown() override { winui::SetPrompter(old_); }
    // Writes the list anew each time, as the work removes it, and counts the calls of the pump.
    // Tests that need another kind of list call RunDeleterWork themselves, with no pump.
    void Run(const std::string& list) {
        Write(program_ / "runonce.dat", list);
        deleter::RunDeleterWork(places_, [this] { ++pumps_; });
    }

    testsupport::TempDir tmp_;
    fs::path cache_ = tmp_ / "cache/tabrelle", data_ = tmp_ / "data/tabrelle", program_ = tmp_ / "program";
    fs::path outside_ = tmp_ / "outside";
    deleter::DeleterPlaces places_;
    Recorder rec_;
    winui::IPrompter* old_ = nullptr;
    int pumps_ = 0;
};

TEST_F(Deleter, ListedFolderAndFileGoWithoutMessageAndSoDoesTheList) {
    Write(cache_ / "Content/A1/f.bin", "f");
    Write(cache_ / "Content/A1/deep/g.bin", "g");
    // outside_ does not exist yet, so the link dangles until the next line creates it. A deletion
    // that followed the link would take keep.txt with it.
    fs::create_symlink(outside_, cache_ / "Content/A1/out");  // inside the tree: goes as a link
    Write(outside_ / "keep.txt", "keep");
    Write(data_ / "History/index.dat", "idx");
    Write(cache_ / "other.bin", "other");
    // Without write permission on the folder an ordinary user cannot unlink its g.bin, so the work
    // has to get past the mode first.
    chmod((cache_ / "Content/A1/deep").c_str(), 0500);  // read-only items go too

    Run(S(cache_ / "Content") + "|" + S(data_ / "History/index.dat"));

    EXPECT_FALSE(fs::exists(cache_ / "Content"));
    EXPECT_FALSE(fs::exists(data_ / "History/index.dat"));
    EXPECT_TRUE(fs::exists(data_ / "History"));
    EXPECT_TRUE(fs::exists(cache_ / "other.bin"));
    EXPECT_EQ("keep", ReadFile(outside_ / "keep.txt"));
    EXPECT_TRUE(rec_.boxes.empty());
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
    // One call for each of the two entries, not for the files within them.
    EXPECT_EQ(2, pumps_);
}

TEST_F(Deleter, EmptyAndVanishedEntriesArePassedOver) {
    Write(cache_ / "a.bin", "a");
    Write(cache_ / "b.bin", "b");
    // The first list has empty entries at the start, in the middle and at the end and one path
    // that does not exist; a.bin and b.bin around them must still go. The others hold no path at
    // all.
    for (const std::string& list : {"|" + S(cache_ / "a.bin") + "||" + S(cache_ / "gone.bin") + "|" + S(cache_ / "b.bin") + "|",
                                   std::string(), std::string("|"), std::string("||")}) {
        Run(list);
        EXPECT_TRUE(rec_.boxes.empty()) << list;
        EXPECT_FALSE(fs::exists(program_ / "runonce.dat")) << list;
    }
    EXPECT_FALSE(fs::exists(cache_ / "a.bin"));
    EXPECT_FALSE(fs::exists(cache_ / "b.bin"));
}

// Only items inside the stores go, judged by where they really lie; a link
// goes as a link and what it points at stays.
TEST_F(Deleter, NothingOutsideTheStoresIsTouched) {
    Write(outside_ / "victim/file.txt", "v");
    Write(outside_ / "lone.txt", "l");
    fs::create_symlink(outside_ / "victim", cache_ / "link-to-folder");
    fs::create_symlink(outside_ / "lone.txt", data_ / "link-to-file");
    // Paths through this link begin with a store root as text but lie in outside_.
    fs::create_symlink(outside_, cache_ / "through");
    Write(cache_ / "kept.bin", "k");

    // Each is passed over in silence. With cache_ at cache/tabrelle under tmp_, two steps up reach
    // tmp_, so the climbing path names the real lone.txt. The entry with the trailing slash is
    // refused although kept.bin lies in the store.
    const std::vector<std::string> refused = {
        S(outside_ / "victim"),                      // outside the roots
        S(outside_ / "lone.txt"),
        S(cache_ / "through/victim"),                // a link in the middle leads out
        S(cache_ / "through/lone.txt"),
        S(cache_) + "/../../outside/lone.txt",       // climbing out
        S(cache_),                                   // a root itself
        S(data_),
        "relative/kept.bin",
        S(cache_ / "kept.bin") + "/",
    };
    // Two links that must go are listed first, which proves that the list was read and worked on.
    std::string list = S(cache_ / "link-to-folder") + "|" + S(data_ / "link-to-file");
    for (const auto& r : refused) list += "|" + r;
    Run(list);

    EXPECT_FALSE(fs::is_symlink(cache_ / "link-to-folder"));
    EXPECT_FALSE(fs::is_symlink(data_ / "link-to-file"));
    EXPECT_EQ("v", ReadFile(outside_ / "victim/file.txt"));
    EXPECT_EQ("l", ReadFile(outside_ / "lone.txt"));
    EXPECT_TRUE(fs::is_symlink(cache_ / "through"));
    EXPECT_EQ("k", ReadFile(cache_ / "kept.bin"));
    EXPECT_TRUE(fs::is_directory(data_));
    EXPECT_TRUE(rec_.boxes.empty());
}

// A list that is not a plain file of ours is not read: "Error #1", nothing
// deleted, and the list entry itself goes (a link as a link).
TEST_F(Deleter, ListThatIsNotOursIsRefused) {
    Write(cache_ / "a.bin", "a");
    Write(outside_ / "list.txt", S(cache_ / "a.bin"));
    const fs::path list = program_ / "runonce.dat";

    // If the link were followed, a.bin would be deleted, since list.txt names it.
    fs::create_symlink(outside_ / "list.txt", list);
    deleter::RunDeleterWork(places_, nullptr);
    ASSERT_EQ(1u, rec_.boxes.size());
    EXPECT_EQ("Error", rec_.boxes[0].title);
    EXPECT_EQ(winui::vbInformation, rec_.boxes[0].flags);
    EXPECT_EQ(0u, rec_.boxes[0].text.find("Error #1 in Tabrelle Cache & History Deleter.\r\nError #: 75\r\n"))
        << rec_.boxes[0].text;
    EXPECT_EQ("a", ReadFile(cache_ / "a.bin"));
    EXPECT_EQ(S(cache_ / "a.bin"), ReadFile(outside_ / "list.txt"));
    EXPECT_FALSE(fs::is_symlink(list));

    // Opening a fifo for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(0, mkfifo(list.c_str(), 0600));  // must not hang on a fifo
    deleter::RunDeleterWork(places_, nullptr);
    // rec_ is not cleared between the parts, so the counts run on: 1, 2, 3.
    EXPECT_EQ(2u, rec_.boxes.size());
    EXPECT_EQ("a", ReadFile(cache_ / "a.bin"));
    EXPECT_FALSE(fs::exists(list));

    // Giving a file away normally takes root, so this part is left out for other users. The code
    // here is 70, not the 75 of the link.
    if (geteuid() == 0) {  // someone else's list
        Write(list, S(cache_ / "a.bin"));
        ASSERT_EQ(0, chown(list.c_str(), 65534, 65534));
        deleter::RunDeleterWork(places_, nullptr);
        ASSERT_EQ(3u, rec_.boxes.size());
        EXPECT_NE(std::string::npos, rec_.boxes[2].text.find("Error #: 70\r\nPermission denied"));
        EXPECT_EQ("a", ReadFile(cache_ / "a.bin"));
    }
}

TEST_F(Deleter, MissingListDeletesNothingAndLeavesNoFile) {
    Write(cache_ / "a.bin", "a");
    deleter::RunDeleterWork(places_, nullptr);
    EXPECT_TRUE(rec_.boxes.empty());
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
    EXPECT_EQ("a", ReadFile(cache_ / "a.bin"));
}

// Items the system will not let go, made so by a read-only bind mount in a
// mount namespace of this test process's own.
TEST_F(Deleter, ItemsThatStayAreReported) {
    const fs::path locked = cache_ / "locked";
    Write(locked / "stuck/in.bin", "in");
    Write(locked / "stuck.bin", "s");
    Write(cache_ / "free.bin", "f");
    // A new mount namespace takes privileges the test may not have, hence the skip.
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
    // The copied mounts may still be shared with the parent namespace; making them private keeps
    // the mounts below from spreading to the system.
    ASSERT_EQ(0, mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
    // Bind and read-only take two calls, because Linux ignores the read-only flag on the first
    // bind. Unlike file modes, a read-only mount also stops root.
    ASSERT_EQ(0, mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr));
    ASSERT_EQ(0, mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));

    Run(S(locked / "stuck") + "|" + S(locked / "stuck.bin") + "|" + S(cache_ / "free.bin"));
    // Done before the checks, as a failing ASSERT would leave the test with the mount still over a
    // folder that has to be cleaned up.
    umount2(locked.c_str(), MNT_DETACH);

    ASSERT_EQ(2u, rec_.boxes.size());
    for (const Box& b : rec_.boxes) {
        EXPECT_EQ("Error", b.title);
        EXPECT_EQ(winui::vbInformation, b.flags);
    }
    EXPECT_EQ("Tabrelle Cache & History Deleter... \r\nError Deleting Folder - Folder was not removed.\r\n" +
                  S(locked / "stuck"),
              rec_.boxes[0].text);
    EXPECT_EQ("Tabrelle Cache & History Deleter... \r\nError Deleting File - File was not removed.",
              rec_.boxes[1].text);
    EXPECT_FALSE(fs::exists(cache_ / "free.bin"));
    // The list goes even when items stay, so they are not tried again from it.
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
}

TEST(DeleterLayout, ClientHoldsExactlyPictureAndBar) {
    // Values in the order frameX, frameY, borderX, borderY, caption. The third case gives 220 + 8
    // + 4 = 232 wide and 216 + 18 + 30 + 6 + 6 = 276 high.
    const struct {
        deleter::Metrics m;
    } cases[] = {{{4, 4, 1, 1, 19}}, {{0, 0, 0, 0, 0}}, {{8, 6, 2, 3, 30}}};
    for (const auto& c : cases) {
        const auto l = deleter::ComputeLayout(220, 216, 18, c.m);
        EXPECT_EQ(220 + c.m.frameX + 2 * c.m.borderX, l.windowWidth);
        EXPECT_EQ(216 + 18 + c.m.caption + 2 * c.m.borderY + c.m.frameY, l.windowHeight);
        EXPECT_EQ(0, l.barLeft);
        EXPECT_EQ(216, l.barTop);
        EXPECT_EQ(220, l.barWidth);
        EXPECT_EQ(220, l.clientWidth);
        EXPECT_EQ(216 + 18, l.clientHeight);
    }
}

TEST(DeleterLayout, BarCyclesFromFiveAfterTheFirstRound) {
    std::vector<int> seen;
    int v = 0;
    // From 0 the values go 4, 8 and on to 100 in 25 steps. Then 100 counts as 1, giving 5, 9 and
    // on to 97, and 101 is cut to 100, again 25 steps.
    for (int i = 0; i < 52; ++i) seen.push_back(v = deleter::NextBarValue(v));
    EXPECT_EQ(4, seen[0]);
    EXPECT_EQ(96, seen[23]);
    EXPECT_EQ(100, seen[24]);
    EXPECT_EQ(5, seen[25]);
    EXPECT_EQ(97, seen[48]);
    EXPECT_EQ(100, seen[49]);
    EXPECT_EQ(5, seen[50]);
}

}  // namespace
