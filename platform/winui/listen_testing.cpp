/*
 * Runs a small message-serving window for test peers, logging each message until a close ends the
 * loop.
 */
#include "platform/winui/listen_testing.h"

#include <glib.h>

#include <cstdio>
#include <fstream>

namespace winuitesting {

int ListenAndLog(const ListenOptions& o) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const winui::WindowId me = 1;
    winui::SetMessageHandler(me, [&](const winui::WindowMessage& m) -> long {
        // Opening in append mode for each message gets every line written out when the handler
        // returns.
        std::ofstream f(o.logFile, std::ios::app);
        if (m.msg == winui::WM_CLOSE) {
            f << "close\n";
            if (!o.stubborn) g_main_loop_quit(loop);
            return 0;
        }
        f << "copydata " << m.dwData << " " << m.data.size() << " " << o.describe(m) << "\n";
        return o.answer(m);
    });
    if (!winui::SetPropA(me, o.property, o.value)) return 3;
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting parent might not see the line.
    std::fflush(stdout);
    g_main_loop_run(loop);
    winui::ForgetWindow(me);
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace winuitesting
