/*
 * Registers the .so modules lying directly in a folder, leaving out those the registry already
 * names as a class's server. The registry is read once into a set of paths, and the modules
 * missing from it go one by one to RegisterModuleFile, whose outcomes are sorted into the result.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/com/register.h"
#include "platform/registry/winreg.h"

namespace com {

namespace {

// The files this user's registry serves classes from.
std::set<std::string> ServedFiles() {
    std::set<std::string> out;
    HKEY clsids;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsids) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set anew on each turn, because the call takes the buffer size in and writes the name's
        // length back.
        DWORD cch = sizeof name;
        if (RegEnumKeyExA(clsids, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY server;
        const std::string sub = std::string(name) + "\\InprocServer32";
        if (RegOpenKeyExA(clsids, sub.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) continue;
        char path[4096];
        DWORD cb = sizeof path, type = 0;
        if (RegQueryValueExA(server, "", nullptr, &type, reinterpret_cast<BYTE*>(path), &cb) == ERROR_SUCCESS &&
            cb > 0) {
            // The stored size may count the terminator; it is stripped, or the path would never
            // equal one from the directory listing.
            std::string p(path, cb);
            while (!p.empty() && p.back() == '\0') p.pop_back();
            out.insert(p);
        }
        RegCloseKey(server);
    }
    RegCloseKey(clsids);
    return out;
}

}  // namespace

FolderRegistration RegisterFolderModules(const std::string& folder) {
    FolderRegistration result;
    std::error_code ec;
    // Paths are later compared as text, so the folder is made absolute with links resolved. A
    // folder that does not exist yields an empty result.
    const std::filesystem::path dir = std::filesystem::canonical(folder, ec);
    if (ec) return result;
    std::vector<std::string> modules;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".so" && entry.is_regular_file(ec)) modules.push_back(entry.path().string());
    if (modules.empty()) return result;
    // Directory order is unspecified; sorting makes the order of registration repeatable.
    std::sort(modules.begin(), modules.end());
    const std::set<std::string> served = ServedFiles();
    for (const std::string& m : modules) {
        if (served.count(m)) continue;
        std::string why;
        switch (RegisterModuleFile(m, false, &why)) {
            case Registration::Done: result.registered.push_back(m); break;
            case Registration::NotAServer: break;
            case Registration::Failed: result.failed.push_back(why); break;
        }
    }
    return result;
}

}  // namespace com
