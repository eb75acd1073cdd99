#include "platform/shell/specialfolders.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "platform/privatefolder.h"

namespace shell {

struct ITEMIDLIST {
    std::string path;
};

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::string XdgBase(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/" + fallback;
}

std::string DataRoot() { return XdgBase("XDG_DATA_HOME", ".local/share") + "/tabrelle"; }

}  // namespace

std::string SpecialFolderPath(int csidl) {
    switch (csidl) {
        case CSIDL_FAVORITES: return DataRoot() + "/Favorites";
        case CSIDL_HISTORY: return DataRoot() + "/History";
        case CSIDL_COOKIES: return DataRoot() + "/Cookies";
        case CSIDL_INTERNET_CACHE: return XdgBase("XDG_CACHE_HOME", ".cache") + "/tabrelle";
        // The wipe looks below these for old index files: they must lead to
        // nothing of the user's own, so both are our data folder.
        case CSIDL_WINDOWS:
        case CSIDL_PROFILE: return DataRoot();
        default: return {};
    }
}

HRESULT SHGetSpecialFolderLocation(void*, int csidl, LPITEMIDLIST* ppidl) {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    std::string path = SpecialFolderPath(csidl);
    if (path.empty()) return E_INVALIDARG;
    // The tabrelle folder itself is private too, not just the leaf.
    const std::filesystem::path p(path);
    if (csidl != CSIDL_WINDOWS && csidl != CSIDL_PROFILE && csidl != CSIDL_INTERNET_CACHE &&
        !platform::EnsurePrivateFolder(p.parent_path()))
        return E_FAIL;
    if (!platform::EnsurePrivateFolder(p)) return E_FAIL;
    *ppidl = new ITEMIDLIST{std::move(path)};
    return S_OK;
}

BOOL SHGetPathFromIDListA(const ITEMIDLIST* pidl, char* path, std::size_t cch) {
    if (!path || cch == 0) return 0;
    path[0] = '\0';
    if (!pidl || pidl->path.size() + 1 > cch) return 0;
    std::memcpy(path, pidl->path.c_str(), pidl->path.size() + 1);
    return 1;
}

void ILFree(LPITEMIDLIST pidl) { delete pidl; }

LPITEMIDLIST ILCreateFromPathA(const std::string& path) { return new ITEMIDLIST{path}; }

std::int32_t KernelBuildNumber(const std::string& release) {
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') {
            if (n == 0) return 0;
            break;
        }
        std::int64_t v = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            v = v * 10 + (release[i] - '0');
            if (v > 999) v = 999;  // a field wider than its three digits is capped
            ++i;
        }
        parts[n] = v;
        if (i < release.size() && release[i] == '.') ++i;
        else break;
    }
    return static_cast<std::int32_t>(parts[0] * 1000000 + parts[1] * 1000 + parts[2]);
}

SystemInfo GetSystemInfo() {
    SystemInfo info;
    struct utsname u{};
    if (uname(&u) == 0) info.build = KernelBuildNumber(u.release);
    return info;
}

}  // namespace shell
