// The form's saved URLs, the panel-loading notice, the Help menu and the privacy wipe.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildSavedURLsAndHelp() {}

void frmVelmora::LoadTips() {}

void frmVelmora::UnloadTips() {}

}  // namespace tabrelle
