#include "app/panels/panelhost.h"

#include "app/foundation/errorreport.h"
#include "app/panels/panelreport.h"

namespace tabrelle {

namespace {
IPanelHost* g_host = nullptr;
PanelReportFn g_report;
}  // namespace

IPanelHost* PanelHost() { return g_host; }
void SetPanelHost(IPanelHost* host) { g_host = host; }

void PanelReport(const std::string& text, bool isError, bool noDialog) {
    if (g_report) {
        g_report(text, isError, noDialog);
        return;
    }
    std::string copy = text;
    popUpMsgBox(copy, isError, noDialog);
}
void SetPanelReport(PanelReportFn fn) { g_report = std::move(fn); }

}  // namespace tabrelle
