// The stores' folders as the special-folder layer names them: the engine's
// cache under the cache folder's Content.IE5, the history index's folder
// History.IE5 under the history folder, and the cookie folder itself.
#include "cleanup/wiper/modWiper.h"
#include "platform/shell/specialfolders.h"

namespace wiper {

StoreFolders LayerStoreFolders() {
    // An id the layer does not map gives "", which matches no path given.
    auto under = [](int csidl, const char* name) {
        const std::string folder = shell::SpecialFolderPath(csidl);
        return folder.empty() ? folder : folder + "/" + name;
    };
    return {under(shell::CSIDL_INTERNET_CACHE, "Content.IE5"), under(shell::CSIDL_HISTORY, "History.IE5"),
            shell::SpecialFolderPath(shell::CSIDL_COOKIES)};
}

}  // namespace wiper
