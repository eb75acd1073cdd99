#pragma once
// The engine's clock. Protocol time-outs (whole seconds) pass through
// TimeoutMs, which tests may shorten with one scale factor; production keeps
// the real values.
#include <cstdint>

namespace fax {

std::int64_t NowMs();
// Milliseconds of a protocol time-out of the given seconds.
std::int64_t TimeoutMs(double seconds);
// 1.0 in production; a test sets e.g. 0.05 to make a 100 s wait last 5 s.
void SetTimeoutScale(double scale);
double TimeoutScale();
// Sleeps a short while (pacing, not a protocol time-out).
void SleepMs(int ms);

}  // namespace fax
