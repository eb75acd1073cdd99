#pragma once
// What the panel-loading notice decides without a window: the busy bar's
// next value, and what its stop button asks of the two openers.
namespace tabrelle::stopload {

inline constexpr int kProgressMax = 100;
inline constexpr int kTickMs = 225;

// The bar fills by 5 each tick and starts over once full.
int NextProgress(int value);

// The openers the notice can stop: the favourites window's folder load and
// the main window's saved-URL load. Each is whatever window exists then.
class IStopLoadHost {
public:
    virtual ~IStopLoadHost() = default;
    // Favourites window: StoppedChildLoad = True, its TimerLoadChildren off.
    virtual void SetFavoritesStoppedChildLoad() = 0;
    virtual void DisableFavoritesLoadTimer() = 0;
    // Main window: TimerLoadSavedURLs off, and its mode labels.
    virtual void DisableSavedURLsTimer() = 0;
    virtual void ClearModeTitle() = 0;
    virtual void ClearModeDetail() = 0;
    virtual void ShowRotationStatus() = 0;
};

// The stop button's work up to unloading the window: stop flags, both
// timers, then the mode labels between two turns of pending events.
void StopOpeningPanels(IStopLoadHost& host);

}  // namespace tabrelle::stopload
