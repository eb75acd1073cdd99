#include "app/mainwindow/panelwork_calls.h"

#include "app/panels/cSinkArrayClass.h"

namespace tabrelle {

void RunThumbAndLinkTickWork(PanelTimer, cSinkArrayClass&) {}

void SavePageImage(cSinkArrayClass&, const std::string&, std::int16_t, std::int16_t) {}

}  // namespace tabrelle
