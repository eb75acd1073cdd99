/*
 * Forwards calls from start-up and shutdown to the form, the favourites, the transfers and the
 * clock icon. StartupWindows picks the replacement while one is set and the built-in object
 * otherwise, so a caller that keeps the reference misses a later change.
 */
#include "app/mainwindow/startup_windows.h"

#include "app/features/favorites/frmFavTView.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/features/transfers/image_download_list.h"
#include "platform/winui/pump.h"

namespace tabrelle {

namespace {
// Not owned: whoever sets a replacement must keep it alive until it is taken out again with null.
IStartupWindows* g_windows = nullptr;
}

IStartupWindows& StartupWindows() {
    static IStartupWindows real;
    return g_windows ? *g_windows : real;
}
void SetStartupWindows(IStartupWindows* windows) { g_windows = windows; }

// The key area's own routine: it counts the bindings and reports as it does.
void IStartupWindows::EnumHotKeyArray(frmVelmora& form) { form.EnumHotKeyArray(); }

void IStartupWindows::LoadFavoritesWindow() { favorites::LoadFavTView(); }

void IStartupWindows::EndSlideShow(frmVelmora& form) {
    // The timer stops first so that no tick arrives while the show is being taken down.
    if (winui::FormTimer* t = form.SingleTimer("TimerSlideShow")) t->SetEnabled(false);
    form.EndSlideshow(true);
    Flags.SlideShowRunning = false;
}

void IStartupWindows::ReleaseMailAndClock(frmVelmora& form) {
    // Before the other windows go: a composer forgets its window while it lives.
    form.MailComposer.reset();
    form.RetiredMailComposers.clear();
    ReleaseClockIcon();
}

void IStartupWindows::UnloadDialogs(frmVelmora& form) {
    if (wxFrame* preview = form.PrintPreviewWindow()) preview->Destroy();
    if (form.SlideDownload) form.SlideDownload->Destroy();
    // Cleared so that a second call does not destroy the same window again.
    form.SlideDownload = nullptr;
}

void IStartupWindows::EmptyImageDownloadArray() { transfers::ImageDownloadArray.Empty(); }

void IStartupWindows::DisableOtherTimers(frmVelmora& form) {
    // A name without a timer on the form is skipped. TimerSlideShow is here as well, which covers
    // a shutdown that did not go through EndSlideShow.
    for (const char* name : {"TimerLinkClick", "TimerGetSlidePath", "timerTBURLFocus", "TimerSlideShow",
                             "TimerSlideShowInfoCaptionBlinker", "TimerHotKeyMgtRelay", "TimerSlideShowButton"})
        if (winui::FormTimer* t = form.SingleTimer(name)) t->SetEnabled(false);
}

}  // namespace tabrelle
