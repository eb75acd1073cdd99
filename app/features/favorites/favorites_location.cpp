// Where the Favorites folder lies: the user's special folder 6, asked with
// the system's build, version and platform as the program reports them.
#include <string>

#include "app/features/favorites/frmFavTView.h"
#include "app/features/history/cSpecialFolders.h"
#include "platform/shell/specialfolders.h"

namespace tabrelle::favorites {

std::string FavoritesFolderLocation() {
    const shell::SystemInfo sys = shell::GetSystemInfo();
    cSpecialFolders folders;
    return folders.GetSpecialFolder(shell::CSIDL_FAVORITES, sys.buildText(), sys.version, sys.platformText());
}

}  // namespace tabrelle::favorites
