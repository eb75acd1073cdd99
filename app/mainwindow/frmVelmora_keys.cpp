// The form's the URL box, hot keys and keyboard, browser host control events.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildKeyHandling() {}

}  // namespace tabrelle
