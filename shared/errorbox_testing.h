#pragma once
// The companion libraries' tests reach the shared test support by the
// names they have always used.
#include "platform/testsupport/module.h"
#include "platform/testsupport/wxtest.h"

namespace companiontesting {

using testsupport::MessageBoxScript;
using testsupport::RegisteredModule;
using testsupport::RunEventsFor;
using testsupport::SeenBox;

// Starts the toolkit once for this process (needs a display).
void StartToolkit();

}  // namespace companiontesting
