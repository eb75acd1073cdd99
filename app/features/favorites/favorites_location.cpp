// Where the Favorites folder lies: the user's special folder 6.
#include <cstdlib>
#include <string>

#include "app/features/favorites/frmFavTView.h"
#include "platform/privatefolder.h"

namespace tabrelle::favorites {

std::string FavoritesFolderLocation() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') return "";
        base = std::string(home) + "/.local/share";
    }
    const std::string folder = base + "/tabrelle/Favorites";
    if (!platform::EnsurePrivateFolder(folder)) return "";
    return folder + "/";
}

}  // namespace tabrelle::favorites
