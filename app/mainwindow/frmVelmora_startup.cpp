// The form's start-up, shutdown, instance hand-off and the follow-up timers.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildStartupHandling() {}

}  // namespace tabrelle
