// The deleter program: started once at logon to finish a wipe.
#include <wx/app.h>
#include <wx/image.h>

#include "cleanup/deleter/frmOv_Delete.h"
#include "platform/shell/shell.h"

namespace {

class DeleterApp final : public wxApp {
public:
    bool OnInit() override {
        auto* form = new deleter::frmOv_Delete(deleter::DefaultPlaces(shell::ProgramFolder()));
        CallAfter([form] { form->Form_Load(); });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(DeleterApp);
