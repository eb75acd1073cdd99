#pragma once
// The favourites window's state without its window: the tree and image
// list, the fill with its kick-off, abort and blinker, the run that opens a
// folder's favourites in new panels, and the timers that drive them.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/favorites/cLoadFavInTreeView.h"
#include "app/features/favorites/fav_tree.h"
#include "app/features/favorites/ticker.h"

namespace tabrelle::favorites {

struct FillDependencies {
    TickerFactory timers;                           // makes each timer with its design interval
    std::function<std::string()> favoritesLocation; // folder 6, ending with "/", or ""
    ErrorReport report;                             // the error report with its alarm dialog
    std::function<void()> pump;                     // lets pending events run
    std::string favIconsFolder;
    std::function<double()> today;                  // today's date (days since 30 December 1899)
};

// FillState values.
enum : std::int16_t {
    kFillBusy = 4,
    kFillIdle = 5,
    kFillFind = 10,
    kFillOpen = 21,
    kFillRoot = 1,
    kFillWait = 14,
};

class FavoritesFill {
public:
    explicit FavoritesFill(FillDependencies deps);
    ~FavoritesFill();

    // The window's timers, all disabled at first.
    std::unique_ptr<Ticker> timerKickOffFillTreeView, timerFillTreeview, TimerFav, TimerWS, timerBlinker, Timer2,
        timerSearchForIcons, TimerLoadChildren, timerDragExpand;

    FavTree tvFav;
    FavImageList ImageList1;

    std::int16_t FillState = kFillBusy;
    std::string FavoritesPath;
    std::int16_t IconSearchState = 0;
    bool StoppedChildLoad = false;
    NodeIndex ChildLoadNode = 0;  // the favourite opened last
    static constexpr std::int32_t kChildLoadRefillWaitMs = 250;
    std::int32_t ChildLoadCount = 0;
    std::int32_t ChildLoadTotal = 0;

    // lbLoading: shown or hidden; the view follows through the callback.
    bool LoadingVisible() const { return loadingVisible_; }
    void SetLoadingVisible(bool visible);
    std::function<void(bool)> OnLoadingVisible;

    // Starts a (re)fill.
    void fillTreeView();
    // Takes the favourites directly in folder (not those of its sub-folders)
    // as the folder run's list. They are kept by the files they stand for: a
    // refill renumbers the nodes, so each is found again when its turn comes.
    void BeginChildLoad(NodeIndex folder);

    // Timer handlers.
    void timerKickOffFillTreeView_Timer();
    void timerFillTreeview_Timer();
    void TimerFav_Timer() { loaders_.TickAll(); }
    void Timer2_Timer();
    void timerBlinker_Timer();
    void TimerLoadChildren_Timer();

    // The root node and the root loader of the running fill (null when none).
    NodeIndex RootNode() const { return rootNode_; }
    const cLoadFavInTreeView* RootLoader() const { return rootLoader_.get(); }
    // The last step number the fill step reached (its "Debug Code").
    int DebugCode() const { return debugCode_; }

    // Whether a site-icon search starts after a fill, given the stored
    // LastIconSearch text and today's date.
    static bool IconSearchDue(const std::string& lastIconSearch, double today);
    // Today's local date as a date number.
    static double LocalToday();

private:
    std::string childLoadFolder_;
    std::deque<std::string> childLoadQueue_;
    void ReleaseFillObjects();
    void EndFill();
    void FinishChildLoad();
    void Report(const std::string& text) {
        if (deps_.report) deps_.report(text);
    }
    void Pump() {
        if (deps_.pump) deps_.pump();
    }

    FillDependencies deps_;
    LoaderContext loaders_;
    bool loadingVisible_ = false;
    std::optional<FolderObject> folder_;
    std::unique_ptr<cLoadFavInTreeView> rootLoader_;
    NodeIndex rootNode_ = 0;
    bool specialFolders_ = false;  // the special-folder look-up is held
    int debugCode_ = 0;
};

}  // namespace tabrelle::favorites
