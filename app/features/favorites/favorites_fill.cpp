/*
 * Runs two timer-driven jobs for the favourites window: filling the tree and opening a folder's
 * favourites one by one. fillTreeView enables a kick-off timer, which first stops a running fill
 * and then lets timerFillTreeview walk FillState from finding the folder through opening it and
 * building the root to waiting for the loader. EndFill closes a good fill, and Timer2 cleans up
 * after a failed one. BeginChildLoad queues source files, and each TimerLoadChildren tick opens
 * one of them, holding back while a fill runs. Both jobs share tvFav and the global Flags.
 */
#include "app/features/favorites/favorites_fill.h"

#include <cmath>
#include <ctime>

#include "app/features/host/feature_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::favorites {
namespace {

// Days from 1 January 1970 to a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year. For 1 January
    // 1970, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468
    // gives 0.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted by 399 to get the era below.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Date numbers count days from 30 December 1899.
constexpr long kDay0 = -25569;  // DaysFromCivil(1899, 12, 30)
// 1 January 1970 is day 0 of DaysFromCivil and so has the date number 25569.
double DateNumber(long y, unsigned m, unsigned d) { return static_cast<double>(DaysFromCivil(y, m, d) - kDay0); }

// Timer intervals of the folder run, by the count of favourites opened.
int ChildLoadInterval(std::int32_t count) {
    if (count <= 3) return 4000;
    if (count <= 5) return 5000;
    if (count <= 9) return 7000;
    if (count <= 15) return 9000;
    return 11000;
}

}  // namespace

// Creates the timers, binds the handlers and fills the context that each root loader is built
// from. That context holds raw pointers to the tree, the image list and two timers of this object,
// so these must outlive the loader.
FavoritesFill::FavoritesFill(FillDependencies deps) : deps_(std::move(deps)) {
    // Without a factory the timers are manual ones, so the pointers used below are valid in either
    // case.
    if (!deps_.timers) deps_.timers = [](int interval) { return std::make_unique<ManualTicker>(interval, nullptr); };
    timerKickOffFillTreeView = deps_.timers(250);
    timerFillTreeview = deps_.timers(150);
    TimerFav = deps_.timers(10);
    TimerWS = deps_.timers(150);
    timerBlinker = deps_.timers(250);
    Timer2 = deps_.timers(250);
    timerSearchForIcons = deps_.timers(150);
    TimerLoadChildren = deps_.timers(800);
    timerDragExpand = deps_.timers(750);

    timerKickOffFillTreeView->OnTick = [this] { timerKickOffFillTreeView_Timer(); };
    timerFillTreeview->OnTick = [this] { timerFillTreeview_Timer(); };
    TimerFav->OnTick = [this] { TimerFav_Timer(); };
    timerBlinker->OnTick = [this] { timerBlinker_Timer(); };
    Timer2->OnTick = [this] { Timer2_Timer(); };
    TimerLoadChildren->OnTick = [this] { TimerLoadChildren_Timer(); };

    tvFav.SetImageList(&ImageList1);
    loaders_.tree = &tvFav;
    loaders_.images = &ImageList1;
    loaders_.TimerFav = TimerFav.get();
    loaders_.TimerWS = TimerWS.get();
    loaders_.report = deps_.report;
    loaders_.pump = deps_.pump;
    loaders_.favIconsFolder = deps_.favIconsFolder;
}

FavoritesFill::~FavoritesFill() {
    // Loaders go before the timers they are bound to.
    rootLoader_.reset();
}

// The state is stored before the callback runs, so LoadingVisible already gives the new value
// inside it.
void FavoritesFill::SetLoadingVisible(bool visible) {
    loadingVisible_ = visible;
    if (OnLoadingVisible) OnLoadingVisible(visible);
}

// Returns at once; the fill begins on a later tick. Until then FillState still shows the result of
// the previous fill.
void FavoritesFill::fillTreeView() { timerKickOffFillTreeView->SetEnabled(true); }

void FavoritesFill::timerKickOffFillTreeView_Timer() {
    try {
        // A fill is still running: ask it to stop and leave this timer on, so that each further
        // tick tries again until timerFillTreeview is off.
        if (timerFillTreeview->Enabled()) {
            Flags.AbortLoops = true;
            Pump();
            return;
        }
        timerKickOffFillTreeView->SetEnabled(false);
        // The abort flag has to be cleared before the new fill starts, or the request meant for
        // the old one would hit it as well.
        Flags.AbortLoops = false;
        timerBlinker->SetEnabled(true);
        FillState = kFillFind;
        timerFillTreeview->SetEnabled(true);
    } catch (...) {
    }
}

// One state is handled per tick. An exception ends the fill with a report that names the step
// reached and leaves the clean-up to Timer2.
void FavoritesFill::timerFillTreeview_Timer() {
    if (Flags.AppClosing) {
        timerFillTreeview->SetEnabled(false);
        return;
    }
    int step = 0;
    try {
        switch (FillState) {
            case kFillFind:
                // Pump can let this timer tick again in the middle of a step; with the busy state
                // such a tick falls to the default case and does nothing. The next state is set
                // when the step is done.
                FillState = kFillBusy;
                step = 0;
                specialFolders_ = true;
                Pump();
                step = 5;
                FavoritesPath = deps_.favoritesLocation ? deps_.favoritesLocation() : std::string();
                step = 10;
                if (FavoritesPath.empty()) {
                    Report("Get Favorites Location Returned an empty string");
                    timerFillTreeview->SetEnabled(false);
                    // FillState stays busy here; Timer2 puts it back to idle and hides the label.
                    Timer2->SetEnabled(true);
                } else {
                    FillState = kFillOpen;
                }
                break;
            case kFillOpen:
                FillState = kFillBusy;
                Pump();
                step = 11;
                folder_.reset();
                Pump();
                folder_ = OpenFolder(FavoritesPath);
                step = 12;
                if (!folder_) {
                    step = 13;
                    Report("Error getting Favorites Folder:\r\n" + FavoritesPath);
                    timerFillTreeview->SetEnabled(false);
                    Timer2->SetEnabled(true);
                } else {
                    FillState = kFillRoot;
                }
                break;
            case kFillRoot:
                FillState = kFillBusy;
                step = 15;
                // The old loader goes first, before the nodes it was given are cleared from the
                // tree.
                rootLoader_.reset();
                tvFav.Clear();
                step = 20;
                rootNode_ = tvFav.Add(0, "Favorites", "Favorites", "FavFolder-Open");
                tvFav.SetSourceFile(rootNode_, folder_->path);
                step = 25;
                tvFav.SetExpanded(rootNode_, true);
                step = 30;
                if (!Settings.ViewFavoritesInMenu) {
                    rootLoader_ = std::make_unique<cLoadFavInTreeView>(loaders_);
                    rootLoader_->cust_Folder(*folder_);
                    rootLoader_->cust_TV(&tvFav);
                    rootLoader_->cust_NodeIndex(rootNode_);
                    // The state is set last, when the folder, the tree and the node are already in
                    // place.
                    rootLoader_->cust_State(1);
                    step = 35;
                }
                step = 40;
                // This must come before EndFill, which sets the idle state; the other way round
                // the state would be left at waiting with its timer off.
                FillState = kFillWait;
                step = 45;
                // With the favourites shown as a menu there is no loader to
                // wait for: the tree ends at its root.
                if (!rootLoader_) EndFill();
                break;
            case kFillWait:
                // Action 9 ends the fill, action 1 lets pending events run, and with other values
                // the next tick looks again.
                if (!rootLoader_ || rootLoader_->Cust_Action() == 9) {
                    EndFill();
                } else if (rootLoader_->Cust_Action() == 1) {
                    Pump();
                }
                break;
            default:
                break;
        }
    } catch (...) {
        const TrappedError e = CurrentError();
        std::string text = "Favorites FillTreeView Module Error #: " + std::to_string(e.number) + "\r\n, " +
                           e.description + "\r\nDebug Code=" + std::to_string(step);
        if (e.number == 91 && step == 10) text += "\r\nFolder = " + FavoritesPath;
        Report(text);
        timerFillTreeview->SetEnabled(false);
        Timer2->SetEnabled(true);
    }
    debugCode_ = step;
}

// Normal end of a fill, with or without a loader. The tree keeps its nodes; what was needed to
// build them is released.
void FavoritesFill::EndFill() {
    timerFillTreeview->SetEnabled(false);
    // The blinker stops before the label is hidden, since a later blink would show it again.
    timerBlinker->SetEnabled(false);
    SetLoadingVisible(false);
    FillState = kFillIdle;
    debugCode_ = 50;
    ReleaseFillObjects();
    debugCode_ = 70;
    const std::string last = GetRegStr(kSetupKey, "LastIconSearch", HKEY_CURRENT_USER, true, "0");
    if (IconSearchDue(last, deps_.today ? deps_.today() : LocalToday())) {
        // The search state is set before its timer is enabled, so that the first tick finds it.
        IconSearchState = 4;
        timerSearchForIcons->SetEnabled(true);
    }
}

void FavoritesFill::ReleaseFillObjects() {
    rootLoader_.reset();
    folder_.reset();
    rootNode_ = 0;
    specialFolders_ = false;
}

// Clean-up after a failed fill. It skips EndFill, so no icon search follows, and it leaves
// AbortLoops set until the next kick-off clears it.
void FavoritesFill::Timer2_Timer() {
    try {
        Flags.AbortLoops = true;
        // While the fill timer is on, nothing is released; this timer stays enabled and tries
        // again on its next tick.
        if (timerFillTreeview->Enabled()) {
            Pump();
            Pump();
            return;
        }
        Timer2->SetEnabled(false);
        timerFillTreeview->SetEnabled(false);
        timerBlinker->SetEnabled(false);
        SetLoadingVisible(false);
        FillState = kFillIdle;
        ReleaseFillObjects();
    } catch (...) {
    }
}

void FavoritesFill::timerBlinker_Timer() {
    try {
        SetLoadingVisible(!loadingVisible_);
    } catch (...) {
        const TrappedError e = CurrentError();
        Report("Favorites Tree View timerBlinker_Timer Module Error.\r\nError #: " + std::to_string(e.number) +
               "\r\n" + e.description);
    }
}

// Times of day are dropped on both sides, so a search at 45000.75 is not repeated on day 45000. A
// stored date in the future differs from today too and makes a search due.
bool FavoritesFill::IconSearchDue(const std::string& lastIconSearch, double today) {
    const double last = std::floor(SafeDateFromString(lastIconSearch));
    // The date 1 January 3999 switches the search off for good.
    if (last == DateNumber(3999, 1, 1)) return false;
    return std::floor(today) - last != 0;
}

double FavoritesFill::LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return DateNumber(local.tm_year + 1900L, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday));
}

// Sets up the list but neither the counts nor the timer. ChildLoadNode begins at the first child
// even if that is a sub-folder, and is replaced when a tick opens a favourite.
void FavoritesFill::BeginChildLoad(NodeIndex folder) {
    childLoadFolder_ = tvFav.Node(folder).sourceFile;
    childLoadQueue_.clear();
    for (NodeIndex c = tvFav.FirstChild(folder); c != 0; c = tvFav.NextSibling(c))
        if (tvFav.ChildCount(c) == 0) childLoadQueue_.push_back(tvFav.Node(c).sourceFile);
    ChildLoadNode = tvFav.FirstChild(folder);
}

// Opens at most one favourite per tick and then re-arms itself. The stop flag is tested before the
// refill wait, so a stop also takes effect while the tree is being filled.
void FavoritesFill::TimerLoadChildren_Timer() {
    IFeatureHost* host = FeatureHost();
    // Off during the work, so that events handled while a panel is being made can't start a second
    // pass.
    TimerLoadChildren->SetEnabled(false);
    if (host) host->StopLoadToTop();
    if (Flags.StopLoadingURLs) return FinishChildLoad();
    if (timerFillTreeview->Enabled()) {
        // A refill is under way and the tree is not whole: look again shortly.
        TimerLoadChildren->SetInterval(kChildLoadRefillWaitMs);
        if (!StoppedChildLoad) TimerLoadChildren->SetEnabled(true);
        return;
    }
    try {
        // Sets the pause that follows this favourite and also replaces the short refill wait. For
        // the fifth favourite the count is 4, so 5000 ms pass before the sixth.
        TimerLoadChildren->SetInterval(ChildLoadInterval(ChildLoadCount));
        Flags.HotKeyNavigating = true;
        // The run's folder and its next favourite, found by their files; a
        // favourite gone meanwhile is passed over, a folder gone ends the run.
        const NodeIndex folder = tvFav.BySourceFile(childLoadFolder_);
        if (folder == 0) return FinishChildLoad();
        NodeIndex next = 0;
        while (next == 0 && !childLoadQueue_.empty()) {
            const NodeIndex n = tvFav.BySourceFile(childLoadQueue_.front());
            childLoadQueue_.pop_front();
            // The file may still exist but lie in another folder now, or have become a node with
            // children; neither belongs to this run.
            if (n && tvFav.Parent(n) == folder && tvFav.ChildCount(n) == 0) next = n;
        }
        if (next == 0) return FinishChildLoad();
        ChildLoadNode = next;
        // The count is that of favourites opened before this one, so with 2 behind it the text
        // says 3.
        const std::string info = "Opening Favorite URL " + std::to_string(ChildLoadCount + 1) + " of " +
                                 std::to_string(ChildLoadTotal);
        if (host) host->SetModeDetail(info, true, false);
        if (host) host->StopLoadInfoLabel(info);
        std::int16_t panel = 0;
        const std::string url = tvFav.Node(ChildLoadNode).tag.value_or("");
        if (!host || !host->AddWebBrowser(panel, url, "", false)) Report("Could Not Add New WebBrowser Panel");
        if (host) host->StopLoadToTop();
    } catch (...) {
        // One favourite that fails does not end the run.
        const TrappedError e = CurrentError();
        Report("Favorites Tree View TimerLoadChildren_Timer Module Error.\r\nError #: " + std::to_string(e.number) +
               "\r\n" + e.description);
    }
    // After the last favourite the run ends at once instead of waiting for one more tick.
    if (childLoadQueue_.empty()) return FinishChildLoad();
    ++ChildLoadCount;
    // A stopped run keeps its queue and its count, and goes on when the timer is enabled again.
    if (!StoppedChildLoad) TimerLoadChildren->SetEnabled(true);
}

// Shared end of the run for a stop, a lost folder and an empty queue. The flag is cleared even
// without a host, and before the host shows its rotation status.
void FavoritesFill::FinishChildLoad() {
    TimerLoadChildren->SetEnabled(false);
    IFeatureHost* host = FeatureHost();
    if (host) {
        host->ClearModeTitle();
        host->ClearModeDetail();
    }
    Flags.LoadingURLList = false;
    if (host) {
        host->ShowRotationStatus();
        host->UnloadStopLoad();
    }
}

}  // namespace tabrelle::favorites
