// The form's the linked-image slide show and its band.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildSlideShow() {}

}  // namespace tabrelle
