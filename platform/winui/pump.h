#pragma once
// Letting pending events run during a long operation, and waiting for an
// answer from another process while they run.
#include <functional>

namespace winui {

// Runs the events that are waiting, then returns. A nested call while
// already inside returns at once. Never call it from a toolkit or engine
// signal handler: defer such work to an idle turn instead.
void DoEvents();
// True while DoEvents runs.
bool InDoEvents();

// How a wait for an answer ended.
enum class WaitEnd {
    Answered,  // done() held
    TimedOut,  // the time limit passed first
    TooDeep,   // too many waits inside each other: nothing was run
    Refused,   // a wait is not allowed here (inside an engine notification)
};

// Waits nested inside each other at most this deep.
inline constexpr int kMaxWaitDepth = 8;

// Lets events run until done() holds or timeoutMs passes. Unlike DoEvents
// it also runs when called from inside DoEvents (a handler that reads the
// page while the program lets events run), up to kMaxWaitDepth deep.
WaitEnd WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Waits running now, outermost first counted.
int WaitDepth();

// While one of these lives, waits are refused: for code that must not let
// events run (an engine notification being answered).
class NoWaitScope {
public:
    NoWaitScope();
    ~NoWaitScope();
    NoWaitScope(const NoWaitScope&) = delete;
    NoWaitScope& operator=(const NoWaitScope&) = delete;
};
bool WaitsRefused();

}  // namespace winui
