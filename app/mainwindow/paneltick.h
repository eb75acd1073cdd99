#pragma once
// One tick of a per-panel timer element, without a window: the element is
// switched as its timer's rule says, the control index is mapped back to
// its panel (an index of no panel is ignored), and the panel's work runs
// with its state object held for the call, so work that lets the panel be
// deleted ends safely. Errors go to the caller.
#include <cstdint>
#include <functional>

#include "app/panels/panelhost.h"

namespace tabrelle {

class cSinkArrayClass;

using PanelTickWorkFn = std::function<void(PanelTimer, cSinkArrayClass&)>;
void RunPanelTick(IPanelHost& host, PanelTimer timer, std::int16_t controlIndex, bool appClosing,
                  const PanelTickWorkFn& work);

}  // namespace tabrelle
