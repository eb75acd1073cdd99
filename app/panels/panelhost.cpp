/*
 * Keeps the one main-window pointer, the replaceable report function and a count of engine
 * notifications in progress, which the panel code reaches through free functions. PanelDoEvents
 * consults the pointer and the count before it lets events run.
 */
#include "app/panels/panelhost.h"

#include "app/foundation/errorreport.h"
#include "app/panels/panelreport.h"

namespace tabrelle {

namespace {
IPanelHost* g_host = nullptr;
PanelReportFn g_report;
// A count and not a flag, so that the end of a nested scope leaves the outer one in force.
int g_engineNotification = 0;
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

// ---- letting events run ----

bool InEngineNotification() { return g_engineNotification > 0; }
EngineNotificationScope::EngineNotificationScope() { ++g_engineNotification; }
EngineNotificationScope::~EngineNotificationScope() { --g_engineNotification; }

void PanelDoEvents(int times) {
    IPanelHost* host = PanelHost();
    if (!host || InEngineNotification()) return;
    for (int i = 0; i < times; ++i) host->DoEvents();
}

}  // namespace tabrelle
