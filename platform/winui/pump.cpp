#include <glib.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "platform/winui/pump.h"

namespace winui {
namespace {
bool g_inside = false;
int g_waitDepth = 0;
int g_noWait = 0;
}  // namespace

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

int WaitDepth() { return g_waitDepth; }

NoWaitScope::NoWaitScope() { ++g_noWait; }
NoWaitScope::~NoWaitScope() { --g_noWait; }
bool WaitsRefused() { return g_noWait > 0; }

WaitEnd WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return WaitEnd::Answered;
    if (g_noWait > 0) return WaitEnd::Refused;
    if (g_waitDepth >= kMaxWaitDepth) return WaitEnd::TooDeep;
    ++g_waitDepth;
    bool timedOut = false;
    guint timer = g_timeout_add(
        static_cast<guint>(timeoutMs < 0 ? 0 : timeoutMs),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    // The main context runs wx's pending work as well (its idle handler),
    // so deferred work of others goes on while we wait.
    bool answered = false;
    while (!(answered = done()) && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
    --g_waitDepth;
    return answered ? WaitEnd::Answered : WaitEnd::TimedOut;
}

}  // namespace winui
