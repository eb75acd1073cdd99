// The wipe command's rules: the remembered choices, which folders the
// wiper may have, and the deleter's run-once entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/mainwindow/wipe_rules.h"
#include "platform/shell/runonce/runonce.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::wipe {
namespace {

namespace fs = std::filesystem;

// Only text made up wholly of digits, with a value in the range, is taken. It is read as decimal,
// so "022" gives 22 and not the octal 18. The range includes both ends: 0 and 30 stay, 31 and -2
// become 6.
TEST(WipeDefs, AWholeNumberFrom0To30ElseSix) {
    const std::pair<const char*, int> table[] = {{"6", 6},   {"0", 0},    {"30", 30},  {"22", 22},  {"022", 22},
                                                 {"31", 6},  {"-2", 6},   {"", 6},     {"abc", 6},  {"2.5", 6},
                                                 {" 6", 6},  {"6 ", 6},   {"1e1", 6},  {"99999999999", 6}};
    // Streaming the text names the failing row, since the mask 6 is expected for most of them.
    for (const auto& [text, mask] : table) EXPECT_EQ(mask, MaskFromText(text)) << text;
}

// Builds a layout in which the given folders match the program's own, so a test can break one rule
// at a time.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string d = dir.path().string();
        ours.cache = d + "/cache/tabrelle/Content.IE5";
        ours.history = d + "/data/tabrelle/History/History.IE5";
        ours.cookies = d + "/data/tabrelle/Cookies";
        // Home is the root of the whole tree: stores below home must pass, while home itself as a
        // store must not.
        ours.home = d;
        ours.favorites = d + "/data/tabrelle/Favorites";
        ours.registryDatabase = d + "/config/tabrelle/registry.db";
        ours.programFolder = d + "/bin";
        // The stores are real folders on disk. The registry database is only a path here, as no
        // file is made for it.
        for (const auto& p : {ours.cache, ours.history, ours.cookies, ours.favorites, ours.programFolder})
            fs::create_directories(p);
        // As the special-folder locator gives them.
        given = {ours.history + "/", ours.cache + "/", ours.cookies + "/", d + "/data/tabrelle/", d + "/data/tabrelle/"};
    }
    testsupport::TempDir dir;
    Protected ours;
    WipeFolders given;
};

// The given paths end in "/" and the program's own do not, so acceptance also shows that the
// comparison ignores a closing slash.
TEST_F(Folders, TheProgramsOwnStoresAreAccepted) {
    EXPECT_EQ("", CheckFolders(given, ours));
    given.profile.clear();  // the wiper skips an empty base
    EXPECT_EQ("", CheckFolders(given, ours));
}

TEST_F(Folders, UnsafeFoldersAreRefused) {
    const std::string d = dir.path().string();
    // Gives one of the cases below a path that looks harmless as text and leads to home only when
    // the link is followed.
    fs::create_symlink(d, d + "/homelink");
    struct Case {
        const char* what;
        std::function<void(WipeFolders&, Protected&)> change;
    } cases[] = {
        {"not the engine's cache", [&](WipeFolders& g, Protected&) { g.cache = d + "/cache/tabrelle"; }},
        {"relative", [](WipeFolders& g, Protected&) { g.history = "History/History.IE5"; }},
        {"empty", [](WipeFolders& g, Protected&) { g.cookies.clear(); }},
        {"a link to home", [&](WipeFolders& g, Protected& o) { g.cache = d + "/homelink"; o.cache = d + "/homelink"; }},
        {"root", [](WipeFolders& g, Protected& o) { g.cache = o.cache = "/"; }},
        {"home", [&](WipeFolders& g, Protected& o) { g.cookies = o.cookies = d + "/"; }},
        {"holds Favorites", [&](WipeFolders&, Protected& o) { o.favorites = o.cookies + "/Favorites"; }},
        {"holds the settings", [&](WipeFolders&, Protected& o) { o.registryDatabase = o.history + "/r.db"; }},
        {"holds the program", [&](WipeFolders&, Protected& o) { o.programFolder = o.cache + "/bin"; }},
        {"same folder twice", [&](WipeFolders& g, Protected& o) { g.cookies = o.cookies = o.history; }},
        {"nested", [&](WipeFolders& g, Protected& o) { g.cookies = o.cookies = o.history + "/c"; }},
        {"legacy step on the history store",
         [&](WipeFolders& g, Protected& o) { g.history = o.history = d + "/p/History"; g.profile = d + "/p"; }},
        {"legacy step inside a store", [&](WipeFolders& g, Protected& o) { g.windows = o.cache; }},
    };
    // Where a case changes both sides alike, the given folder still matches the program's own, so
    // the refusal has to come from a later rule and not from a mismatch. Working on copies keeps
    // one case's change out of the next.
    for (const Case& c : cases) {
        WipeFolders g = given;
        Protected o = ours;
        c.change(g, o);
        EXPECT_NE("", CheckFolders(g, o)) << c.what;
    }
}

TEST(DeleterEntry, WrittenUnderTheMachinesRunOnceWithTheLogonEntry) {
    testsupport::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Removes what an earlier run may have left, so the value read back below can only come from
    // this call.
    DeleteRegKey(HKEY_LOCAL_MACHINE, shell::kRunOnceKey, true);
    ASSERT_TRUE(RegisterDeleter("/opt/tabrelle"));
    EXPECT_EQ("/opt/tabrelle/Ov_Deleter",
              GetRegStr(shell::kRunOnceKey, kRunOnceValue, HKEY_LOCAL_MACHINE, true, "missing"));
    EXPECT_TRUE(fs::is_regular_file(shell::RunOnceAutostartPath()));

    // No place for the logon entry: not registered, and said so.
    testsupport::TempDir blocked;
    // A plain file now holds the name "autostart", so the folder for the logon entry cannot be
    // made there and the call has to answer false.
    setenv("XDG_CONFIG_HOME", blocked.path().c_str(), 1);
    ASSERT_TRUE(testsupport::WriteFile(blocked / "autostart", "a file, not a folder"));
    EXPECT_FALSE(RegisterDeleter("/opt/tabrelle"));
}

}  // namespace
}  // namespace tabrelle::wipe
