// A second program for the single-instance tests.
//   singleinstance_peer listen OUTFILE [VALUE]   carry the marker; log what arrives; end on WM_CLOSE
//   singleinstance_peer stubborn OUTFILE         the same, but WM_CLOSE is only logged
//   singleinstance_peer busy OUTFILE             the same, but no hand-off is taken
//   singleinstance_peer handoff [COMMANDLINE]    exit 0 when another instance took it, 1 when not
//   singleinstance_peer early [ARG...]           the same by the road of a start before the toolkit
#include <cstdlib>
#include <string>

#include "app/foundation/modCache.h"
#include "app/foundation/singleinstance.h"
#include "platform/winui/listen_testing.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if ((mode == "listen" || mode == "stubborn" || mode == "busy") && argc >= 3) {
        winuitesting::ListenOptions o;
        o.property = tabrelle::kInstanceMarker;
        o.value = argc >= 4 ? std::atol(argv[3]) : 1;
        o.logFile = argv[2];
        o.stubborn = mode == "stubborn";
        o.describe = [](const winui::WindowMessage& m) {
            return "[" + tabrelle::TrimAtNull(tabrelle::Utf16LeToUtf8(m.data), true) + "]";
        };
        const long answer = mode == "busy" ? 0 : tabrelle::kHandOffTaken;
        o.answer = [answer](const winui::WindowMessage&) { return answer; };
        return winuitesting::ListenAndLog(o);
    }
    if (mode == "handoff") return tabrelle::HandOffCommandLine(argc >= 3 ? argv[2] : "") ? 0 : 1;
    // "early" stands where the program's own name would.
    if (mode == "early") return tabrelle::HandOffBeforeToolkit(argc - 1, argv + 1) ? 0 : 1;
    return 2;
}
