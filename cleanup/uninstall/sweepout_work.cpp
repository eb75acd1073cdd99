/*
 * Cleans up after an uninstall: registry keys first, then the listed parts of the program folder,
 * and last a closing box. RunCleanupNo drives the run and passes one allWell flag through its
 * registry helpers; a failing step clears it and the run goes on. ReadManifest yields the names
 * the build claims and ListFolder what really lies in the folder; an entry is deleted when its
 * name is among the claimed ones or the two the run adds itself. SetUpRegistryReports has to come
 * before the run for the registry helpers' reports to reach the error box.
 */
#include "cleanup/uninstall/sweepout_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>

#include "cleanup/deleter/remove_tree.h"
#include "shared/errorbox.h"
#include "shared/modRegFunctions.h"

namespace sweepout {
namespace {

using namespace winui::boxes;
using tabrelle::VbError;

constexpr const char* kBrowserKey = "Software\\Corvalen\\Tabrelle";
// The parent of kBrowserKey, so it cannot count as empty until that key is gone.
constexpr const char* kMakerKey = "Software\\Corvalen";

void Box(const std::string& text) { winui::MsgBox(text, vbOKOnly | vbExclamation, "Error"); }

// Deletes a key; a False result and a raised error each get their box, as
// the error handling of the original run does.
void DeleteKey(HKEY hive, const char* path, const std::string& text, bool& allWell) {
    try {
        if (!tabrelle::DeleteRegKey(hive, path, true)) {
            Box(text);
            allWell = false;
        }
    } catch (const VbError& e) {
        // A raised error gets two boxes, the plain text and then the details. VbError is caught
        // ahead of std::exception because the handler below has no number to read and shows a
        // fixed 5.
        Box(text);
        Box(text + "\r\nError Number: " + std::to_string(e.Number()) + "\r\n" + e.Description());
        allWell = false;
    } catch (const std::exception& e) {
        Box(text);
        Box(text + "\r\nError Number: 5\r\n" + e.what());
        allWell = false;
    }
}

// The maker's key goes only when nothing else lives in it.
void DeleteMakerKeyWhenEmpty(HKEY hive, tabrelle::RegKeyInfo& info, const char* queryText, const char* deleteText,
                             bool& allWell) {
    // A maker key that cannot be queried, even because it does not exist, counts as a failure and
    // is not deleted.
    if (!tabrelle::GetRegKeyInfo(kMakerKey, hive, info, true)) {
        allWell = false;
        Box(queryText);
        return;
    }
    // With a leftover value such as "Licence", Values is 1 and the key stays without a box.
    if (info.Values == 0 && info.SubKeys == 0) DeleteKey(hive, kMakerKey, deleteText, allWell);
}

struct Item {
    std::string name;
    bool folder;  // a real folder, not a link to one
};

// The folder's entries as they lie, in name order; false when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<Item>& items) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st{};
        // The link itself is examined, not its target, so a link to a folder gets folder = false
        // and is later removed as a single item. An entry that cannot be examined is left out.
        if (fstatat(dirfd(dir), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        items.push_back({n, S_ISDIR(st.st_mode)});
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the order of deletions and boxes repeatable.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return true;
}

}  // namespace

std::vector<std::string> ReadManifest(const std::string& programFolder) {
    const std::string path = programFolder + "/" + kManifestName;
    // O_NOFOLLOW makes a link in the manifest's place fail to open, and O_NONBLOCK keeps a named
    // pipe from hanging the run until S_ISREG below turns it down.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is looked at before close, which could change it. An absent file gives 76; a link,
        // a folder or a refused access gives 75.
        const bool missing = fd < 0 && errno == ENOENT;
        if (fd >= 0) close(fd);
        throw VbError(missing ? 76 : 75, "Sweepout", missing ? "Path not found" : "Path/File access error");
    }
    std::string text;
    char buf[8192];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            throw VbError(75, "Sweepout", "Path/File access error");
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    std::vector<std::string> names;
    std::size_t start = 0;
    // The end position is included so that a last name without a line break is read too. For
    // "a\nb" (size 3) start goes 0, 2, 4 and yields a and b; for "a\n" the last turn finds an
    // empty name, which is dropped.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        // A bare name of the folder itself; anything reaching elsewhere is dropped.
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::string ClosingMessage(bool allWell) {
    return std::string("Removal Complete!\r\n") +
           (allWell ? "No Errors were encountered."
                    : "Some Errors were encountered.  Some clean up may have to be done manually.");
}

// The steps do not depend on each other's success, and allWell goes from true to false but not
// back, so one failure anywhere decides the verdict.
bool RunCleanupNo(const std::string& programFolder) {
    bool allWell = true;
    tabrelle::RegKeyInfo info;

    // Both browser keys go before the maker's keys are queried; otherwise each would still be
    // counted as a sub-key.
    DeleteKey(HKEY_CURRENT_USER, kBrowserKey, "Could Not Delete Tabrelle Regisry Key for Current User", allWell);
    DeleteKey(HKEY_LOCAL_MACHINE, kBrowserKey, "Could Not Delete Tabrelle Regisry Key for Local Machine", allWell);
    DeleteMakerKeyWhenEmpty(HKEY_CURRENT_USER, info, "Error get RegItemInfo for Corvalen Key in Current User",
                            "Could Not Delete Corvalen Regisry Key for Current User", allWell);
    info.Values = 0;
    DeleteMakerKeyWhenEmpty(HKEY_LOCAL_MACHINE, info, "Error get RegItemInfo for Corvalen Key in Local Machine",
                            "Could Not Delete Corvalen Regisry Key for Local Machine", allWell);
    try {
        // False leaves the registry helper's own reports on, so a failure already shows a box
        // through the reporter, and none is added here.
        if (!tabrelle::DeleteRegKey(HKEY_CLASSES_ROOT, "Tabrelle", false)) allWell = false;
    } catch (const std::exception&) {
        allWell = false;
    }

    // Only what the build put here goes, with the program's own icons and
    // list: other files in the folder are not ours to delete.
    std::set<std::string> ours;
    try {
        // Read before the fixed names are inserted: if it throws, the set stays empty and the
        // folder is left untouched, FavIcons included.
        const auto names = ReadManifest(programFolder);
        ours.insert(names.begin(), names.end());
        ours.insert("FavIcons");
        ours.insert("runonce.dat");
        // The manifest lists this program too, so its name is taken out after the insert.
        ours.erase(kOwnName);
    } catch (const std::exception&) {
        Box("Error accessing the application path.");
        allWell = false;
    }
    if (!ours.empty()) {
        std::vector<Item> items;
        if (!ListFolder(programFolder, items)) {
            allWell = false;
        } else {
            for (const Item& item : items) {
                if (!item.folder || !ours.count(item.name)) continue;
                if (!cleanup::RemoveFolderTree(programFolder + "/" + item.name, true)) {
                    Box("Error deleting folder \"" + item.name);
                    allWell = false;
                }
            }
            // Files come in a second pass after the folders. A file that cannot be removed clears
            // the flag without a box of its own.
            for (const Item& item : items) {
                if (item.folder || !ours.count(item.name)) continue;
                if (!cleanup::RemoveItem(programFolder + "/" + item.name, true)) allWell = false;
            }
        }
    }

    winui::MsgBox(ClosingMessage(allWell), vbOKOnly | vbInformation, kTitle);
    return allWell;
}

void SetUpRegistryReports() {
    tabrelle::SetRegProgramName("Sweepout");
    // Calls that pass false as their last argument, like the one for the class key, have their
    // failures shown here.
    tabrelle::SetRegErrorReporter([](const std::string& message) { errorbox::ShowErrorBox(message, true); });
}

}  // namespace sweepout
