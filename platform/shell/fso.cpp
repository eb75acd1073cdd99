/*
 * Implements a late-bound file-system object, with its folder, file and collection objects, on top
 * of POSIX calls and std::filesystem. FileSystem reads the arguments and hands the work to free
 * helpers such as DeleteFiles and MoveItems, or returns a FolderItem or FileItem that holds just a
 * path. Those items look at the disk again when a member needs it, while a Collection keeps the
 * list it read when it was made. Helpers report trouble by throwing FsoError through Fail, and
 * Guard turns that into the caller's HRESULT at the member's edge. The path functions at the end
 * work on text alone and are shared by the rest.
 */
#include "platform/shell/fso.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/shell/specialfolders.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr IID IID_IFileSystem = GuidLiteral("{BF7587EE-4714-478B-9E19-5C92D4B592ED}");
constexpr IID IID_IFolder = GuidLiteral("{9F2543C8-6B74-428C-9723-C75098D5A536}");
constexpr IID IID_IFile = GuidLiteral("{138FD2FB-5A9C-4A14-B09D-5FB34A5CC2EA}");
constexpr IID IID_ICollection = GuidLiteral("{95639B45-249E-46E2-93E4-E879AA9C6ADA}");
constexpr const char* kSource = "FileSystemObject";
// The id that Automation reserves for a collection's enumerator.
constexpr DISPID DISPID_NEWENUM = -4;

constexpr int kBadCall = 5, kFileNotFound = 53, kFileExists = 58, kDenied = 70, kAccessError = 75,
              kPathNotFound = 76;

std::string Describe(int n) {
    switch (n) {
        case kBadCall: return "Invalid procedure call or argument";
        case kFileNotFound: return "File not found";
        case kFileExists: return "File already exists";
        case kDenied: return "Permission denied";
        case kPathNotFound: return "Path not found";
        // Also serves kAccessError, which has no case of its own.
        default: return "Path/File access error";
    }
}

// Raised inside a member and turned into the caller's error at its edge.
struct FsoError {
    int number;
};

// Being noreturn, it lets callers use it as a guard clause and go on without a return or an else.
[[noreturn]] void Fail(int n) { throw FsoError{n}; }

// A system error as the runtime's number; `missing` is what ENOENT means here.
[[noreturn]] void FailErrno(int err, int missing) {
    // Fail does not return, so the cases need no break. ENOENT depends on the operation: callers
    // pass 53 when a file was wanted and 76 for a folder.
    switch (err) {
        case ENOENT: Fail(missing);
        case EEXIST:
        case ENOTEMPTY: Fail(kFileExists);
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY: Fail(kDenied);
        default: Fail(kAccessError);
    }
}

// Runs a member's body and keeps its exceptions from reaching the caller. The number goes into the
// low 16 bits: 53 is 0x35, so the caller sees 0x800A0035. FsoError does not derive from
// std::exception, so it needs its own handler; library exceptions, such as those from
// std::filesystem, are reported as 75.
template <typename F>
HRESULT Guard(com::DispCall& c, F&& f) {
    try {
        f();
        return S_OK;
    } catch (const FsoError& e) {
        return c.raise(MakeHr(0x800A0000u + static_cast<std::uint32_t>(e.number)), kSource, Describe(e.number));
    } catch (const std::exception&) {
        return c.raise(MakeHr(0x800A0000u + kAccessError), kSource, Describe(kAccessError));
    }
}

// A missing argument and one that cannot become text both end as error 5.
std::string Str(com::DispCall& c, std::size_t i) {
    std::string s;
    if (!c.has(i) || FAILED(c.arg(i).toString(&s))) Fail(kBadCall);
    return s;
}
// An argument left out means false; one that is present but not convertible is still error 5.
bool OptBool(com::DispCall& c, std::size_t i) {
    bool b = false;
    if (c.has(i) && FAILED(c.arg(i).toBool(&b))) Fail(kBadCall);
    return b;
}

// Without trailing separators, except for the root itself.
std::string Trim(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // "a/b//" becomes "a/b", while "/" stays, because the loop stops at one character.
    return p;
}

// Looks at the link itself, whereas IsDir and IsFile below follow it. A link to a folder is
// therefore a directory for IsDir but a link for Lstat, and the delete code relies on that
// difference.
bool Lstat(const std::string& p, struct stat* st) { return ::lstat(p.c_str(), st) == 0; }
bool IsDir(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// Whatever exists and is not a directory counts, so devices and pipes are files here. A dangling
// link is not, since stat fails on it.
bool IsFile(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
// True for a dangling link too, because the name is taken even though the target is gone.
bool Exists(const std::string& p) {
    struct stat st{};
    return Lstat(p, &st);
}
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }
// Read-only as the runtime means it: the owner may not write it.
bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The entries of folder `dir` whose names match `pattern`, wanted kind only.
// listing: symbolic links are neither files nor folders of a listing, so a
// walk over a folder never reaches through one into another place.
std::vector<std::string> Matches(const std::string& dir, const std::string& pattern, bool folders,
                                 bool listing = false) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error ends the loop without being reported, so an unreadable or missing folder gives an
    // empty or shorter list. Callers that must tell these apart check IsDir first.
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // With no flags set, "*" also matches names that begin with a dot.
        if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        const std::string full = BuildPath(dir, name);
        struct stat st{};
        if (listing && (!Lstat(full, &st) || S_ISLNK(st.st_mode))) continue;
        // IsDir follows links, so outside a listing a link to a folder matches as a folder and a
        // dangling link as a file.
        if (IsDir(full) == folders) out.push_back(full);
    }
    return out;
}

void DeleteOneFile(const std::string& p, bool force) {
    struct stat st{};
    if (!Lstat(p, &st)) Fail(kFileNotFound);
    // unlink asks for write permission on the folder, not on the file, so this test is what
    // protects a read-only file. force merely skips it. A link's own mode bits say nothing useful
    // and are left out.
    if (!force && !S_ISLNK(st.st_mode) && ReadOnly(st)) Fail(kDenied);
    if (::unlink(p.c_str()) != 0) FailErrno(errno, kFileNotFound);
}

// Removes a folder and everything in it; symbolic links go, never what they
// point at.
void RemoveTree(const std::string& dir, bool force) {
    struct stat st{};
    if (!Lstat(dir, &st)) Fail(kPathNotFound);
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes; the folder it names is not ours to empty.
        if (::unlink(dir.c_str()) != 0) FailErrno(errno, kPathNotFound);
        // Stops before the chmod and the directory walk below, both of which would follow the
        // link.
        return;
    }
    // Entries can be removed only from a folder that its owner may write and search. The mask
    // drops the file type and keeps the permission bits, so 0444 becomes 0744.
    if (force && ReadOnly(st)) ::chmod(dir.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
    // The names are collected first, because removing entries while the directory is being read
    // leaves it unspecified which ones the iterator still returns.
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path().string());
    // A listing cut short by an error stops here, before anything in this folder has been removed.
    if (ec) FailErrno(ec.value(), kPathNotFound);
    for (const std::string& e : entries) {
        struct stat est{};
        // An entry that has vanished since the listing is already what was wanted.
        if (!Lstat(e, &est)) continue;
        // est comes from lstat, so a link to a folder takes the other branch and is unlinked, not
        // entered.
        if (S_ISDIR(est.st_mode)) RemoveTree(e, force);
        else DeleteOneFile(e, force);
    }
    if (::rmdir(dir.c_str()) != 0) FailErrno(errno, kPathNotFound);
}

// A move that also works across file systems: copy, then remove the source.
void MovePath(const std::string& from, const std::string& to, bool folder) {
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    const int err = errno;
    // Only EXDEV, a rename across file systems, is worth a copy; other errors would hit the copy
    // as well.
    if (err != EXDEV) FailErrno(err, folder ? kPathNotFound : kFileNotFound);
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // Takes away the partial copy, leaving the source as the one version. This relies on the
        // caller having checked that the target did not exist, or older content would go too.
        fs::remove_all(to, ec);
        Fail(kAccessError);
    }
    // Runs only once the copy is complete. force is set so that read-only items, which a plain
    // rename would have moved, do not stop the removal.
    if (folder) RemoveTree(from, true);
    else DeleteOneFile(from, true);
}

// Gives the modification time in local time. struct tm counts years from 1900 and months from 0,
// so March 2024 arrives as 124 and 2.
Variant DateOf(const struct stat& st) {
    struct tm t{};
    const time_t when = st.st_mtime;
    localtime_r(&when, &t);
    return Variant::Date(DateFromParts(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                                       static_cast<unsigned>(t.tm_mday), t.tm_hour, t.tm_min, t.tm_sec));
}

// Declared early because the shared members and Collection create items whose classes come later
// or depend on them.
ComPtr<IDispatch> MakeFolder(const std::string& path);
ComPtr<IDispatch> MakeFile(const std::string& path);

// Renames an item within its folder.
std::string Rename(const std::string& path, const std::string& name, bool folder) {
    // A slash or a dot name would move the item elsewhere instead of renaming it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) Fail(kBadCall);
    const std::string parent = GetParentFolderName(path);
    const std::string target = BuildPath(parent, name);
    // Must come before the Exists test, which would find the item itself and report 58.
    if (target == path) return path;
    // rename silently replaces an existing file, so the check has to be made here.
    if (Exists(target)) Fail(kFileExists);
    if (::rename(path.c_str(), target.c_str()) != 0) FailErrno(errno, folder ? kPathNotFound : kFileNotFound);
    return target;
}

// Members both item kinds share: Name, Path, ParentFolder, DateLastModified.
template <typename Self>
void AddItemMembers(com::DispatchTable& t, Self* self, bool folder) {
    t.get("Name", 1, [self](com::DispCall& c) { return Guard(c, [&] { c.setResult(GetFileName(self->path)); }); }, 0, 0)
        .put("Name", 1, [self, folder](com::DispCall& c) {
            return Guard(c, [&] {
                std::string name;
                if (FAILED(c.value().toString(&name))) Fail(kBadCall);
                // If Rename throws, path keeps its old value. After success this object follows
                // the item, but other objects made earlier for the same path still hold the old
                // name.
                self->path = Rename(self->path, name, folder);
            });
        }, 1, 1)
        .get("Path", 2, [self](com::DispCall& c) { c.setResult(self->path); return S_OK; }, 0, 0)
        .get("ParentFolder", 3, [self](com::DispCall& c) {
            return Guard(c, [&] {
                const std::string parent = GetParentFolderName(self->path);
                // The root has no parent, and neither has a bare relative name such as "News";
                // both give an empty value instead of an object.
                if (parent.empty()) c.setResult(Variant());
                else c.setResult(MakeFolder(parent));
            });
        }, 0, 0)
        .get("DateLastModified", 4, [self, folder](com::DispCall& c) {
            return Guard(c, [&] {
                struct stat st{};
                // Follows links, so a link reports the date of its target.
                if (::stat(self->path.c_str(), &st) != 0) Fail(folder ? kPathNotFound : kFileNotFound);
                c.setResult(DateOf(st));
            });
        }, 0, 0)
        .method("Delete", 5, [self, folder](com::DispCall& c) {
            return Guard(c, [&] {
                const bool force = OptBool(c, 0);
                // The object outlives the item it deleted and keeps its path; a later
                // DateLastModified then fails with the missing-item error.
                if (folder) RemoveTree(self->path, force);
                else DeleteOneFile(self->path, force);
            });
        }, 0, 1);
}

// A file known by its path alone. No handle or cached data is held, so each Size call reads the
// disk and fails with 53 once the file is gone. The shared members use ids 1 to 5, hence 6 here.
class FileItem final : public com::DispatchObject {
public:
    explicit FileItem(std::string p) : DispatchObject(IID_IFile), path(std::move(p)) {
        AddItemMembers(table(), this, false);
        table().get("Size", 6, [this](com::DispCall& c) {
            return Guard(c, [&] {
                struct stat st{};
                if (::stat(path.c_str(), &st) != 0) Fail(kFileNotFound);
                c.setResult(static_cast<std::int64_t>(st.st_size));
            });
        }, 0, 0);
    }
    std::string path;
};

// A snapshot of a folder's files or sub-folders: Count, Item(name or
// 0-based index) and _NewEnum (every item, in name order).
class Collection final : public com::DispatchObject {
public:
    Collection(const std::string& dir, bool folders) : DispatchObject(IID_ICollection), folders_(folders) {
        paths_ = Matches(dir, "*", folders, true);
        // Directory order is unspecified, so sorting makes an index mean the same item for the
        // life of the snapshot. The paths share one folder prefix, so this is byte order of the
        // names.
        std::sort(paths_.begin(), paths_.end());
        table()
            .get("Count", 1, [this](com::DispCall& c) {
                c.setResult(static_cast<std::int32_t>(paths_.size()));
                return S_OK;
            }, 0, 0)
            .get("Item", DISPID_VALUE, [this](com::DispCall& c) {
                return Guard(c, [&] {
                    const Variant& key = c.arg(0);
                    // Text is looked up as a name and never as an index, so "0" finds an item
                    // called 0. The comparison is exact, including case.
                    if (key.isString()) {
                        std::string name;
                        key.toString(&name);
                        for (const std::string& p : paths_)
                            if (GetFileName(p) == name) return c.setResult(Make(p));
                        Fail(folders_ ? kPathNotFound : kFileNotFound);
                    }
                    std::int32_t i = 0;
                    // The sign is tested before the cast, which would turn a negative index into a
                    // huge one. With three items, 0 to 2 are valid.
                    if (FAILED(key.toI4(&i)) || i < 0 || static_cast<std::size_t>(i) >= paths_.size()) Fail(kBadCall);
                    c.setResult(Make(paths_[static_cast<std::size_t>(i)]));
                });
            }, 1, 1)
            .get("_NewEnum", DISPID_NEWENUM, [this](com::DispCall& c) {
                // The enumerator is an array holding an object for each path, built in one go.
                // Items deleted since the snapshot are still in it and fail when their data is
                // asked for.
                std::vector<Variant> items;
                for (const std::string& p : paths_) items.emplace_back(Make(p));
                c.setResult(Variant(std::move(items)));
                return S_OK;
            }, 0, 0);
    }

private:
    ComPtr<IDispatch> Make(const std::string& p) const { return folders_ ? MakeFolder(p) : MakeFile(p); }
    bool folders_;
    std::vector<std::string> paths_;
};

// A folder known by its path alone. SubFolders and Files read the directory anew on each call, so
// a fresh call shows changes that an older Collection does not.
class FolderItem final : public com::DispatchObject {
public:
    explicit FolderItem(std::string p) : DispatchObject(IID_IFolder), path(std::move(p)) {
        AddItemMembers(table(), this, true);
        table()
            .get("SubFolders", 7, [this](com::DispCall& c) { return List(c, true); }, 0, 0)
            .get("Files", 8, [this](com::DispCall& c) { return List(c, false); }, 0, 0)
            .get("IsRootFolder", 9, [this](com::DispCall& c) {
                // A plain text comparison, which works because GetFolder trims the path before it
                // makes the item.
                c.setResult(path == "/");
                return S_OK;
            }, 0, 0);
    }
    std::string path;

private:
    HRESULT List(com::DispCall& c, bool folders) {
        return Guard(c, [&] {
            // Matches would answer a missing folder with an empty list, so the error has to be
            // raised here.
            if (!IsDir(path)) Fail(kPathNotFound);
            auto* list = new Collection(path, folders);
            c.setResult(ComPtr<IDispatch>::Attach(list));
        });
    }
};

ComPtr<IDispatch> MakeFolder(const std::string& path) { return ComPtr<IDispatch>::Attach(new FolderItem(path)); }
ComPtr<IDispatch> MakeFile(const std::string& path) { return ComPtr<IDispatch>::Attach(new FileItem(path)); }

// Splits "dir/pattern"; a bare pattern means the current folder.
std::pair<std::string, std::string> SplitSpec(const std::string& spec) {
    const std::string p = Trim(spec);
    return {GetParentFolderName(p), GetFileName(p)};
}

void DeleteFiles(const std::string& spec, bool force) {
    if (spec.empty()) Fail(kBadCall);
    const auto [dir, pattern] = SplitSpec(spec);
    if (!dir.empty() && !IsDir(dir)) Fail(kPathNotFound);
    if (!HasWildcard(pattern)) {
        // A link to a folder counts as a folder and is refused with 53, while a dangling link
        // passes and can be deleted.
        if (!Exists(Trim(spec)) || IsDir(Trim(spec))) Fail(kFileNotFound);
        return DeleteOneFile(Trim(spec), force);
    }
    const auto files = Matches(dir, pattern, false);
    if (files.empty()) Fail(kFileNotFound);
    // The first failure ends the loop; files deleted before it stay deleted.
    for (const std::string& f : files) DeleteOneFile(f, force);
}

void DeleteFolders(const std::string& spec, bool force) {
    if (spec.empty()) Fail(kBadCall);
    const auto [dir, pattern] = SplitSpec(spec);
    if (!HasWildcard(pattern)) {
        // A missing parent fails this test too, so no separate check is needed on this branch. A
        // link to a folder passes, and RemoveTree then removes just the link.
        if (!IsDir(Trim(spec))) Fail(kPathNotFound);
        return RemoveTree(Trim(spec), force);
    }
    if (!dir.empty() && !IsDir(dir)) Fail(kPathNotFound);
    const auto folders = Matches(dir, pattern, true);
    if (folders.empty()) Fail(kPathNotFound);
    for (const std::string& f : folders) RemoveTree(f, force);
}

// Moves matching items. With a wildcard, or a destination ending in "/",
// the destination is an existing folder that receives them; otherwise it is
// the new name of the one item.
void MoveItems(const std::string& source, const std::string& destination, bool folders) {
    // Besides refusing empty paths, this lets destination.back() below be called, which needs a
    // non-empty string.
    if (source.empty() || destination.empty()) Fail(kBadCall);
    const int missing = folders ? kPathNotFound : kFileNotFound;
    const auto [dir, pattern] = SplitSpec(source);
    if (!dir.empty() && !IsDir(dir)) Fail(kPathNotFound);
    std::vector<std::string> items;
    if (HasWildcard(pattern)) items = Matches(dir, pattern, folders);
    else if (folders ? IsDir(Trim(source)) : IsFile(Trim(source))) items.push_back(Trim(source));
    if (items.empty()) Fail(missing);

    // Decided from the untrimmed destination, since Trim takes away the slash that carries the
    // meaning.
    const bool into = HasWildcard(pattern) || destination.back() == '/';
    const std::string dest = Trim(destination);
    if (into && !IsDir(dest)) Fail(kPathNotFound);
    for (const std::string& item : items) {
        const std::string target = into ? BuildPath(dest, GetFileName(item)) : dest;
        // Nothing is overwritten. The check is made item by item, so when a later item collides,
        // the earlier ones have already moved.
        if (Exists(target)) Fail(kFileExists);
        const std::string parent = GetParentFolderName(target);
        // Without this a missing destination folder would surface from rename as ENOENT, and a
        // file move would report 53 as if the source were missing.
        if (!parent.empty() && !IsDir(parent)) Fail(kPathNotFound);
        if (folders) {
            // A folder cannot go inside itself.
            const std::string abs = fs::weakly_canonical(item).string(), dst = fs::weakly_canonical(target).string();
            // Both paths are resolved first, so links and ".." do not hide the nesting. The added
            // slash matters: "/a/b/c" lies inside "/a/b", but "/a/bc" does not.
            if (dst.compare(0, abs.size() + 1, abs + "/") == 0) Fail(kAccessError);
        }
        MovePath(item, target, folders);
    }
}

std::string TempFolder() {
    // A relative, empty or missing folder in TMPDIR is passed over in favour of /tmp.
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/' && IsDir(t)) return Trim(t);
    return "/tmp";
}

// The object callers create. It has no state of its own, and its members capture nothing; they
// check the arguments and pass them to the helpers above or to the path functions below.
class FileSystem final : public com::DispatchObject {
public:
    FileSystem() : DispatchObject(IID_IFileSystem) {
        table()
            .method("FolderExists", 1, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(IsDir(Str(c, 0))); });
            }, 1, 1)
            .method("FileExists", 2, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(IsFile(Str(c, 0))); });
            }, 1, 1)
            .method("DeleteFile", 3, [](com::DispCall& c) {
                return Guard(c, [&] { DeleteFiles(Str(c, 0), OptBool(c, 1)); });
            }, 1, 2)
            .method("DeleteFolder", 4, [](com::DispCall& c) {
                return Guard(c, [&] { DeleteFolders(Str(c, 0), OptBool(c, 1)); });
            }, 1, 2)
            .method("CreateFolder", 5, [](com::DispCall& c) {
                return Guard(c, [&] {
                    const std::string p = Trim(Str(c, 0));
                    if (p.empty()) Fail(kBadCall);
                    if (Exists(p)) Fail(kFileExists);
                    const std::string parent = GetParentFolderName(p);
                    // Creates one level only: for "a/b/c" the folder "a/b" must already exist,
                    // otherwise the error is 76. An empty parent means the current folder and
                    // needs no check.
                    if (!parent.empty() && !IsDir(parent)) Fail(kPathNotFound);
                    // The process umask takes bits away from 0777.
                    if (::mkdir(p.c_str(), 0777) != 0) FailErrno(errno, kPathNotFound);
                    c.setResult(MakeFolder(p));
                });
            }, 1, 1)
            .method("MoveFile", 6, [](com::DispCall& c) {
                return Guard(c, [&] { MoveItems(Str(c, 0), Str(c, 1), false); });
            }, 2, 2)
            .method("MoveFolder", 7, [](com::DispCall& c) {
                return Guard(c, [&] { MoveItems(Str(c, 0), Str(c, 1), true); });
            }, 2, 2)
            .method("GetFolder", 8, [](com::DispCall& c) {
                return Guard(c, [&] {
                    const std::string p = Trim(Str(c, 0));
                    if (p.empty() || !IsDir(p)) Fail(kPathNotFound);
                    c.setResult(MakeFolder(p));
                });
            }, 1, 1)
            .method("GetFile", 9, [](com::DispCall& c) {
                return Guard(c, [&] {
                    const std::string p = Trim(Str(c, 0));
                    if (p.empty() || !IsFile(p)) Fail(kFileNotFound);
                    c.setResult(MakeFile(p));
                });
            }, 1, 1)
            .method("GetSpecialFolder", 10, [](com::DispCall& c) {
                return Guard(c, [&] {
                    std::int32_t which = -1;
                    if (!c.has(0) || FAILED(c.arg(0).toI4(&which))) Fail(kBadCall);
                    // 2 gives the temporary folder and 0 goes on to the Windows folder below;
                    // other values, 1 included, are error 5.
                    if (which == 2) return c.setResult(MakeFolder(TempFolder()));
                    if (which != 0) Fail(kBadCall);
                    LPITEMIDLIST pidl = nullptr;
                    // The item list serves only to see whether the folder can be found. The path
                    // comes from SpecialFolderPath, and the list is freed again.
                    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &pidl))) Fail(kPathNotFound);
                    const std::string p = SpecialFolderPath(CSIDL_WINDOWS);
                    ILFree(pidl);
                    c.setResult(MakeFolder(p));
                });
            }, 1, 1)
            .method("GetParentFolderName", 11, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(GetParentFolderName(Str(c, 0))); });
            }, 1, 1)
            .method("GetFileName", 12, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(GetFileName(Str(c, 0))); });
            }, 1, 1)
            .method("GetBaseName", 13, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(GetBaseName(Str(c, 0))); });
            }, 1, 1)
            .method("GetExtensionName", 14, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(GetExtensionName(Str(c, 0))); });
            }, 1, 1)
            .method("BuildPath", 15, [](com::DispCall& c) {
                return Guard(c, [&] { c.setResult(BuildPath(Str(c, 0), Str(c, 1))); });
            }, 2, 2)
            .method("GetAbsolutePathName", 16, [](com::DispCall& c) {
                return Guard(c, [&] {
                    std::error_code ec;
                    const std::string p = Str(c, 0);
                    fs::path abs = fs::absolute(p.empty() ? "." : p, ec);
                    if (ec) Fail(kAccessError);
                    // Dots are resolved in the text alone, so the path need not exist and links
                    // are not followed. With the current folder "/home", "a/../b/" becomes
                    // "/home/b".
                    c.setResult(Trim(abs.lexically_normal().string()));
                });
            }, 1, 1);
    }
};

}  // namespace

// The reverse of what Guard does: 0x800A0035 gives 53. A code with another upper half did not come
// from this numbering and gives 0.
int FsoErrorNumber(const EXCEPINFO& excep) {
    const auto code = static_cast<std::uint32_t>(excep.scode);
    return (code & 0xFFFF0000u) == 0x800A0000u ? static_cast<int>(code & 0xFFFFu) : 0;
}

ComPtr<IDispatch> NewFileSystemObject() { return ComPtr<IDispatch>::Attach(new FileSystem()); }

std::string GetParentFolderName(const std::string& path) {
    const std::string p = Trim(path);
    const auto slash = p.rfind('/');
    // The root must answer with an empty parent here, before the next test would name it as its
    // own parent.
    if (slash == std::string::npos || p == "/") return {};
    if (slash == 0) return "/";
    // Repeated separators leave a slash at the end of the cut: "/a//b" is first cut to "/a/" and
    // then trimmed to "/a".
    return Trim(p.substr(0, slash));
}

// Trailing separators are ignored, so "a/b/" gives "b"; the root has no name and gives an empty
// string.
std::string GetFileName(const std::string& path) {
    const std::string p = Trim(path);
    if (p == "/") return {};
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string GetBaseName(const std::string& path) {
    const std::string name = GetFileName(path);
    // The last dot counts: "a.tar.gz" has the base name "a.tar" and the extension "gz". A name
    // such as ".profile" has an empty base name.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetExtensionName(const std::string& path) {
    const std::string name = GetFileName(path);
    const auto dot = name.rfind('.');
    // No dot and a dot at the very end both give an empty extension.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string BuildPath(const std::string& path, const std::string& name) {
    if (path.empty()) return name;
    if (name.empty()) return path;
    // back and front need non-empty strings, which the two returns above ensure. One separator is
    // then dropped, kept or added, so "a/" with "/b", "a" with "/b" and "a" with "b" all give
    // "a/b".
    const bool a = path.back() == '/', b = name.front() == '/';
    if (a && b) return path + name.substr(1);
    if (a || b) return path + name;
    return path + "/" + name;
}

}  // namespace shell
