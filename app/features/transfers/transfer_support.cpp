/*
 * Asks for the main window on each call, so a missing main window and one without a form both lead
 * to the screen's centre.
 */
#include "app/features/transfers/transfer_support.h"

#include <wx/toplevel.h>

#include "app/foundation/formplacement.h"
#include "app/foundation/mainwindow.h"

namespace tabrelle::transfers {

void CentreOverMain(wxTopLevelWindow* form) {
    IMainWindow* main = MainWindow();
    if (wxTopLevelWindow* owner = main ? main->Form() : nullptr)
        centerFrom(form, 2, owner);
    else
        form->CentreOnScreen();
}

}  // namespace tabrelle::transfers
