// The uninstall clean-up program, started from the program folder.
#include <wx/app.h>

#include "cleanup/uninstall/frmCleanup.h"
#include "cleanup/uninstall/sweepout_work.h"
#include "platform/shell/shell.h"

namespace {

class SweepoutApp final : public wxApp {
public:
    bool OnInit() override {
        sweepout::SetUpRegistryReports();
        auto* form = new sweepout::frmCleanup(shell::ProgramFolder());
        form->Form_Load();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(SweepoutApp);
