/*
 * Computes the bar's next value and runs the fixed sequence that stops panel opening through the
 * host and the shared program flags.
 */
#include "app/dialogs/stopload/stopload_rules.h"

#include "app/foundation/programstate.h"
#include "platform/winui/pump.h"

namespace tabrelle::stopload {

int NextProgress(int value) { return value >= kProgressMax ? 0 : value + 5; }

void StopOpeningPanels(IStopLoadHost& host) {
    host.SetFavoritesStoppedChildLoad();
    Flags.StopLoadingURLs = true;
    Flags.LoadingURLList = false;
    host.DisableFavoritesLoadTimer();
    host.DisableSavedURLsTimer();
    // An opener's tick that is already pending can run here, with the stop flag set, before the
    // labels are cleared.
    winui::DoEvents();
    host.ClearModeTitle();
    host.ClearModeDetail();
    host.ShowRotationStatus();
    winui::DoEvents();
}

}  // namespace tabrelle::stopload
