#pragma once
// Where one of the user's special folders lies: history, cache, cookies,
// profile, the system folder, Favorites. Each caller makes its own object.
#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include "app/features/history/history_index.h"
#include "app/features/history/history_lists.h"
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

    // The history index reader. Reads historyFolder + "index.dat", rebuilds
    // Hosts and fills both lists; false when the index was refused (the
    // window is then closing) or the read failed (reported).
    bool enumDatFile(const std::string& historyFolder, IHistoryLists& lists);
    // Refills the URL list with the entries of one host.
    void enumURLDetailtoList(std::int32_t hostIndex, IHistoryLists& lists);
    double Win32ToVbTime(std::uint64_t fileTime);

    std::vector<HistoryHost> Hosts;
    // Where the reader's reports go (the program's error report by default).
    std::function<void(const std::string&)> Report;

private:
    void ReportText(const std::string& text);
    std::string FindCacheFolder(const std::string& base);
    std::string GetWindowsFolder();
    ComPtr<IDispatch> FileSystem();

    Shell shell_;
};

}  // namespace tabrelle
