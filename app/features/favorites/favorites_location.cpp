// Where the Favorites folder lies: the user's special folder 6.
#include <string>

#include "app/features/favorites/frmFavTView.h"
#include "platform/shell/specialfolders.h"

namespace tabrelle::favorites {

std::string FavoritesFolderLocation() {
    shell::LPITEMIDLIST list = nullptr;
    if (FAILED(shell::SHGetSpecialFolderLocation(nullptr, shell::CSIDL_FAVORITES, &list))) return "";
    char path[shell::MAX_PATH] = {};
    const bool ok = shell::SHGetPathFromIDListA(list, path, sizeof path);
    shell::ILFree(list);
    if (!ok) return "";
    std::string folder = path;
    if (folder.empty()) return "";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace tabrelle::favorites
