// The program Tabrelle: the main window is the application; the program ends with it.
#include <wx/app.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/errorreport.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/startup_rules.h"

namespace {

class TabrelleApp final : public wxApp {
public:
    bool OnInit() override {
        // wx's own command-line parser would refuse a URL it does not know.
        tabrelle::InstallRegistryErrorReport();
        auto* form = new tabrelle::frmVelmora;
        SetTopWindow(form);
        SetExitOnFrameDelete(true);
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
        std::vector<const char*> raw;
        for (const auto& a : args) raw.push_back(a.c_str());
        form->CommandLine = tabrelle::startup::JoinCommandLine(static_cast<int>(raw.size()), raw.data());
        // Start-up lets events run: it runs inside the main loop.
        CallAfter([form] { form->Form_Load(); });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TabrelleApp);

int main(int argc, char** argv) {
    // Real scroll-bar widths for the layout's arithmetic.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    return wxEntry(argc, argv);
}
