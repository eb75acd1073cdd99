// The wipe engine on real files in a temporary folder, with the real file
// object module registered.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cleanup/wiper/cWiper.h"
#include "cleanup/wiper/runonce_file.h"
#include "cleanup/wiper/wiper_texts.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/testsupport.h"
#include "platform/winui/prompter.h"
#include "shared/errorbox_testing.h"
#include "shared/modRegFunctions.h"

namespace {

namespace fs = std::filesystem;
using wiper::WipeBox;

// Plays the dialog for the engine: plain flags for the boxes, and the status texts kept in order
// for comparison.
class Form final : public wiper::IWipeForm {
public:
    bool cache = false, history = false, cookies = false, deep = false;
    std::vector<std::string> statuses;
    bool Ticked(WipeBox b) const override {
        switch (b) {
            case WipeBox::Cache: return cache;
            case WipeBox::History: return history;
            case WipeBox::Cookies: return cookies;
            case WipeBox::Deep: return deep;
        }
        return false;
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
};

// Records each message box and answers OK at once, so no test waits for a user and unexpected
// boxes show up in seen.
class Boxes final : public winui::IPrompter {
public:
    struct Box {
        std::string text, title;
        unsigned flags;
    };
    std::vector<Box> seen;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        seen.push_back({prompt, title, flags});
        return winui::vbOK;
    }
};

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(testsupport::WriteFile(p, bytes)) << p;
}

// Gives each test a fresh folder tree with the three stores, a profile folder and a program
// folder, the real file object module, and a recording prompter in place of the usual one.
class Wipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(filer_.ok());
        old_ = winui::SetPrompter(&boxes);
        cache = tmp / "cache/tabrelle/Content.IE5";
        history = tmp / "data/tabrelle/History/History.IE5";
        cookies = tmp / "data/tabrelle/Cookies";
        profile = tmp / "data/tabrelle";
        program = tmp / "bin";
        for (const auto& p : {cache, history, cookies, program}) fs::create_directories(p);
    }
    // boxes is a member and dies with the fixture, so the prompter must not point to it after
    // this.
    void TearDown() override { winui::SetPrompter(old_ == &winui::Prompter() ? nullptr : old_); }

    // The paths end in a separator while Stores() gives them without one, so each run also needs
    // the engine to take the two spellings as the same folder.
    wiper::WipePaths Paths() const {
        return {cache.string() + "/", history.string() + "/", cookies.string() + "/", profile.string() + "/",
                profile.string() + "/", false};
    }
    wiper::StoreFolders Stores() const { return {cache.string(), history.string(), cookies.string()}; }
    // Runs the engine; the list it kept.
    std::vector<std::string> Run(Form& form, wiper::WipePaths paths, bool* written = nullptr) {
        // A new engine for each run, so the list returned holds nothing from an earlier one.
        // program is where runonce.dat goes while it is writable.
        wiper::cWiper w(std::move(paths), program.string(), Stores());
        w.RunWipe(form);
        if (written) *written = w.DeleterListWritten();
        return w.DeleterList();
    }
    std::vector<std::string> Run(Form& form, bool* written = nullptr) { return Run(form, Paths(), written); }
    std::string RunOnce() const { return testsupport::ReadFile(program / "runonce.dat"); }
    std::string S(const fs::path& p) const { return p.string(); }

    companiontesting::RegisteredModule filer_{testsupport::BinDir() / "Filer.so"};
    testsupport::TempDir tmp;
    Boxes boxes;
    winui::IPrompter* old_ = nullptr;
    fs::path cache, history, cookies, profile, program;
};

// Wipes the cache alone. It holds files down to five folders deep, an empty file, two links to an
// outside folder and a second name of an outside file, so the test shows both that the walk
// reaches everything and that it stays inside the store.
TEST_F(Wipe, DeepCacheIsOverwrittenAtEveryDepthAndLinksLeaveOutsideUntouched) {
    Write(cache / "top.htm", std::string(3000, 'x'));
    Write(cache / "A1B2C3/page.htm", "page");
    Write(cache / "A1B2C3/deeper/x/held.bin", std::string(5000, 'S'));
    Write(cache / "A1B2C3/deeper/x/y/z/last.js", "js");
    Write(cache / "empty/.keep", "");
    // Outside the store: a folder a link points to, a file with a second name inside.
    const fs::path outside = tmp / "outside";
    Write(outside / "keep.txt", "outside folder");
    Write(outside / "shared.txt", "shared data");
    fs::create_directory_symlink(outside, cache / "A1B2C3/link-to-outside");
    fs::create_directory_symlink(outside, cache / "top-link");
    // shared.txt now has two names for one body. Overwriting through hard.txt would zero the
    // outside file, so the engine must only remove this name.
    fs::create_hard_link(outside / "shared.txt", cache / "A1B2C3/deeper/hard.txt");

    // The open descriptor keeps the file's body readable after its name is deleted, which lets the
    // test see what the wipe wrote.
    const int held = open((cache / "A1B2C3/deeper/x/held.bin").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    Form form;
    form.cache = true;
    bool written = false;
    const auto list = Run(form, &written);

    // Every regular file was overwritten before it went: the open one reads zeros.
    std::string seen(5000, '?');
    ASSERT_EQ(5000, pread(held, seen.data(), seen.size(), 0));
    close(held);
    EXPECT_EQ(std::string(5000, '\0'), seen);

    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_EQ("outside folder", testsupport::ReadFile(outside / "keep.txt"));
    EXPECT_EQ("shared data", testsupport::ReadFile(outside / "shared.txt"));
    // Down from 2: the name inside the store is gone and the outside one is left.
    EXPECT_EQ(1u, fs::hard_link_count(outside / "shared.txt"));

    // The missing index was made by the overwrite, listed, then deleted by the walk.
    EXPECT_EQ(std::vector<std::string>{S(cache / "index.dat")}, list);
    EXPECT_TRUE(written);
    EXPECT_EQ(S(cache / "index.dat"), RunOnce());
    // The whole sequence is compared, so an added, dropped or reordered status fails here.
    EXPECT_EQ((std::vector<std::string>{"Deleting Cache... Please Wait", "Deleting Cache Sub-Folders... Please Wait",
                                        "Deleting Cache Files... Please Wait", "Finished Deleting Cache",
                                        "Looking for Pre-IE5 Files... Please Wait",
                                        "Building Restart Deletion Info... Please Wait", "Finished."}),
              form.statuses);
    EXPECT_TRUE(boxes.seen.empty());
}

// Turns on the multi-pass choice and Showpaths. The kept descriptor shows just the last pass, and
// history is left unticked, so two location boxes are expected.
TEST_F(Wipe, MultiPassAndShowPathsBoxes) {
    Write(cache / "sub/a.bin", std::string(1500, 'a'));
    const int held = open((cache / "sub/a.bin").c_str(), O_RDONLY);
    Form form;
    form.cache = form.cookies = form.deep = true;
    auto paths = Paths();
    paths.Showpaths = true;
    Run(form, paths);
    std::string seen(1500, '?');
    ASSERT_EQ(1500, pread(held, seen.data(), seen.size(), 0));
    close(held);
    EXPECT_EQ(std::string(1500, '\xFF'), seen);  // ten passes, the last of 0xFF
    ASSERT_EQ(2u, boxes.seen.size());
    EXPECT_EQ(S(cache / "index.dat"), boxes.seen[0].text);
    EXPECT_EQ("Cache Location", boxes.seen[0].title);
    EXPECT_EQ(winui::vbInformation, boxes.seen[0].flags);
    EXPECT_EQ("Cookie Location", boxes.seen[1].title);
}

// Ticks all three stores but not deep, then runs again with cookies only over a link. Shows that
// runonce.dat holds just the new list each time, whatever stood at its path.
TEST_F(Wipe, ListFileHoldsTheEntriesJoinedAndNothingElse) {
    // An earlier, longer list, read-only, stands where the list goes.
    Write(program / "runonce.dat", std::string(4000, 'L'));
    // 4000 bytes are more than the new list needs, so writing over them without truncation would
    // leave some L behind; mode 0444 also refuses an ordinary user's plain open for writing.
    chmod((program / "runonce.dat").c_str(), 0444);
    Write(history / "MSHist01/index.dat", "visits");
    Write(cookies / "user@site.txt", "cookie");
    tabrelle::SetRegStr("Software\\Microsoft\\Internet Explorer\\TypedURLs", "url1", "http://a/", HKEY_CURRENT_USER, true);

    Form form;
    form.cache = form.history = form.cookies = true;
    bool written = false;
    const auto list = Run(form, &written);
    const std::string expected = S(cache / "index.dat") + "|" + S(history / "index.dat") + "|" + S(cookies / "index.dat");
    EXPECT_EQ(3u, list.size());
    EXPECT_TRUE(written);
    EXPECT_EQ(expected, RunOnce());
    struct stat st{};
    ASSERT_EQ(0, lstat((program / "runonce.dat").c_str(), &st));
    // The old 0444 is gone; the list is the owner's alone to read and write.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_TRUE(fs::is_empty(history));
    EXPECT_TRUE(fs::is_empty(cookies));
    // GetRegStr gives back "(gone)" as its default when the value is missing, so url1 was deleted
    // with the history.
    EXPECT_EQ("(gone)", tabrelle::GetRegStr("Software\\Microsoft\\Internet Explorer\\TypedURLs", "url1",
                                            HKEY_CURRENT_USER, true, "(gone)"));

    // A link put where the list goes is replaced, never written through.
    const fs::path target = tmp / "elsewhere.txt";
    Write(target, "mine");
    fs::remove(program / "runonce.dat");
    fs::create_symlink(target, program / "runonce.dat");
    Form cookiesOnly;
    cookiesOnly.cookies = true;
    EXPECT_EQ(std::vector<std::string>{S(cookies / "index.dat")}, Run(cookiesOnly));  // element 0 reused
    EXPECT_EQ("mine", testsupport::ReadFile(target));
    EXPECT_FALSE(fs::is_symlink(program / "runonce.dat"));
    EXPECT_EQ(S(cookies / "index.dat"), RunOnce());
}

// The registry key is removed beforehand. Its absence must neither stop the history wipe nor bring
// up a box.
TEST_F(Wipe, HistoryWithoutTheTypedUrlKeyGoesOn) {
    tabrelle::DeleteRegKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\TypedURLs", true);
    Write(history / "MSHist01/index.dat", "visits");
    Form form;
    form.history = true;
    Run(form);
    EXPECT_TRUE(fs::is_empty(history));
    EXPECT_EQ((std::vector<std::string>{"Deleting History... Please Wait", "Deleting History Sub-Folders... Please Wait",
                                        "Deleting History Files... Please Wait", "Finished Deleting History"}),
              std::vector<std::string>(form.statuses.begin(), form.statuses.begin() + 4));
    EXPECT_TRUE(boxes.seen.empty());  // quiet: no registry report
}

// With no box ticked the engine still removes index.dat, mm256.dat and mm2048.dat under the old
// store folders of the profile. other.dat stays, and a link goes without its target being touched.
TEST_F(Wipe, NothingTickedStillWipesLegacyFilesAndWritesNoList) {
    const fs::path data = profile;
    for (const char* f : {"History/index.dat", "History/mm256.dat", "Temporary Internet Files/mm2048.dat",
                          "Cookies/index.dat"})
        Write(data / f, "old");
    Write(data / "History/other.dat", "keep");
    Write(tmp / "outside.dat", "outside");
    fs::create_symlink(tmp / "outside.dat", data / "Cookies/mm256.dat");
    Form form;
    // Starts as true, so the false below must come from the run.
    bool written = true;
    const auto list = Run(form, &written);
    // An untouched list is one empty string, not an empty vector.
    EXPECT_EQ(std::vector<std::string>{""}, list);
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(program / "runonce.dat"));
    EXPECT_FALSE(fs::exists(data / "History/index.dat"));
    EXPECT_FALSE(fs::exists(data / "History/mm256.dat"));
    EXPECT_FALSE(fs::exists(data / "Temporary Internet Files/mm2048.dat"));
    EXPECT_FALSE(fs::exists(data / "Cookies/index.dat"));
    EXPECT_EQ("keep", testsupport::ReadFile(data / "History/other.dat"));
    EXPECT_FALSE(fs::is_symlink(data / "Cookies/mm256.dat"));  // removed as a link
    EXPECT_EQ("outside", testsupport::ReadFile(tmp / "outside.dat"));

    // Empty or relative bases skip the step: a relative one is the working folder.
    Write(tmp / "cwd/History/index.dat", "cwd");
    const fs::path was = fs::current_path();
    fs::current_path(tmp / "cwd");
    auto paths = Paths();
    // Used as they stand, both bases would lead to cwd/History/index.dat, which must survive.
    paths.WindowPath = "";
    paths.ProfilePath = "./";
    Run(form, paths);
    fs::current_path(was);
    EXPECT_EQ("cwd", testsupport::ReadFile(tmp / "cwd/History/index.dat"));
}

// Each case spoils one path of a good set and expects error 5 before anything happens. The folders
// at stake hold real files, so a late check would show as a lost letter.txt or page.htm.
TEST_F(Wipe, WrongStoreFoldersAreRefusedWithNothingTouched) {
    const fs::path home = tmp / "home";
    Write(home / "Documents/letter.txt", "dear");
    Write(cache / "page.htm", "page");
    struct Case {
        const char* what;
        wiper::WipePaths paths;
    };
    // Gives a copy of the good paths after set has changed it, so the cases do not affect one
    // another.
    auto with = [&](auto set) {
        auto p = Paths();
        set(p);
        return p;
    };
    const Case cases[] = {
        {"home as cache", with([&](auto& p) { p.CachePath = home.string() + "/"; })},
        {"root as history", with([&](auto& p) { p.HistoryPath = "/"; })},
        {"parent of cookies", with([&](auto& p) { p.CookiePath = cookies.string() + "/../"; })},
        {"relative cache", with([&](auto& p) { p.CachePath = "Content.IE5/"; })},
        {"cache as cookies", with([&](auto& p) { p.CookiePath = cache.string() + "/"; })},
    };
    for (const auto& c : cases) {
        Form form;
        form.cache = form.history = form.cookies = true;
        wiper::cWiper w(c.paths, program.string(), Stores());
        try {
            w.RunWipe(form);
            // Records the miss without leaving the loop, so the other cases still run.
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const tabrelle::VbError& e) {
            EXPECT_EQ(5, e.Number()) << c.what;
        }
        EXPECT_TRUE(form.statuses.empty()) << c.what;
        EXPECT_EQ("dear", testsupport::ReadFile(home / "Documents/letter.txt")) << c.what;
        EXPECT_EQ("page", testsupport::ReadFile(cache / "page.htm")) << c.what;
        EXPECT_FALSE(fs::exists(program / "runonce.dat")) << c.what;
    }
    // The same folder written another way is accepted.
    EXPECT_TRUE(wiper::SameFolder(cache.string() + "//", cache.string() + "/./"));
    // Empty stands for a store the special-folder layer cannot name; it must match no folder.
    EXPECT_FALSE(wiper::SameFolder("", cache.string()));
}

// Contrasts two failures. A missing cache folder stops the run at the first store, where the index
// cannot be made; a cookie folder that turns out to be a file does not stop a run already under
// way.
TEST_F(Wipe, AFirstStoreThatCannotBeOpenedEndsTheRunBeforeAnyList) {
    fs::remove_all(cache);
    Form form;
    form.cache = form.cookies = true;
    Write(cookies / "c.txt", "cookie");
    wiper::cWiper w(Paths(), program.string(), Stores());
    EXPECT_THROW(w.RunWipe(form), tabrelle::VbError);  // its index cannot even be made
    EXPECT_EQ("cookie", testsupport::ReadFile(cookies / "c.txt"));
    EXPECT_FALSE(fs::exists(program / "runonce.dat"));
    EXPECT_FALSE(w.DeleterListWritten());

    // A later store that cannot be read is walked as empty; the run goes on.
    fs::create_directories(cache);
    Write(cache / "p.htm", "p");
    fs::remove_all(cookies);
    Write(cookies, "a file where the folder should be");
    bool written = false;
    const auto list = Run(form, &written);
    EXPECT_FALSE(fs::exists(cache / "p.htm"));
    EXPECT_EQ((std::vector<std::string>{S(cache / "index.dat"), S(cookies / "index.dat")}), list);
    EXPECT_TRUE(written);
}

// Undeletable files, as the running system leaves them: a read-only bind
// mount in a mount namespace of this test process's own.
TEST_F(Wipe, UndeletableFolderIsListedAfterItsFiles) {
    const fs::path locked = cache / "A1/B2";
    Write(locked / "f1.bin", "one");
    Write(locked / "f|2.bin", "two");  // a name the list cannot carry
    Write(locked / "f3.bin", "three");
    Write(cache / "A1/free.bin", "free");
    // Moves the process into mounts of its own; without the right to do so the test is skipped.
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
    // Private from the root down, so the mounts below do not spread to the host's namespace.
    ASSERT_EQ(0, mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
    // Two calls, since Linux ignores MS_RDONLY on the bind itself and takes it on the remount.
    ASSERT_EQ(0, mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr));
    ASSERT_EQ(0, mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));

    Form form;
    form.cache = true;
    bool written = false;
    const auto list = Run(form, &written);
    // Unmounted before the checks, so that the temporary folder can be removed even when one
    // fails.
    umount2(locked.c_str(), MNT_DETACH);

    // Files come before their folder and B2 before A1, since a folder can be deleted only once
    // empty. f|2.bin is left out: its name holds the separator.
    EXPECT_EQ((std::vector<std::string>{S(cache / "index.dat"), S(locked / "f1.bin"), S(locked / "f3.bin"),
                                        S(locked), S(cache / "A1")}),
              list);
    EXPECT_TRUE(written);
    EXPECT_EQ(S(cache / "index.dat") + "|" + S(locked / "f1.bin") + "|" + S(locked / "f3.bin") + "|" + S(locked) +
                  "|" + S(cache / "A1"),
              RunOnce());
    EXPECT_FALSE(fs::exists(cache / "A1/free.bin"));
    EXPECT_EQ("one", testsupport::ReadFile(locked / "f1.bin"));  // read-only: nothing written either
}

// Takes both branches of RunOnceFilePath: a writable folder, with and without a trailing
// separator, and one that does not exist.
TEST(RunOnceFile, ProgramFolderWhenWritableElseTheDataFolder) {
    testsupport::TempDir tmp;
    EXPECT_EQ((tmp.path() / "runonce.dat").string(), wiper::RunOnceFilePath(tmp.path().string()));
    EXPECT_EQ((tmp.path() / "runonce.dat").string(), wiper::RunOnceFilePath(tmp.path().string() + "/"));
    // XDG_DATA_HOME must be set for this test, and to an absolute path, since DataFolder passes
    // over any other.
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/tabrelle";
    EXPECT_EQ(data + "/runonce.dat", wiper::RunOnceFilePath((tmp.path() / "missing").string()));
    EXPECT_TRUE(fs::is_directory(data));
    struct stat st{};
    ASSERT_EQ(0, stat(data.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

// Checks the closing text against the boxes: names joined by "and", then "has" for one store and
// "have" for more. Cookies alone takes "has" too.
TEST(FinishedText, SummaryByTheBoxesTicked) {
    const std::string tail =
        "been cleared.  Please Logout and re-Login, or, restart  your PC to finish the process.  You may continue to "
        "browse, however you may receive errors.";
    struct Case {
        bool cache, history, cookies;
        std::string head;
    };
    const Case cases[] = {
        {true, true, false, "Cache and History  have "},
        {false, false, true, "Cookies  has "},
        {true, false, false, "Cache  has "},
        {false, true, true, "History and Cookies  have "},
        {true, true, true, "Cache and History and Cookies  have "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.head + tail, wiper::FinishedMessage(c.cache, c.history, c.cookies));
    EXPECT_EQ("Nothing was selected, so nothing was done!", wiper::FinishedMessage(false, false, false));
}

}  // namespace
