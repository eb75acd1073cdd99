/*
 * Deletes single items and whole folder trees, working from an open descriptor of the parent
 * folder instead of full paths. RemoveItem and RemoveFolderTree split the path, open the parent
 * and pass on only the last name; RemoveTreeAt descends by opening each subfolder relative to the
 * one above it, and UnlinkAt does the removals. A failure deep in a tree does not stop the rest,
 * and success is finally judged by Inspect finding nothing at the path.
 */
#include "cleanup/deleter/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace cleanup {
namespace {

// A folder of ours that refuses changes is opened up for us; others' stay as they are.
void OpenUp(int fd) {
    // Adds the owner's rights and keeps all other mode bits: 0550 becomes 0750.
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid())
        fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR);
}

bool UnlinkAt(int dirfd, const char* name, int flags, bool force) {
    if (unlinkat(dirfd, name, flags) == 0 || errno == ENOENT) return true;
    if (!force || (errno != EACCES && errno != EPERM)) return false;
    // The right to delete a name comes from the folder that holds it, so that folder is changed,
    // not the item.
    OpenUp(dirfd);
    return unlinkat(dirfd, name, flags) == 0 || errno == ENOENT;
}

// Empties the folder `name` of dirfd, then removes it. Never crosses a link:
// the folder is opened with O_NOFOLLOW and every entry is looked at as it is.
bool RemoveTreeAt(int dirfd, const char* name, bool force, int depth) {
    // The top folder has depth 0, so folders down to depth 256 are handled. Each level keeps a
    // descriptor open during the recursion, and the limit bounds both.
    if (depth > 256) return false;
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // An unreadable folder gives no descriptor to change, so its mode is set by name, and only
    // after a look that shows a real folder of this user.
    if (fd < 0 && force && errno == EACCES) {
        struct stat st{};
        if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            fchmodat(dirfd, name, (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR, 0);
            fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    if (fd < 0) return false;
    if (force) OpenUp(fd);
    std::vector<std::pair<std::string, bool>> entries;  // name, is a real folder
    // closedir closes the descriptor it was given; the duplicate leaves fd usable for the
    // deletions. Names are collected first so that nothing is removed while the folder is being
    // read.
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st{};
            if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entries.emplace_back(n, S_ISDIR(st.st_mode));
        }
        closedir(dir);
    }
    // Results are ignored here because anything left behind makes the final folder removal fail,
    // and that is what gets returned.
    for (const auto& [n, folder] : entries) {
        if (folder) RemoveTreeAt(fd, n.c_str(), force, depth + 1);
        else UnlinkAt(fd, n.c_str(), 0, force);
    }
    close(fd);
    return UnlinkAt(dirfd, name, AT_REMOVEDIR, force);
}

// "/a/b/" gives "/a" and "b", "/x" gives "/" and "x", and "x" gives "." and "x". "/" leaves an
// empty name, which the callers refuse.
std::pair<std::string, std::string> Split(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return {".", p};
    return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

}  // namespace

ItemKind Inspect(const std::string& path) {
    struct stat st{};
    // Any lstat failure reads as Missing, an unreachable parent as well as an absent item.
    if (path.empty() || lstat(path.c_str(), &st) != 0) return ItemKind::Missing;
    if (S_ISLNK(st.st_mode)) return ItemKind::Link;
    if (S_ISDIR(st.st_mode)) return ItemKind::Folder;
    if (S_ISREG(st.st_mode)) return ItemKind::File;
    return ItemKind::Other;
}

bool RemoveItem(const std::string& path, bool force) {
    const auto [parent, name] = Split(path);
    if (name.empty() || name == "." || name == "..") return false;
    const int dirfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;
    struct stat st{};
    bool ok = false;
    // An item already gone counts as success; a folder leaves ok false, since only
    // RemoveFolderTree takes folders.
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ok = errno == ENOENT;
    else if (!S_ISDIR(st.st_mode)) ok = UnlinkAt(dirfd, name.c_str(), 0, force);
    close(dirfd);
    return ok && Inspect(path) == ItemKind::Missing;
}

bool RemoveFolderTree(const std::string& path, bool force) {
    const auto [parent, name] = Split(path);
    if (name.empty() || name == "." || name == "..") return false;
    const int dirfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;
    RemoveTreeAt(dirfd, name.c_str(), force, 0);
    close(dirfd);
    return Inspect(path) == ItemKind::Missing;
}

}  // namespace cleanup
