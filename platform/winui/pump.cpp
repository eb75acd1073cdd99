#include <glib.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/winui/pump.h"

namespace winui {
namespace {
bool g_inside = false;
}

bool InDoEvents() { return g_inside; }

void DoEvents() {
    if (g_inside) return;
    g_inside = true;
    if (wxTheApp && wxEventLoopBase::GetActive()) {
        wxTheApp->Yield(true);
    } else {
        // No wx loop is running (start-up, tests, programs without windows):
        // run what the main context has ready, with a bound so a source that
        // keeps rescheduling itself cannot hold us here.
        for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    g_inside = false;
}

}  // namespace winui
