#pragma once
// Where one of the user's special folders lies: history, cache, cookies,
// profile, the system folder, Favorites. Each caller makes its own object.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/com.h"
#include "platform/shell/specialfolders.h"

namespace tabrelle {

class cSpecialFolders {
public:
    // The shell and component calls the look-up makes; tests put stand-ins here.
    struct Shell {
        std::function<HRESULT(void*, int, shell::LPITEMIDLIST*)> SHGetSpecialFolderLocation =
            shell::SHGetSpecialFolderLocation;
        std::function<BOOL(const shell::ITEMIDLIST*, char*, std::size_t)> SHGetPathFromIDListA =
            [](const shell::ITEMIDLIST* l, char* p, std::size_t n) { return shell::SHGetPathFromIDListA(l, p, n); };
        std::function<HRESULT(const std::string&, ComPtr<IDispatch>*)> CreateObject = com::CreateObject;
    };

    cSpecialFolders() = default;
    explicit cSpecialFolders(Shell shell) : shell_(std::move(shell)) {}

    // The folder with exactly one trailing "/", or "" (reported where the
    // system is not one the look-up knows). The three texts are inputs only.
    std::string GetSpecialFolder(std::int32_t folderId, const std::string& build, const std::string& version,
                                 const std::string& platform);

private:
    std::string FindCacheFolder(const std::string& base);
    std::string GetWindowsFolder();
    ComPtr<IDispatch> FileSystem();

    Shell shell_;
};

}  // namespace tabrelle
