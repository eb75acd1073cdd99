#pragma once
// The panel work the form's timers and commands start that lives in the
// thumbnail and link code: the ticks of TimerProgressUpdate, TimerDrawThumb,
// TimerClearPBar and TimerEnumLinks, and the page image.
#include <cstdint>
#include <string>

#include "app/panels/panelhost.h"

namespace tabrelle {

class cSinkArrayClass;

void RunThumbAndLinkTickWork(PanelTimer t, cSinkArrayClass& panel);
// Renders the panel's page and writes it as an image file of the type
// (1 BMP .. 6 TIFF) and JPEG quality.
void SavePageImage(cSinkArrayClass& panel, const std::string& fileName, std::int16_t type, std::int16_t quality);

}  // namespace tabrelle
