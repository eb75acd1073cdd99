#include "platform/testsupport/wxtest.h"

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/winui/pump.h"

namespace testsupport {

void EnsureWxApp() {
    static bool started = false;
    if (started) return;
    started = true;
    static int argc = 1;
    static char name[] = "tabrelle-test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "wx could not start (no display?)\n");
        std::abort();
    }
    wxTheApp->CallOnInit();
    std::atexit([] { wxEntryCleanup(); });
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        winui::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
