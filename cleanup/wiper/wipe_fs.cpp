/*
 * Lists and deletes file-system entries for a wipe. Each delete or listing is tried as it stands
 * first; only when it is refused for lack of rights does OpenUp add the owner's bits to the
 * folder, and the step is tried once more. ListFolder throws through RaiseFileError, while the
 * delete functions return false and leave the failure to the caller.
 */
#include "cleanup/wiper/wipe_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shared/reghelpers_error.h"

namespace wiper {
namespace {

EntryKind KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

// "/a/b/" gives "/a", "/a" gives "/" and a bare name gives ".".
std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// A folder of ours that lacks the given owner bits gets them; true when it
// changed, so the refused step is worth asking again.
bool OpenUp(const std::string& folder, mode_t bits) {
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // The bits are there already, so the refusal has another cause and a retry would fail again.
    if ((st.st_mode & bits) == bits) return false;
    // Other bits stay: 0500 asked for write and search becomes 0700.
    return chmod(folder.c_str(), (st.st_mode & 07777) | bits) == 0;
}

bool Refused(int err) { return err == EACCES || err == EPERM; }

}  // namespace

EntryInfo Inspect(const std::string& path) {
    struct stat st{};
    // Any lstat failure counts as Missing, not just a path that is not there.
    if (lstat(path.c_str(), &st) != 0) return {};
    return {KindOf(st.st_mode), st.st_nlink};
}

void RaiseFileError(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            throw tabrelle::VbError(76, "Ov_Wiper", "Path not found: " + path);
        case EACCES:
        case EPERM:
            throw tabrelle::VbError(70, "Ov_Wiper", "Permission denied: " + path);
        default:
            throw tabrelle::VbError(75, "Ov_Wiper", "Path/File access error: " + path + " (" + std::strerror(err) + ")");
    }
}

std::vector<Entry> ListFolder(const std::string& folder) {
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0) RaiseFileError(errno, folder);
    // A link to a folder also lands here, as lstat sees the link itself.
    if (!S_ISDIR(st.st_mode)) RaiseFileError(ENOTDIR, folder);
    DIR* dir = opendir(folder.c_str());
    // Reading lists the names; search is needed by fstatat below.
    if (!dir && Refused(errno) && OpenUp(folder, S_IRUSR | S_IXUSR)) dir = opendir(folder.c_str());
    if (!dir) RaiseFileError(errno, folder);
    std::vector<Entry> entries;
    const int dfd = dirfd(dir);
    while (dirent* d = readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
        Entry e;
        e.name = d->d_name;
        struct stat est{};
        if (fstatat(dfd, d->d_name, &est, AT_SYMLINK_NOFOLLOW) == 0) {
            e.kind = KindOf(est.st_mode);
            e.links = est.st_nlink;
        } else if (errno == ENOENT) {
            continue;  // gone meanwhile
        }
        // An entry that cannot be examined for another reason stays in, as Other with 0 links.
        entries.push_back(std::move(e));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool DeleteEntry(const std::string& path) {
    if (unlink(path.c_str()) == 0) return true;
    // Removing a name takes rights on the folder that holds it, so the parent is opened up and not
    // the entry.
    if (!Refused(errno) || !OpenUp(ParentOf(path), S_IWUSR | S_IXUSR)) return false;
    return unlink(path.c_str()) == 0;
}

bool DeleteEmptyFolder(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return true;
    if (!Refused(errno) || !OpenUp(ParentOf(path), S_IWUSR | S_IXUSR)) return false;
    return rmdir(path.c_str()) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace wiper
