/*
 * Holds the checks made before browser data is wiped. ProgramFolders gathers the program's real
 * locations, and CheckFolders compares the folders named for the wipe with them, returning the
 * first objection as text or an empty string when there is none. MaskFromText reads the stored
 * selection, and RegisterDeleter enters a deleter program to run once later.
 */
#include "app/mainwindow/wipe_rules.h"

#include <cstdlib>
#include <filesystem>

#include "platform/registry/winreg.h"
#include "platform/shell/runonce/runonce.h"
#include "platform/shell/shell.h"
#include "platform/shell/specialfolders.h"
#include "platform/wininet/history/history_writer.h"
#include "platform/wininet/urlfuncs.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::wipe {

namespace fs = std::filesystem;

namespace {

// Absolute, with links of the part that exists resolved and no trailing "/".
std::string Normal(const std::string& path) {
    // A relative or empty path becomes empty, which CheckFolders refuses for a store.
    if (path.empty() || path[0] != '/') return {};
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path).lexically_normal(), ec);
    if (ec) p = fs::path(path).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// a is b or lies below it.
bool Within(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b || b == "/") return true;
    // The character after the prefix must be a slash, so "/a/bc" is not taken to lie below "/a/b".
    // The root is handled above because its own slash ends the prefix.
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
}

}  // namespace

std::int32_t MaskFromText(const std::string& stored) {
    if (stored.empty() || stored.find_first_not_of("0123456789") != std::string::npos) return kDefaultMask;
    const std::size_t first = stored.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    // Leading zeros do not count, so "007" gives 7 and "000" gives 0. Limiting the rest to two
    // digits before the conversion means it cannot overflow; "31" passes here and falls to the
    // default below.
    if (stored.size() - first > 2) return kDefaultMask;
    const int v = std::stoi(stored.substr(first));
    return v <= 30 ? v : kDefaultMask;
}

Protected ProgramFolders() {
    Protected p;
    p.cache = fs::path(wininet::UrlCacheFolder()).parent_path().string();
    p.history = fs::path(wininet::HistoryIndexPath()).parent_path().string();
    p.cookies = shell::SpecialFolderPath(shell::CSIDL_COOKIES);
    const char* home = std::getenv("HOME");
    // A null pointer must not reach the string. With HOME unset the home folder is empty and
    // matches no store.
    p.home = home ? home : "";
    p.favorites = shell::SpecialFolderPath(shell::CSIDL_FAVORITES);
    p.registryDatabase = registry::DatabasePath();
    p.programFolder = shell::ProgramFolder();
    return p;
}

std::string CheckFolders(const WipeFolders& folders, const Protected& ours) {
    struct Store {
        const char* what;
        const std::string& named;
        std::string given, own;
        bool ownIndexes;  // keeps index files under the old names
    };
    const Store stores[] = {{"cache", folders.cache, Normal(folders.cache), Normal(ours.cache), true},
                            {"history", folders.history, Normal(folders.history), Normal(ours.history), true},
                            {"cookie", folders.cookies, Normal(folders.cookies), Normal(ours.cookies), false}};
    for (const Store& s : stores) {
        const std::string& named = s.named;
        // Both sides are compared with links resolved, so another path to the same folder is
        // accepted. Two empty paths are equal, hence the separate test for empty.
        if (s.given.empty() || s.given != s.own)
            return std::string("The ") + s.what + " folder \"" + named + "\" is not the browser's own " + s.what +
                   " folder.";
        if (s.given == "/" || s.given == Normal(ours.home))
            return std::string("The ") + s.what + " folder \"" + named + "\" is the root or the home folder.";
        // Only a kept item inside a store is refused, as it would go with the store. A store that
        // lies inside the program folder passes.
        const std::pair<const char*, std::string> kept[] = {{"the Favorites folder", Normal(ours.favorites)},
                                                            {"the settings database", Normal(ours.registryDatabase)},
                                                            {"the program folder", Normal(ours.programFolder)}};
        for (const auto& [what, path] : kept)
            if (Within(path, s.given))
                return std::string("The ") + s.what + " folder \"" + named + "\" holds " + what + ".";
    }
    // Checks the three pairs in both directions, because either folder may be the outer one.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j)
            if (Within(stores[i].given, stores[j].given) || Within(stores[j].given, stores[i].given))
                return std::string("The ") + stores[i].what + " and " + stores[j].what +
                       " folders are the same folder or lie inside each other.";

    // The old index files are looked for directly inside these folders,
    // whatever is ticked: none may lie inside a store, nor be the history
    // or cache store, whose own indexes carry those names.
    for (const std::string* base : {&folders.profile, &folders.windows}) {
        if (base->empty() || (*base)[0] != '/') continue;  // the wiper skips these
        for (const char* name : {"History", "Temporary Internet Files", "Cookies"}) {
            const std::string legacy = Normal(*base + "/" + name);
            for (const Store& s : stores) {
                // With the base "/p", a cookie store at "/p/Cookies" passes because it keeps no
                // such index files, while a history store at "/p/History" is refused. A store at
                // "/p" itself is refused too, since "/p/History" would lie inside it.
                if ((Within(legacy, s.given) && legacy != s.given) || (s.ownIndexes && legacy == s.given))
                    return "The folder \"" + *base + "\" holds the browser's " + s.what + " folder under \"" +
                           name + "\".";
            }
        }
    }
    return {};
}

bool RegisterDeleter(const std::string& programFolder) {
    const std::string written =
        SetRegStr(shell::kRunOnceKey, kRunOnceValue, programFolder + "/Ov_Deleter", HKEY_LOCAL_MACHINE, true);
    // The helper reports failure through this text. The autostart is arranged only once the entry
    // is written, and both must succeed for a true result.
    if (written == "Error") return false;
    return shell::EnsureRunOnceAutostart();
}

}  // namespace tabrelle::wipe
