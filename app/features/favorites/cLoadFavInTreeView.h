#pragma once
// The loader of one favourites folder: adds its sub-folders (each filled by
// a child loader) and then its favourites, one node per tick of the shared
// loader timer.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/favorites/fav_tree.h"
#include "app/features/favorites/favorite_files.h"
#include "app/foundation/CWinInet_URL.h"

namespace tabrelle::favorites {

class Ticker;
class cLoadFavInTreeView;

// A folder as the loaders hold it: its path and its identity on disk.
struct FolderObject {
    std::string path;  // without a trailing "/"
    dev_t dev = 0;
    ino_t ino = 0;
};
// The folder at path (symbolic links followed), or none when it is no folder.
std::optional<FolderObject> OpenFolder(const std::string& path);

// What every loader of one fill shares: the window's tree and image list,
// its two loader timers, the error report, the pump and the icon cache.
struct LoaderContext {
    FavTree* tree = nullptr;
    FavImageList* images = nullptr;
    Ticker* TimerFav = nullptr;  // the shared 10 ms tick
    Ticker* TimerWS = nullptr;   // bound by each loader, never ticks for it
    ErrorReport report;
    std::function<void()> pump;  // lets pending events run
    std::string favIconsFolder;

    // Runs one tick of every loader alive when the tick started.
    void TickAll();

private:
    friend class cLoadFavInTreeView;
    std::vector<cLoadFavInTreeView*> live_;
    int depth_ = 0;
};

class cLoadFavInTreeView {
public:
    // Created busy (state 4) with Cust_Action 1; binds itself to the
    // shared tick and enables it. ancestors: the folders above this one.
    explicit cLoadFavInTreeView(LoaderContext& context, std::vector<FolderObject> ancestors = {});
    ~cLoadFavInTreeView();
    cLoadFavInTreeView(const cLoadFavInTreeView&) = delete;
    cLoadFavInTreeView& operator=(const cLoadFavInTreeView&) = delete;

    // Public members in slot order.
    void cust_Folder(const FolderObject& folder);
    void cust_TV(FavTree* tree);
    void cust_NodeIndex(NodeIndex parent);
    std::int16_t Cust_Action() const { return action_; }
    void Cust_Action(std::int16_t v) { action_ = v; }
    std::int16_t cust_State() const { return state_; }
    void cust_State(std::int16_t v) { state_ = v; }

    // The tick handler, run for every tick of the shared timer.
    void m_timerLoadFav_Timer();

    // Icon handling of one favourite node.
    void subAddIconImage(NodeIndex node, FavoriteRecord& record);
    void checkLocalIconFile(FavoriteRecord& record, NodeIndex node);

private:
    struct Entry {
        std::string name;
        std::string key;
    };
    void ListSubFolders();
    void NextSubFolder();
    void ListFiles();
    void NextFile();
    void HandleFile(const std::string& name);
    void ChooseIcon(NodeIndex node, FavoriteRecord& record);
    void Finish();
    void Pump();
    bool EnsureFavIcons();

    LoaderContext& context_;
    std::vector<FolderObject> ancestors_;
    std::optional<FolderObject> folder_;
    FavTree* tree_ = nullptr;
    NodeIndex parent_ = 0;
    std::int16_t action_ = 1;
    std::int16_t state_ = 4;
    std::vector<Entry> subFolders_, files_;
    std::size_t nextSubFolder_ = 0, nextFile_ = 0;
    std::unique_ptr<cLoadFavInTreeView> child_;
    NodeIndex lastNode_ = 0;
    FavoriteRecord record_;
    std::string displayName_;
    CWinInet_URL url_;
};

// Sorts by key, character code by character code: for each position the
// smallest remaining key (the first among equals) is swapped in. after
// runs after each pass.
template <typename T>
void SelectionSort(std::vector<T>& items, const std::function<const std::string&(const T&)>& key,
                   const std::function<void()>& after) {
    if (items.size() < 2) return;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        std::size_t least = i;
        for (std::size_t j = i + 1; j < items.size(); ++j)
            if (key(items[j]).compare(key(items[least])) < 0) least = j;
        if (least != i) std::swap(items[i], items[least]);
        if (after) after();
    }
}

// Upper case of ASCII letters only.
std::string AsciiUpper(std::string s);
// Leading blanks removed.
std::string LTrim(const std::string& s);

}  // namespace tabrelle::favorites
