/*
 * Takes a list of files and folders left for deletion, removes those that lie under the store
 * folders, then removes the list itself. RunDeleterWork drives it: ReadDeleterList turns the file
 * into entries or throws a VbError, DeleteListedItems puts each non-empty entry through
 * InsideStoreRoots before handing it to the cleanup functions, and the list is unlinked last.
 * Nothing is kept between calls; the places and the event pump come in as arguments, and problems
 * reach the user as message boxes.
 */
#include "cleanup/deleter/deleter_work.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cleanup/deleter/remove_tree.h"
#include "cleanup/wiper/runonce_file.h"
#include "platform/shell/specialfolders.h"
#include "platform/winui/prompter.h"
#include "shared/reghelpers_error.h"

namespace deleter {
namespace {

using namespace winui::boxes;
using tabrelle::VbError;

constexpr const char* kTitle = "Error";
constexpr const char* kBanner = "Tabrelle Cache & History Deleter... ";

// The runtime's error numbers and texts for a file that cannot be opened.
VbError FileError(int err) {
    // Codes without a case of their own end as 75: a list that is a link fails the open with ELOOP
    // and so reads "Path/File access error".
    switch (err) {
        case EACCES:
        case EPERM: return VbError(70, "Ov_Deleter", "Permission denied");
        case ENOENT: return VbError(53, "Ov_Deleter", "File not found");
        default: return VbError(75, "Ov_Deleter", "Path/File access error");
    }
}

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return {};
    return buf;
}

}  // namespace

// A folder path that comes back empty is skipped by InsideStoreRoots, so it admits no entries.
DeleterPlaces DefaultPlaces(const std::string& programFolder) {
    return {wiper::RunOnceFilePath(programFolder),
            {shell::SpecialFolderPath(shell::CSIDL_INTERNET_CACHE), shell::SpecialFolderPath(shell::CSIDL_PROFILE)}};
}

std::vector<std::string> ReadDeleterList(const std::string& listFile) {
    // Never through a link, never a fifo or device, never someone else's list.
    const int fd = open(listFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // One empty entry, the same result an empty file gives below; DeleteListedItems passes
        // over it.
        if (errno == ENOENT) return {std::string()};
        throw FileError(errno);
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw FileError(EINVAL);
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        throw FileError(EACCES);
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the error of the read is kept first.
            const int err = errno;
            close(fd);
            throw FileError(err);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        // Each round takes the text up to the next bar: "a||b" gives "a", "" and "b", and text
        // without a bar gives a single entry.
        const auto bar = text.find('|', start);
        entries.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return entries;
}

bool InsideStoreRoots(const std::string& path, const std::vector<std::string>& roots) {
    if (path.empty() || path[0] != '/') return false;
    const std::filesystem::path p(path);
    if (p.lexically_normal() != p || !p.has_filename()) return false;  // "..", "." or a trailing "/"
    for (const auto& part : p)
        if (part == "..") return false;
    // Only the parent is resolved, so an item that is itself a link is judged by where the link
    // lies, not by its target.
    const std::string folder = RealPath(p.parent_path().string());
    if (folder.empty()) return false;
    for (const std::string& r : roots) {
        const std::string root = r.empty() ? std::string() : RealPath(r);
        // A root that resolves to "/" would admit every item directly under it.
        if (root.empty() || root == "/") continue;
        // The added slash keeps sibling names out: for root "/c/app", folder "/c/app/x" starts
        // with "/c/app/", while "/c/apple" does not.
        if (folder == root || folder.compare(0, root.size() + 1, root + "/") == 0) return true;
    }
    return false;
}

void DeleteListedItems(const std::vector<std::string>& entries, const std::vector<std::string>& roots,
                       const std::function<void()>& pump) {
    for (const std::string& entry : entries) {
        // Checked just before each deletion, against the tree as it is then. With "/r/a" listed
        // before "/r/a/b", the second entry's parent is already gone, RealPath fails and the entry
        // is skipped without a message.
        if (entry.empty() || !InsideStoreRoots(entry, roots)) continue;
        switch (cleanup::Inspect(entry)) {
            case cleanup::ItemKind::Folder:
                cleanup::RemoveFolderTree(entry, true);
                if (pump) pump();
                // The disk is looked at again after the pump; the message depends on what lies
                // there now, not on the result of the removal.
                if (cleanup::Inspect(entry) == cleanup::ItemKind::Folder)
                    winui::MsgBox(std::string(kBanner) + "\r\nError Deleting Folder - Folder was not removed.\r\n" +
                                      entry,
                                  vbOKOnly | vbInformation, kTitle);
                break;
            case cleanup::ItemKind::Missing: break;
            default:  // a file, or a link that goes as a link
                cleanup::RemoveItem(entry, true);
                if (pump) pump();
                if (cleanup::Inspect(entry) != cleanup::ItemKind::Missing)
                    winui::MsgBox(std::string(kBanner) + "\r\nError Deleting File - File was not removed.",
                                  vbOKOnly | vbInformation, kTitle);
                break;
        }
    }
}

// For a list owned by another user, ReadDeleterList raises 70, and the box shows "Error #1",
// "Error #: 70" and "Permission denied".
void ShowStartError(int kind, int number, const std::string& description) {
    winui::MsgBox("Error #" + std::to_string(kind) + " in Tabrelle Cache & History Deleter.\r\nError #: " +
                      std::to_string(number) + "\r\n" + description,
                  vbOKOnly | vbInformation, kTitle);
}

void RunDeleterWork(const DeleterPlaces& places, const std::function<void()>& pump) {
    std::vector<std::string> entries;
    try {
        entries = ReadDeleterList(places.listFile);
    } catch (const VbError& e) {
        ShowStartError(1, e.Number(), e.Description());
        entries.clear();
    }
    // From here on failures are passed over.
    DeleteListedItems(entries, places.storeRoots, pump);
    // Reached after a failed read too, since the catch above only empties the entries.
    unlink(places.listFile.c_str());  // a link goes as a link
}

}  // namespace deleter
