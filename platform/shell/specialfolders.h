#pragma once
// The user's special folders by shell folder id (CSIDL), on XDG folders, and
// the system information the program reports about itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/hresult.h"
#include "platform/winerror.h"

namespace shell {

constexpr int CSIDL_WINDOWS = 36;
constexpr int CSIDL_FAVORITES = 6;
constexpr int CSIDL_INTERNET_CACHE = 32;
constexpr int CSIDL_COOKIES = 33;
constexpr int CSIDL_HISTORY = 34;
constexpr int CSIDL_PROFILE = 40;
constexpr std::size_t MAX_PATH = 260;

// An item-id list: here it carries the folder's path. Free it with ILFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;

// The folder of an id, made on demand (mode 0700); E_INVALIDARG for an id we
// do not map, E_FAIL when the folder cannot be made ours. owner is unused.
HRESULT SHGetSpecialFolderLocation(void* owner, int csidl, LPITEMIDLIST* ppidl);
// Writes the list's path with its NUL into path (cch bytes); FALSE when the
// list is null or the path does not fit.
BOOL SHGetPathFromIDListA(const ITEMIDLIST* pidl, char* path, std::size_t cch = MAX_PATH);
void ILFree(LPITEMIDLIST pidl);
// A list for a path, as the shell makes one (free it with ILFree).
LPITEMIDLIST ILCreateFromPathA(const std::string& path);

// The folder of an id without making it ("" for an id we do not map):
//  6 Favorites, 34 History, 33 Cookies under $XDG_DATA_HOME/tabrelle;
//  32 $XDG_CACHE_HOME/tabrelle; 36 and 40 $XDG_DATA_HOME/tabrelle itself.
std::string SpecialFolderPath(int csidl);

// What the program says of the system it runs on: platform 2 (the NT
// family), version 5.01, and the kernel release as the build number.
struct SystemInfo {
    std::int32_t platform = 2;
    std::string version = "5.01";
    std::int32_t build = 0;
    std::string platformText() const { return std::to_string(platform); }
    std::string buildText() const { return std::to_string(build); }
};
SystemInfo GetSystemInfo();
// A kernel release ("6.1.0-18-amd64") as one number: major * 1000000 +
// minor * 1000 + patch (6001000); 0 when it starts with no number.
std::int32_t KernelBuildNumber(const std::string& release);

}  // namespace shell
