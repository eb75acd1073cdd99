/*
 * Switches the timer's element first and only then looks for the panel, so the element is handled
 * even when the index belongs to no panel.
 */
#include "app/mainwindow/paneltick.h"

#include "app/mainwindow/panelcommand_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"

namespace tabrelle {

void RunPanelTick(IPanelHost& host, PanelTimer timer, std::int16_t c, bool appClosing, const PanelTickWorkFn& work) {
    const commands::TickRule rule = commands::PanelTickRule(timer);
    if (timer == PanelTimer::UpdateSinkArray) {
        // Both calls precede the closing check, so a tick during closing still leaves this element
        // off.
        host.SetTimerEnabled(c, timer, false);
        host.SetTimerInterval(c, timer, 100);
        if (appClosing) return;
    } else if (timer == PanelTimer::DrawThumb) {
        // The thumbnail step stops its element itself or leaves it running;
        // only a closing program stops it here.
        if (appClosing) {
            host.SetTimerEnabled(c, timer, false);
            return;
        }
    } else if (rule.disableFirst) {
        host.SetTimerEnabled(c, timer, false);
    }
    const std::int16_t panel = FindPanelByControlIndex(c);
    if (panel < 0) return;
    if (rule.skipWhileClosing && appClosing) return;
    // This copy shares ownership, so the panel object outlives its removal from the array while
    // work runs.
    const std::shared_ptr<cSinkArrayClass> keep = Panels.SinkArray.at(static_cast<size_t>(panel));
    if (keep && work) work(timer, *keep);
}

}  // namespace tabrelle
