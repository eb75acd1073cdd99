/*
 * Supplies window and screen measurements by SM number. Display readings are cached on first use,
 * with the form's menu height and the button swap laid over them. A record fixed by a test takes
 * precedence over all of these.
 */
#include "platform/winui/metrics.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <cmath>
#include <optional>

#include "platform/winui/mousebuttons.h"

namespace winui {

int Metrics::Get(int sm) const {
    switch (sm) {
    case SM_CXSCREEN: return screenX;
    case SM_CYSCREEN: return screenY;
    // The thumb sizes have no fields of their own and share the scroll-bar measures.
    case SM_CXVSCROLL: case SM_CXHTHUMB: return vscrollX;
    case SM_CYHSCROLL: case SM_CYVTHUMB: return hscrollY;
    case SM_CYCAPTION: return caption;
    case SM_CXBORDER: return borderX;
    case SM_CYBORDER: return borderY;
    case SM_CXDLGFRAME: return dlgFrameX;
    case SM_CYDLGFRAME: return dlgFrameY;
    case SM_CYMENU: return menu;
    case SM_SWAPBUTTON: return swapButtons ? 1 : 0;
    case SM_CXFRAME: return frameX;
    case SM_CYFRAME: return frameY;
    default: return 0;
    }
}

namespace {

std::optional<Metrics> fixedMetrics;
std::optional<Metrics> readMetrics;
std::optional<int> menuHeight;
std::optional<bool> swapped;

// Sizes are given for 96 DPI and rounded to the nearest pixel: at 120 DPI a caption of 23 gives
// 28.75, so 29.
int Scaled(int px96, int dpi) { return static_cast<int>(std::lround(px96 * dpi / 96.0)); }

Metrics Read() {
    Metrics m;
    int dpi = 96;
    if (wxTheApp && wxDisplay::GetCount() > 0) {
        wxDisplay d(0u);
        const wxRect r = d.GetGeometry();
        m.screenX = r.width;
        m.screenY = r.height;
        const int y = d.GetPPI().y;
        if (y > 0) dpi = y;
        // wx reports a negative value for a metric it does not know, in which case the defaults
        // stay.
        const int vs = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
        const int hs = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
        if (vs > 0) m.vscrollX = vs;
        if (hs > 0) m.hscrollY = hs;
    }
    m.frameX = m.frameY = Scaled(4, dpi);
    m.borderX = m.borderY = Scaled(1, dpi);
    m.dlgFrameX = m.dlgFrameY = Scaled(3, dpi);
    m.caption = Scaled(23, dpi);
    m.menu = Scaled(20, dpi);
    return m;
}

Metrics& Current() {
    if (fixedMetrics) return *fixedMetrics;
    if (!readMetrics) readMetrics = Read();
    // Applied on every call, so a height reported after the first reading still takes effect.
    if (menuHeight) readMetrics->menu = *menuHeight;
    return *readMetrics;
}

}  // namespace

const Metrics& SystemMetrics() {
    // Returning early keeps the swap setting from overwriting a test's fixed record.
    if (fixedMetrics) return *fixedMetrics;
    Metrics& m = Current();
    // The program's own setting wins; the display is asked only when none was made.
    m.swapButtons = swapped ? *swapped : MouseButtonsSwapped();
    return m;
}

// The button swap is asked of the display each time (a round trip to it),
// so only when it is the metric wanted.
int GetSystemMetrics(int sm) { return sm == SM_SWAPBUTTON ? SystemMetrics().Get(sm) : Current().Get(sm); }

void SetMenuHeight(int pixels) {
    // Zero or negative heights are ignored and leave the last good one in place.
    if (pixels > 0) menuHeight = pixels;
}

void SetSwapButtons(bool s) { swapped = s; }

void SetMetricsForTests(const Metrics* fixed) {
    if (fixed)
        fixedMetrics = *fixed;
    else
        fixedMetrics.reset();
    // Forgetting the cached reading makes the next unfixed query read the display anew; the menu
    // height and swap settings survive.
    readMetrics.reset();
}

}  // namespace winui
