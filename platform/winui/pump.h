#pragma once
// Letting pending events run during a long operation.

namespace winui {

// Runs the events that are waiting, then returns. A nested call while
// already inside returns at once. Never call it from a toolkit or engine
// signal handler: defer such work to an idle turn instead.
void DoEvents();
// True while DoEvents runs.
bool InDoEvents();

}  // namespace winui
