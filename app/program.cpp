// The window program of Tabrelle: the main window is the application; the
// program ends with it. The launcher (main.cpp) loads it when no running
// instance took the command line.
#include <wx/app.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/errorreport.h"
#include "app/foundation/singleinstance.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/startup_rules.h"
#include "app/program.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/server.h"

namespace {

// This start handed its command line to a running instance.
bool g_handedOff = false;

class TabrelleApp final : public wxApp {
public:
    bool OnInit() override {
        // wx's own command-line parser would refuse a URL it does not know.
        tabrelle::InstallRegistryErrorReport();
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
        std::vector<const char*> raw;
        for (const auto& a : args) raw.push_back(a.c_str());
        const std::string commandLine = tabrelle::startup::JoinCommandLine(static_cast<int>(raw.size()), raw.data());
        // A running instance takes the command line before this one makes its
        // window and browser; start-up asks again under the start lock. The
        // launcher asked already where it could read the command line alike;
        // this covers the rest, and reports a failure.
        if (tabrelle::HandOffCommandLine(commandLine)) {
            g_handedOff = true;
            return false;
        }
        // The engine's page process starts meanwhile; the first browser
        // takes it over. A module that is not there is reported later, at
        // its first use, as before.
        com::PrepareServer(browserhost::CLSID_TBL_WB_Control);
        auto* form = new tabrelle::frmVelmora;
        SetTopWindow(form);
        SetExitOnFrameDelete(true);
        form->CommandLine = commandLine;
        // Start-up lets events run: it runs inside the main loop.
        CallAfter([form] { form->Form_Load(); });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TabrelleApp);

extern "C" int TabrelleRunProgram(int argc, char** argv) {
    // Real scroll-bar widths for the layout's arithmetic.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    const int rc = wxEntry(argc, argv);
    return g_handedOff ? 0 : rc;
}
