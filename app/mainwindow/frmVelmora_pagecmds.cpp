// The form's the File menu's page commands and the page context menus.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildPageCommands() {}

}  // namespace tabrelle
