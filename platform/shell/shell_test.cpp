// Special folders over the XDG folders, system information, and the
// file-system object reached the way callers reach it: by ProgID, through
// the registered module, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/com/com.h"
#include "platform/shell/fso.h"
#include "platform/shell/specialfolders.h"
#include "platform/testsupport/testsupport.h"

namespace fs = std::filesystem;
using testsupport::WriteFile;

namespace {

// The variable has to be set before the tests run, since a string cannot be built from a null
// pointer.
std::string Env(const char* name) { return std::getenv(name); }

// Permission bits alone, without the file type, so a folder compares directly with 0700. A failed
// stat gives -1, which equals no mode, so a missing path fails the comparison.
int Mode(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Each look-up also makes its folder, which is why the mode can be checked straight after it. Ids
// 36 and 40 share one path, so the last case meets a folder that is already there and must still
// succeed.
TEST(SpecialFolders, MapsIdsToOurXdgFoldersMadePrivate) {
    const std::string data = Env("XDG_DATA_HOME") + "/tabrelle", cache = Env("XDG_CACHE_HOME") + "/tabrelle";
    const struct {
        int id;
        std::string path;
    } cases[] = {
        {6, data + "/Favorites"}, {34, data + "/History"}, {33, data + "/Cookies"},
        {32, cache},              {36, data},              {40, data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        shell::LPITEMIDLIST pidl = nullptr;
        ASSERT_EQ(shell::SHGetSpecialFolderLocation(nullptr, c.id, &pidl), S_OK);
        char path[shell::MAX_PATH];
        ASSERT_TRUE(shell::SHGetPathFromIDListA(pidl, path));
        EXPECT_EQ(std::string(path), c.path);
        EXPECT_EQ(Mode(c.path), 0700);
        // Too small a buffer fails instead of writing past it.
        char small[8] = "xxxxxxx";
        // The buffer is filled beforehand, so the NUL found in its first byte proves that the
        // failing call emptied it. The paths all end in at least "/tabrelle" and cannot fit into 8
        // bytes.
        EXPECT_FALSE(shell::SHGetPathFromIDListA(pidl, small, sizeof small));
        EXPECT_EQ(small[0], '\0');
        shell::ILFree(pidl);
    }
    // Ids with no folder. The pointer starts out non-null to show that the call itself clears it:
    // a caller that frees the result after a failure must not be left with an old value.
    for (int id : {0, 2, 5, 26, 35, 38, -1}) {
        shell::LPITEMIDLIST pidl = reinterpret_cast<shell::LPITEMIDLIST>(1);
        EXPECT_EQ(shell::SHGetSpecialFolderLocation(nullptr, id, &pidl), E_INVALIDARG) << id;
        EXPECT_EQ(pidl, nullptr);
        EXPECT_EQ(shell::SpecialFolderPath(id), "");
    }
}

TEST(SpecialFolders, RefusesAFolderThatIsNotOurs) {
    // A file where the folder should be: the look-up fails rather than
    // handing out a path nobody can use.
    const std::string data = Env("XDG_DATA_HOME");
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "tabrelle", "x"));
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    shell::LPITEMIDLIST pidl = nullptr;
    // Favorites lies below the tabrelle folder, so that parent is the first thing to be made
    // private, and here it is a file. The id itself is known, hence E_FAIL and not E_INVALIDARG.
    EXPECT_EQ(shell::SHGetSpecialFolderLocation(nullptr, 6, &pidl), E_FAIL);
    EXPECT_EQ(pidl, nullptr);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
}

// Three digits are kept for each of minor and patch: 5.10.218 becomes 5 * 1000000 + 10 * 1000 +
// 218 = 5010218. A missing field counts as 0, so "6.8" gives 6008000, and text after the digits
// ends the reading. Fields are capped at 999, which keeps the largest result, 999999999, within 32
// bits.
TEST(SystemInformation, KernelReleaseAsOneNumber) {
    const struct {
        const char* release;
        std::int32_t build;
    } cases[] = {
        {"6.1.0-18-amd64", 6001000}, {"5.10.218", 5010218}, {"6.8", 6008000},
        {"4.19.0+", 4019000},        {"rc-1", 0},            {"", 0},
        {"99999.99999.99999", 999999999},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::KernelBuildNumber(c.release), c.build) << c.release;
    const shell::SystemInfo info = shell::GetSystemInfo();
    EXPECT_EQ(info.platformText(), "2");
    EXPECT_EQ(info.version, "5.01");
    EXPECT_GT(info.build, 0);
}

// One trailing separator does not count as an empty last name: "/a/b/" splits like "/a/b". The
// root has neither parent nor name. Only the last dot divides base and extension, so "name.tar.gz"
// gives "name.tar" and "gz", and a dot at the very end leaves the extension empty.
TEST(PathParts, AsTheRuntimeSplitsThem) {
    const struct {
        const char* path;
        const char* parent;
        const char* file;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/a/b/c.url", "/a/b", "c.url", "c", "url"},
        {"/a/b/", "/a", "b", "b", ""},
        {"/a", "/", "a", "a", ""},
        {"/", "", "", "", ""},
        {"name.tar.gz", "", "name.tar.gz", "name.tar", "gz"},
        {"dir//x.", "dir", "x.", "x", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shell::GetParentFolderName(c.path), c.parent);
        EXPECT_EQ(shell::GetFileName(c.path), c.file);
        EXPECT_EQ(shell::GetBaseName(c.path), c.base);
        EXPECT_EQ(shell::GetExtensionName(c.path), c.ext);
    }
    // Exactly one separator joins the parts, whichever side brings its own. An empty folder adds
    // none, as "/b" would turn a relative name into an absolute path.
    EXPECT_EQ(shell::BuildPath("/a", "b"), "/a/b");
    EXPECT_EQ(shell::BuildPath("/a/", "b"), "/a/b");
    EXPECT_EQ(shell::BuildPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(shell::BuildPath("", "b"), "b");
}

// Registration happens once for the suite, while every test gets its own object and its own
// temporary folder, so files left by one test cannot change the counts or matches of another.
class FileSystemObject : public ::testing::Test {
protected:
    // Must come before any CreateObject: the ProgID is looked up in what regsvr records for the
    // module named by FSO_MODULE. A failure here is reported once, at its source, by the exit
    // status of the command.
    static void SetUpTestSuite() {
        const std::string cmd = (testsupport::BinDir() / "regsvr").string() + " " + Env("FSO_MODULE") + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void SetUp() override { ASSERT_EQ(com::CreateObject("Scripting.FileSystemObject", &fso_), S_OK); }

    // Calls a member by name; the runtime error number it raised, or 0.
    int Call(IDispatch* obj, const std::string& name, std::vector<Variant> args, Variant* result = nullptr) {
        // Only DISP_E_EXCEPTION carries a runtime error number, which is read out of ex. Any other
        // result than S_OK, such as an unknown member name, is recorded as a test failure here,
        // and the 0 returned then does not mean success.
        EXCEPINFO ex;
        HRESULT hr = com::CallMethod(obj, name, std::move(args), result, &ex);
        if (hr == DISP_E_EXCEPTION) return shell::FsoErrorNumber(ex);
        EXPECT_EQ(hr, S_OK) << name;
        return 0;
    }
    int Call(const std::string& name, std::vector<Variant> args, Variant* result = nullptr) {
        return Call(fso_.get(), name, std::move(args), result);
    }
    // The call itself must succeed even for a missing path: absence is answered with False and
    // raises no error.
    bool Exists(const std::string& member, const fs::path& p) {
        Variant v;
        EXPECT_EQ(Call(member, {p.string()}, &v), 0);
        return v.asBool();
    }
    std::string Prop(IDispatch* obj, const std::string& name) {
        Variant v;
        EXPECT_EQ(com::GetProperty(obj, name, &v), S_OK) << name;
        return v.asString();
    }

    ComPtr<IDispatch> fso_;
    testsupport::TempDir dir_;
};

// A file and a folder are told apart both ways: FileExists denies a folder and FolderExists denies
// a file.
TEST_F(FileSystemObject, ExistenceAndFolderCreation) {
    const fs::path d = dir_.path();
    ASSERT_TRUE(WriteFile(d / "f.txt", "x"));
    EXPECT_TRUE(Exists("FileExists", d / "f.txt"));
    EXPECT_FALSE(Exists("FileExists", d));
    EXPECT_TRUE(Exists("FolderExists", d));
    EXPECT_FALSE(Exists("FolderExists", d / "f.txt"));
    EXPECT_FALSE(Exists("FolderExists", d / "none"));

    Variant folder;
    EXPECT_EQ(Call("CreateFolder", {(d / "New").string()}, &folder), 0);
    EXPECT_TRUE(fs::is_directory(d / "New"));
    EXPECT_EQ(Prop(folder.asDispatch().get(), "Path"), (d / "New").string());
    // A taken name gives 58, whether a folder or a file holds it. A missing parent gives 76, since
    // only the last level is made.
    EXPECT_EQ(Call("CreateFolder", {(d / "New").string()}), 58);
    EXPECT_EQ(Call("CreateFolder", {(d / "f.txt").string()}), 58);
    EXPECT_EQ(Call("CreateFolder", {(d / "no/deeper").string()}), 76);
}

// A pattern that matches nothing is an error, so the second "*.url" gives 53 although x.url is
// still there as a folder. Naming that folder outright gives 53 as well, while a missing parent
// folder gives 76.
TEST_F(FileSystemObject, DeletingHonoursForceAndPatterns) {
    const fs::path d = dir_.path();
    for (const char* f : {"a.url", "b.url", "c.ico"}) ASSERT_TRUE(WriteFile(d / f, "x"));
    fs::create_directories(d / "x.url");
    EXPECT_EQ(Call("DeleteFile", {(d / "*.url").string()}), 0);
    EXPECT_FALSE(fs::exists(d / "a.url"));
    EXPECT_FALSE(fs::exists(d / "b.url"));
    EXPECT_TRUE(fs::exists(d / "c.ico"));
    EXPECT_TRUE(fs::is_directory(d / "x.url"));  // patterns take files only
    EXPECT_EQ(Call("DeleteFile", {(d / "*.url").string()}), 53);
    EXPECT_EQ(Call("DeleteFile", {(d / "none.txt").string()}), 53);
    EXPECT_EQ(Call("DeleteFile", {(d / "x.url").string()}), 53);
    EXPECT_EQ(Call("DeleteFile", {(d / "nodir/a.txt").string()}), 76);

    ::chmod((d / "c.ico").c_str(), 0444);
    // Linux lets the owner of a folder remove a read-only file in it, so this refusal depends on
    // the file's own mode being looked at first. Leaving the force argument out must act the same
    // as passing false.
    EXPECT_EQ(Call("DeleteFile", {(d / "c.ico").string()}), 70);
    EXPECT_EQ(Call("DeleteFile", {(d / "c.ico").string(), false}), 70);
    EXPECT_TRUE(fs::exists(d / "c.ico"));
    EXPECT_EQ(Call("DeleteFile", {(d / "c.ico").string(), true}), 0);
    EXPECT_FALSE(fs::exists(d / "c.ico"));
}

// The tree holds a read-only file and a link leading out of it. The first shows that force is
// needed, the second that deletion removes the link and does not follow it into "outside".
TEST_F(FileSystemObject, DeletingAFolderTakesAllButWhatLinksPointAt) {
    const fs::path d = dir_.path();
    fs::create_directories(d / "store/sub/deeper");
    fs::create_directories(d / "outside");
    ASSERT_TRUE(WriteFile(d / "outside/keep.txt", "mine"));
    ASSERT_TRUE(WriteFile(d / "store/sub/deeper/index.dat", "x"));
    ASSERT_TRUE(WriteFile(d / "store/ro.dat", "x"));
    ::chmod((d / "store/ro.dat").c_str(), 0444);
    fs::create_directory_symlink(d / "outside", d / "store/sub/link");

    EXPECT_EQ(Call("DeleteFolder", {(d / "store").string()}), 70);
    // The refused call must have left the read-only file alone, or the forced call below would
    // prove nothing about it.
    EXPECT_TRUE(fs::exists(d / "store/ro.dat"));
    EXPECT_EQ(Call("DeleteFolder", {(d / "store").string(), true}), 0);
    EXPECT_FALSE(fs::exists(d / "store"));
    EXPECT_EQ(testsupport::ReadFile(d / "outside/keep.txt"), "mine");
    EXPECT_EQ(Call("DeleteFolder", {(d / "store").string(), true}), 76);

    // A link to a folder, deleted as a folder or walked as one.
    fs::create_directories(d / "walk");
    fs::create_directory_symlink(d / "outside", d / "walk/linked");
    fs::create_symlink(d / "outside/keep.txt", d / "walk/linked.txt");
    // The folder holds nothing but two links, and both counts must be 0: links are not listed, so
    // a caller walking SubFolders cannot be led out of the tree.
    Variant folder, subs, files, count;
    ASSERT_EQ(Call("GetFolder", {(d / "walk").string()}, &folder), 0);
    ASSERT_EQ(com::GetProperty(folder.asDispatch().get(), "SubFolders", &subs), S_OK);
    ASSERT_EQ(com::GetProperty(subs.asDispatch().get(), "Count", &count), S_OK);
    EXPECT_EQ(count.asI4(), 0);
    ASSERT_EQ(com::GetProperty(folder.asDispatch().get(), "Files", &files), S_OK);
    ASSERT_EQ(com::GetProperty(files.asDispatch().get(), "Count", &count), S_OK);
    EXPECT_EQ(count.asI4(), 0);
    EXPECT_EQ(Call("DeleteFolder", {(d / "walk/linked").string(), true}), 0);
    // Asks about the link itself. A plain exists follows it, and would also answer false for a
    // leftover link whose target had been deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(d / "walk/linked")));
    // A link to a file is still matched by a pattern, although Files did not count it: without a
    // match this would give 53.
    EXPECT_EQ(Call("DeleteFile", {(d / "walk/*.txt").string(), true}), 0);
    EXPECT_EQ(testsupport::ReadFile(d / "outside/keep.txt"), "mine");
}

// Each file is filled with its own name. A move never replaces an existing file, and a trailing
// separator on the target decides whether it means "into this folder" or "under this name".
TEST_F(FileSystemObject, MovesFilesByPatternAndFoldersInto) {
    const fs::path d = dir_.path();
    fs::create_directories(d / "src");
    fs::create_directories(d / "dst");
    for (const char* f : {"Site.url", "Site.ico", "Sites.url"}) ASSERT_TRUE(WriteFile(d / "src" / f, f));
    // The dot in the pattern is literal, so "Site.*" takes Site.url and Site.ico but leaves
    // Sites.url. With a pattern, the target is a folder even without a trailing separator.
    EXPECT_EQ(Call("MoveFile", {(d / "src/Site.*").string(), (d / "dst").string()}), 0);
    EXPECT_TRUE(fs::exists(d / "dst/Site.url"));
    EXPECT_TRUE(fs::exists(d / "dst/Site.ico"));
    EXPECT_TRUE(fs::exists(d / "src/Sites.url"));
    EXPECT_EQ(Call("MoveFile", {(d / "src/Site.*").string(), (d / "dst").string()}), 53);
    ASSERT_TRUE(WriteFile(d / "src/Site.url", "again"));
    // The separator makes the target dst/Site.url, which the first move already put there, so the
    // answer is 58. The next call names a free file in the same folder and goes through.
    EXPECT_EQ(Call("MoveFile", {(d / "src/Site.url").string(), (d / "dst/").string()}), 58);
    EXPECT_EQ(Call("MoveFile", {(d / "src/Site.url").string(), (d / "dst/Renamed.url").string()}), 0);
    EXPECT_EQ(testsupport::ReadFile(d / "dst/Renamed.url"), "again");
    EXPECT_EQ(Call("MoveFile", {(d / "src/Sites.url").string(), (d / "nowhere/").string()}), 76);

    fs::create_directories(d / "src/Folder/inner");
    EXPECT_EQ(Call("MoveFolder", {(d / "src/Folder").string(), (d / "dst/").string()}), 0);
    EXPECT_TRUE(fs::is_directory(d / "dst/Folder/inner"));
    EXPECT_EQ(Call("MoveFolder", {(d / "src/Folder").string(), (d / "dst/").string()}), 76);
    // A folder cannot go into its own subtree, which gives 75. In the last call the target has no
    // trailing separator, so dst would have to take the name src, and that is in use: 58.
    EXPECT_EQ(Call("MoveFolder", {(d / "dst/Folder").string(), (d / "dst/Folder/inner/").string()}), 75);
    EXPECT_EQ(Call("MoveFolder", {(d / "dst").string(), (d / "src").string()}), 58);
}

TEST_F(FileSystemObject, FolderAndFileObjects) {
    const fs::path d = dir_.path();
    fs::create_directories(d / "top/B");
    // Made after B on purpose: the enumeration below must give A first, so the order comes from
    // the names and not from the time of creation.
    fs::create_directories(d / "top/A");
    ASSERT_TRUE(WriteFile(d / "top/one.url", "12345"));

    Variant folder;
    ASSERT_EQ(Call("GetFolder", {(d / "top/").string()}, &folder), 0);
    // Borrowed from the folder variant, which must keep its value for as long as top is used.
    IDispatch* top = folder.asDispatch().get();
    EXPECT_EQ(Prop(top, "Name"), "top");
    EXPECT_EQ(Prop(top, "Path"), (d / "top").string());
    Variant subs, files, count, all;
    ASSERT_EQ(com::GetProperty(top, "SubFolders", &subs), S_OK);
    ASSERT_EQ(com::GetProperty(subs.asDispatch().get(), "Count", &count), S_OK);
    EXPECT_EQ(count.asI4(), 2);
    ASSERT_EQ(com::GetProperty(subs.asDispatch().get(), "_NewEnum", &all), S_OK);
    ASSERT_EQ(all.items().size(), 2u);
    EXPECT_EQ(Prop(all.items()[0].asDispatch().get(), "Name"), "A");
    EXPECT_EQ(Prop(all.items()[1].asDispatch().get(), "Name"), "B");
    ASSERT_EQ(com::GetProperty(top, "Files", &files), S_OK);
    Variant file;
    ASSERT_EQ(com::GetProperty(files.asDispatch().get(), "Item", &file, {Variant("one.url")}), S_OK);
    Variant size;
    ASSERT_EQ(com::GetProperty(file.asDispatch().get(), "Size", &size), S_OK);
    EXPECT_EQ(size.asI8(), 5);

    // Renaming through Name, and the refusals.
    EXPECT_EQ(com::PutProperty(file.asDispatch().get(), "Name", Variant("two.url")), S_OK);
    EXPECT_TRUE(fs::exists(d / "top/two.url"));
    // The object has to follow its file: after the rename its Path gives the new place, so it
    // stays usable.
    EXPECT_EQ(Prop(file.asDispatch().get(), "Path"), (d / "top/two.url").string());
    // Item 0 is A. The name B is taken by its neighbour, and "../A" holds a separator that would
    // move the folder instead of renaming it. The rename to C then shows that the refusals left
    // the object working.
    EXPECT_EQ(com::PutProperty(all.items()[0].asDispatch().get(), "Name", Variant("B")), DISP_E_EXCEPTION);
    EXPECT_EQ(com::PutProperty(all.items()[0].asDispatch().get(), "Name", Variant("../A")), DISP_E_EXCEPTION);
    EXPECT_EQ(com::PutProperty(all.items()[0].asDispatch().get(), "Name", Variant("C")), S_OK);
    EXPECT_TRUE(fs::is_directory(d / "top/C"));

    EXPECT_EQ(Call("GetFolder", {(d / "none").string()}), 76);
    EXPECT_EQ(Call("GetFile", {(d / "top").string()}), 53);
    Variant parent;
    // Fetches two.url afresh, so ParentFolder is tested on an object that was not itself renamed.
    ASSERT_EQ(Call("GetFile", {(d / "top/two.url").string()}, &file), 0);
    ASSERT_EQ(com::GetProperty(file.asDispatch().get(), "ParentFolder", &parent), S_OK);
    EXPECT_EQ(Prop(parent.asDispatch().get(), "Path"), (d / "top").string());
}

// Id 0 is the data folder and id 2 the temporary one, the latter read from TMPDIR at each call,
// with /tmp as the fallback. Id 1 has no folder here and raises 5.
TEST_F(FileSystemObject, SpecialFoldersAndPathCalls) {
    Variant folder;
    ASSERT_EQ(Call("GetSpecialFolder", {std::int32_t{0}}, &folder), 0);
    EXPECT_EQ(Prop(folder.asDispatch().get(), "Path"), Env("XDG_DATA_HOME") + "/tabrelle");
    setenv("TMPDIR", dir_.path().c_str(), 1);
    ASSERT_EQ(Call("GetSpecialFolder", {std::int32_t{2}}, &folder), 0);
    EXPECT_EQ(Prop(folder.asDispatch().get(), "Path"), dir_.path().string());
    // Unset and not restored, because the next look-up needs the variable to be absent.
    unsetenv("TMPDIR");
    ASSERT_EQ(Call("GetSpecialFolder", {std::int32_t{2}}, &folder), 0);
    EXPECT_EQ(Prop(folder.asDispatch().get(), "Path"), "/tmp");
    EXPECT_EQ(Call("GetSpecialFolder", {std::int32_t{1}}), 5);

    Variant v;
    // The splitting rules are covered by PathParts. These calls show that the same answers come
    // through by member name, with a string as the result.
    EXPECT_EQ(Call("GetParentFolderName", {"/a/b/c.url"}, &v), 0);
    EXPECT_EQ(v.asString(), "/a/b");
    EXPECT_EQ(Call("BuildPath", {"/a", "b"}, &v), 0);
    EXPECT_EQ(v.asString(), "/a/b");
    EXPECT_EQ(Call("GetBaseName", {"/a/b/c.url"}, &v), 0);
    EXPECT_EQ(v.asString(), "c");
}

}  // namespace
