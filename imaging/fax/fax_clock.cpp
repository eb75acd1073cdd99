/*
 * Reads the steady clock, so changes to the system time do not disturb a deadline, and scales
 * protocol time-outs by one process-wide atomic factor.
 */
#include "imaging/fax/fax_clock.h"

#include <poll.h>

#include <atomic>
#include <chrono>

namespace fax {

namespace {
std::atomic<double> g_scale{1.0};
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t TimeoutMs(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0 * g_scale.load()); }

// Zero or a negative scale falls back to 1.0.
void SetTimeoutScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }
double TimeoutScale() { return g_scale.load(); }

void SleepMs(int ms) { ::poll(nullptr, 0, ms); }

}  // namespace fax
