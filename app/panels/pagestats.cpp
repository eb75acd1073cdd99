/*
 * Fills the statistics window with a report on the documents of one panel. PageStats opens or
 * raises the window, empties it and appends the text piece by piece: a plain heading and the
 * statistics for a single document, or a summary line and numbered blocks for several. Each append
 * looks the window up anew, because the user can close it while a read lets events run. When an
 * append fails, the window is unloaded and the report ends there.
 */
#include "app/panels/pagestats.h"

#include <wx/textctrl.h>

#include "app/dialogs/pagestats/frmPageStats.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/sinks/cClassOIESink.h"

namespace tabrelle::pagestats {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr const char* kRule = "-----------------------";

// Adds to the window's text; False once the user has closed the window.
bool AppendPageStatsText(const std::string& text) {
    try {
        frmPageStats* f = frmPageStats::Current();
        if (!f || !f->tbText) return false;
        f->tbText->SetValue(f->tbText->GetValue() + wxString::FromUTF8(text));
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

std::string ObjectHeading(std::int16_t index, const std::string& frameName, const std::string& docName) {
    return "Object " + std::to_string(index + 1) + " :" + frameName + "  " + docName + kCrLf + kRule + kCrLf;
}

std::string SummaryLine(std::int16_t upperIndex, std::int16_t frameSets) {
    if (frameSets < 1) return "Total of " + std::to_string(upperIndex + 1) + " Frames or Embedded Objects" + kCrLf + kCrLf;
    // Frame sets are taken out of the first number: an upper index of 3 with one frame set reads
    // "Total of 3 ... and 1 FRAMESET".
    return "Total of " + std::to_string(upperIndex + 1 - frameSets) + " Frames or Embedded Objects and " +
           std::to_string(frameSets) + " FRAMESET" + kCrLf + kCrLf;
}

std::int16_t isFrameSetLoaded(cSinkArrayClass& panel) {
    std::int16_t n = 0;
    for (std::int16_t i = 0; i <= panel.UboundSink_Array(); ++i) {
        // A document whose body cannot be read is counted as no frame set, and the loop goes on to
        // the next.
        try {
            if (panel.SinkHeld(i)->DocBodyTagName() == "FRAMESET") ++n;
        } catch (...) {
        }
    }
    return n;
}

void PageStats(cSinkArrayClass& panel) {
    // The panel may go while the report waits for servers.
    auto keep = panel.shared_from_this();
    try {
        if (frmPageStats* f = frmPageStats::Current())
            f->ShowAndRaise();
        else
            frmPageStats::Load();
        frmPageStats* f = frmPageStats::Current();
        if (!f) return;
        f->tbText->SetValue("");
        auto append = [](const std::string& text) {
            if (AppendPageStatsText(text)) return true;
            frmPageStats::Unload();
            return false;
        };
        const std::int16_t n = panel.UboundSink_Array();
        // Each sink is held while it is read: the reads let events run.
        if (n == 0) {
            const std::shared_ptr<cClassOIESink> d = panel.SinkHeld(0);
            if (!append(d->DocNameProp() + kCrLf + kRule + kCrLf)) return;
            if (!append(BuildPageStatsText(d->pWBSink().get()) + kCrLf)) return;
        } else {
            if (!append(SummaryLine(n, isFrameSetLoaded(panel)))) return;
            // The bound is read again on every pass, as the list can change while events run; the
            // summary line keeps the count taken before.
            for (std::int16_t i = 0; i <= panel.UboundSink_Array(); ++i) {
                const std::shared_ptr<cClassOIESink> d = panel.SinkHeld(i);
                const std::string name = d->DocNameProp();
                if (!append(ObjectHeading(i, d->FrameName, name))) return;
                if (!append(BuildPageStatsText(d->pWBSink().get()) + kCrLf)) return;
            }
        }
        // The pointer from the start may be stale by now, so the window is looked up again before
        // it is touched.
        if ((f = frmPageStats::Current())) {
            f->ShowAndRaise();
            f->SetWaitCursor(false);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass PageStats Function Module");
    }
}

}  // namespace tabrelle::pagestats
