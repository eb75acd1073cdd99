#include "app/mainwindow/startup_windows.h"

#include "app/features/favorites/frmFavTView.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/latebound.h"
#include "app/features/transfers/image_download_list.h"
#include "platform/winui/pump.h"

namespace tabrelle {

namespace {
IStartupWindows* g_windows = nullptr;
}

IStartupWindows& StartupWindows() {
    static IStartupWindows real;
    return g_windows ? *g_windows : real;
}
void SetStartupWindows(IStartupWindows* windows) { g_windows = windows; }

void IStartupWindows::EnumHotKeyArray(frmVelmora& form) {
    try {
        ComPtr<IDispatch> bar;
        if (!form.HotKeyBar1 || FAILED(form.HotKeyBar1->QueryInterface(IID_IDispatch, bar.put_void()))) return;
        hotkeys::FillBarFromStore([&bar](int type, int n, const std::string& text, const std::string& url) {
            latebound::CallNamed(bar.get(), "SetButton",
                                 {Variant(std::int16_t(type)), Variant(std::int16_t(n)), Variant(text), Variant(url)});
        });
        form.CoolBar1->RefreshBands();
    } catch (...) {
        formsupport::Report("Enum HotKeyArray Module Error #: ");
    }
}

void IStartupWindows::LoadFavoritesWindow() { favorites::LoadFavTView(); }

void IStartupWindows::EndSlideShow(frmVelmora& form) {
    if (winui::FormTimer* t = form.SingleTimer("TimerSlideShow")) t->SetEnabled(false);
    form.EndSlideshow(true);
    Flags.SlideShowRunning = false;
}

void IStartupWindows::EmptyImageDownloadArray() { transfers::ImageDownloadArray.Empty(); }

void IStartupWindows::DisableOtherTimers(frmVelmora& form) {
    for (const char* name : {"TimerLinkClick", "TimerGetSlidePath", "timerTBURLFocus", "TimerSlideShow",
                             "TimerSlideShowInfoCaptionBlinker", "TimerHotKeyMgtRelay", "TimerSlideShowButton"})
        if (winui::FormTimer* t = form.SingleTimer(name)) t->SetEnabled(false);
}

}  // namespace tabrelle
