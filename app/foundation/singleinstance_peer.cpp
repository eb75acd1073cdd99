// A second program for the single-instance tests.
//   singleinstance_peer listen OUTFILE [VALUE]   carry the marker; log what arrives; end on WM_CLOSE
//   singleinstance_peer stubborn OUTFILE         the same, but WM_CLOSE is only logged
//   singleinstance_peer handoff [COMMANDLINE]    exit 0 when another instance took it, 1 when not
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/foundation/modCache.h"
#include "app/foundation/singleinstance.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if ((mode == "listen" || mode == "stubborn") && argc >= 3) {
        const bool stubborn = mode == "stubborn";
        const std::string out = argv[2];
        const std::intptr_t value = argc >= 4 ? std::atol(argv[3]) : 1;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        const winui::WindowId me = 1;
        winui::SetMessageHandler(me, [&](const winui::WindowMessage& m) -> long {
            std::ofstream f(out, std::ios::app);
            if (m.msg == winui::WM_CLOSE) {
                f << "close\n";
                if (!stubborn) g_main_loop_quit(loop);
                return 0;
            }
            const std::string text = tabrelle::TrimAtNull(tabrelle::Utf16LeToUtf8(m.data), true);
            f << "copydata " << m.dwData << " " << m.data.size() << " [" << text << "]\n";
            return 1;
        });
        if (!winui::SetPropA(me, tabrelle::kInstanceMarker, value)) return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        g_main_loop_run(loop);
        winui::ForgetWindow(me);
        return 0;
    }
    if (mode == "handoff") return tabrelle::HandOffCommandLine(argc >= 3 ? argv[2] : "") ? 0 : 1;
    return 2;
}
