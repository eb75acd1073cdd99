/*
 * Drives timers from a clock that moves only when told to, so timed code runs in a repeatable
 * order. Timers made by the factory register with their clock and leave it on destruction, so the
 * clock must outlive them. Advancing fires due timers earliest first, setting the time to each
 * one's due moment before its tick.
 */
#include "app/features/favorites/ticker.h"

#include <algorithm>

namespace tabrelle::favorites {

ManualTicker::ManualTicker(int interval, StepClock* clock) : interval_(interval), clock_(clock) {
    if (clock_) clock_->timers_.push_back(this);
}

ManualTicker::~ManualTicker() {
    if (clock_) std::erase(clock_->timers_, this);
}

void ManualTicker::SetEnabled(bool on) {
    if (on && !enabled_) {
        due_ = (clock_ ? clock_->Now() : 0) + interval_;
        ++restarts_;
    }
    enabled_ = on;
}

void ManualTicker::SetInterval(int ms) {
    interval_ = ms;
    if (enabled_) {
        due_ = (clock_ ? clock_->Now() : 0) + interval_;
        ++restarts_;
    }
}

// A tick may disable, re-enable or re-time its own timer. Comparing restarts_ detects that, so the
// due time it set is kept.
bool ManualTicker::Fire() {
    if (!enabled_) return false;
    const std::uint64_t before = restarts_;
    if (OnTick) OnTick();
    // A timer the tick did not restart falls due again one interval on.
    if (enabled_ && restarts_ == before) due_ = (clock_ ? clock_->Now() : 0) + interval_;
    return true;
}

ManualTicker* StepClock::NextDue(std::int64_t limit) {
    ManualTicker* next = nullptr;
    for (ManualTicker* t : timers_)
        if (t->enabled_ && t->due_ <= limit && (!next || t->due_ < next->due_)) next = t;
    return next;
}

void StepClock::Advance(std::int64_t ms) {
    const std::int64_t target = now_ + ms;
    // The search is repeated after each tick, so a 150 ms timer fires twice in Advance(300), at
    // 150 and 300.
    while (ManualTicker* t = NextDue(target)) {
        now_ = std::max(now_, t->due_);
        t->Fire();
    }
    now_ = target;
}

bool StepClock::AdvanceUntil(const std::function<bool()>& pred, std::int64_t limitMs) {
    const std::int64_t end = now_ + limitMs;
    while (!pred()) {
        ManualTicker* t = NextDue(end);
        if (!t) {
            now_ = end;
            return pred();
        }
        now_ = std::max(now_, t->due_);
        t->Fire();
    }
    return true;
}

TickerFactory StepClock::Factory() {
    return [this](int interval) { return std::make_unique<ManualTicker>(interval, this); };
}

}  // namespace tabrelle::favorites
