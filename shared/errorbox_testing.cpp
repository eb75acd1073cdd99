/*
 * Starts the toolkit for these tests through the shared support.
 */
#include "shared/errorbox_testing.h"

namespace companiontesting {

void StartToolkit() { testsupport::EnsureWxApp(); }

}  // namespace companiontesting
