#pragma once
// For tests that make windows: wx started once per process, and a pump.
#include <functional>

namespace testsupport {

// Starts wx (a GUI app without a main loop) the first time it is called;
// later calls do nothing. Needs a display (tests labelled gui run under Xvfb).
void EnsureWxApp();

// Lets events run until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

}  // namespace testsupport
