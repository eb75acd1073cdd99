/*
 * Forwards timer ticks and the page image request to the panel or link code, holding no state of
 * its own.
 */
#include "app/mainwindow/panelwork_calls.h"

#include "app/panels/cSinkArrayClass.h"
#include "app/panels/links.h"

namespace tabrelle {

void RunThumbAndLinkTickWork(PanelTimer t, cSinkArrayClass& panel) {
    switch (t) {
        case PanelTimer::ProgressUpdate: panel.ProgressUpdate(); break;
        case PanelTimer::DrawThumb: panel.Timer_DrawThumb(); break;
        case PanelTimer::ClearPBar: panel.Timer_ClearPBar(); break;
        case PanelTimer::EnumLinks: links::Timer_EnumLinks(panel); break;
        // Timers without a case above, such as PageTimeout, do nothing here.
        default: break;
    }
}

void SavePageImage(cSinkArrayClass& panel, const std::string& fileName, std::int16_t type, std::int16_t quality) {
    panel.DrawThumbNew(true, true, fileName, type, quality);
}

}  // namespace tabrelle
