/*
 * Checks how a page title and URL turn into a shortcut on disk, from the two text helpers up to
 * the whole add operation. The AddFavoriteTo tests run against a fresh temporary directory and
 * replace the dialog and the replace question with hooks, so no window is needed. Recorder
 * supplies those hooks: it notes what the code offered and plays back the answers set on it
 * beforehand. The tests then compare the result code, the reported path and the bytes of the
 * written file.
 */
#include "platform/shell/favorite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testsupport/testsupport.h"

namespace fs = std::filesystem;
using shell::AddFavoriteHooks;
using shell::AddFavoriteResult;
using shell::FavoriteChoice;

TEST(SafeFavoriteName, TitlesBecomeFileNames) {
    struct Case {
        std::string title, name;
    } cases[] = {
        {"a/b", "a b"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {".hidden page", "hidden page"},
        {"line one\r\nline two", "line one line two"},
        {std::string("nul\0inside", 10), "nul inside"},
        {"tab\there\x7f", "tab here"},
        {"  spaced   out  ", "spaced out"},
        {"../../etc/passwd", "etc passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::SafeFavoriteName(c.title), c.name) << c.title;
    // Capped without cutting a character in two.
    std::string longTitle;
    // Two bytes each, so 100 of them make 200 bytes, well over the 120 byte cap.
    for (int i = 0; i < 100; ++i) longTitle += "\xC3\xA9";  // é
    const std::string capped = shell::SafeFavoriteName(longTitle);
    EXPECT_LE(capped.size(), shell::kMaxFavoriteNameBytes);
    // With two-byte characters only, an odd size would mean that the cut fell inside one.
    EXPECT_EQ(capped.size() % 2, 0u);
}

TEST(InternetShortcutText, TheURLStaysOneLine) {
    EXPECT_EQ(shell::InternetShortcutText("http://a/b"), "[InternetShortcut]\r\nURL=http://a/b\r\n");
    // Line breaks are removed, not turned into blanks, so the injected section and second URL
    // entry end up as plain text inside the one URL line.
    EXPECT_EQ(shell::InternetShortcutText("http://a/\r\n[x]\r\nURL=evil"),
              "[InternetShortcut]\r\nURL=http://a/[x]URL=evil\r\n");
}

namespace {

// The hooks capture this, so a Recorder must outlive the hooks taken from it. Set the answers
// before the call and read the notes after it.
struct Recorder {
    int asked = 0;
    // Refuses by default, so a test that expects a replacement has to set it.
    bool answer = false;
    std::string nameTyped;  // empty: keep the proposal
    std::string folder;
    std::vector<std::string> offered;
    std::string proposed;
    AddFavoriteHooks Hooks() {
        AddFavoriteHooks h;
        h.dialog = [this](FavoriteChoice& c) {
            proposed = c.name;
            offered = c.folders;
            if (!nameTyped.empty()) c.name = nameTyped;
            c.folder = folder;
            return true;
        };
        h.askReplace = [this](const std::string&) {
            ++asked;
            return answer;
        };
        return h;
    }
};

}  // namespace

TEST(AddFavoriteTo, WritesSafeFilesWithOneURLLine) {
    testsupport::TempDir dir;
    const std::string root = (dir / "Favorites").string();
    struct Case {
        std::string title, url, file;
    } cases[] = {
        {"a/b", "http://127.0.0.1/x", "a b.url"},
        {"..", "http://127.0.0.1/dots", "http: 127.0.0.1 dots.url"},
        {"", "http://127.0.0.1/untitled", "http: 127.0.0.1 untitled.url"},
        {"Two\nLines", "http://127.0.0.1/two", "Two Lines.url"},
    };
    for (const auto& c : cases) {
        Recorder r;
        std::string path;
        ASSERT_EQ(shell::AddFavoriteTo(root, c.url, c.title, r.Hooks(), &path), AddFavoriteResult::Added) << c.title;
        EXPECT_EQ(fs::path(path), fs::path(root) / c.file);
        EXPECT_EQ(testsupport::ReadFile(path), "[InternetShortcut]\r\nURL=" + c.url + "\r\n");
        // The four names differ, so the replace question must not come up.
        EXPECT_EQ(r.asked, 0);
    }
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(root)) EXPECT_EQ(e.path().extension(), ".url") << e.path();
}

TEST(AddFavoriteTo, AnExistingFavouriteIsReplacedOnlyWhenTheUserSaysSo) {
    testsupport::TempDir dir;
    const std::string root = (dir / "Favorites").string();
    Recorder first;
    ASSERT_EQ(shell::AddFavoriteTo(root, "http://127.0.0.1/one", "Page", first.Hooks()), AddFavoriteResult::Added);
    Recorder no;
    // A refused replacement counts as Cancelled, not Failed, and the first URL must still be in
    // the file.
    EXPECT_EQ(shell::AddFavoriteTo(root, "http://127.0.0.1/two", "Page", no.Hooks()), AddFavoriteResult::Cancelled);
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(testsupport::ReadFile(fs::path(root) / "Page.url"), "[InternetShortcut]\r\nURL=http://127.0.0.1/one\r\n");
    Recorder yes;
    yes.answer = true;
    EXPECT_EQ(shell::AddFavoriteTo(root, "http://127.0.0.1/two", "Page", yes.Hooks()), AddFavoriteResult::Added);
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(testsupport::ReadFile(fs::path(root) / "Page.url"), "[InternetShortcut]\r\nURL=http://127.0.0.1/two\r\n");
}

TEST(AddFavoriteTo, FoldersOfTheTreeAndWhatTheUserTypes) {
    testsupport::TempDir dir;
    const fs::path root = dir / "Favorites";
    fs::create_directories(root / "News" / "Local");
    fs::create_directories(root / ".hidden");
    fs::create_directories(dir / "outside");
    // The link and the hidden folder must both be absent from the offered list checked below.
    fs::create_directory_symlink(dir / "outside", root / "link");
    Recorder r;
    r.folder = "News/Local";
    // Slashes become blanks, then the leading dots and blank go, which leaves "sneaky name" in the
    // chosen folder.
    r.nameTyped = "../sneaky/name";
    std::string path;
    ASSERT_EQ(shell::AddFavoriteTo(root.string(), "http://127.0.0.1/", "Title", r.Hooks(), &path),
              AddFavoriteResult::Added);
    EXPECT_EQ(r.proposed, "Title");
    EXPECT_EQ(r.offered, (std::vector<std::string>{"", "News", "News/Local"}));
    EXPECT_EQ(fs::path(path), root / "News" / "Local" / "sneaky name.url");
    // A folder outside the tree is refused.
    Recorder bad;
    // This folder does exist, so the refusal comes from its place outside root and not from a
    // missing directory.
    bad.folder = "../outside";
    EXPECT_EQ(shell::AddFavoriteTo(root.string(), "http://127.0.0.1/", "T", bad.Hooks()), AddFavoriteResult::Failed);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    // Cancel in the dialog writes nothing.
    AddFavoriteHooks cancel;
    // askReplace stays empty here, and calling an empty std::function throws, so the cancel has to
    // take effect before that question.
    cancel.dialog = [](FavoriteChoice&) { return false; };
    EXPECT_EQ(shell::AddFavoriteTo(root.string(), "http://127.0.0.1/", "Other", cancel), AddFavoriteResult::Cancelled);
    EXPECT_FALSE(fs::exists(root / "Other.url"));
}
