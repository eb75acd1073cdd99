#pragma once
// Timers as the windows use them (enabled flag and interval), so that the
// fill can run on real toolkit timers or on a clock a test steps.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tabrelle::favorites {

class Ticker {
public:
    virtual ~Ticker() = default;
    // Enabling a running timer changes nothing; a new interval restarts a running one.
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    // What a tick runs.
    std::function<void()> OnTick;
};

using TickerFactory = std::function<std::unique_ptr<Ticker>(int interval)>;

class StepClock;

// A timer that fires only when the test (or its clock) says so.
class ManualTicker final : public Ticker {
public:
    ManualTicker(int interval, StepClock* clock);
    ~ManualTicker() override;
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(int ms) override;
    int Interval() const override { return interval_; }
    // Runs one tick when enabled; true when it ran.
    bool Fire();
    std::int64_t Due() const { return due_; }

private:
    friend class StepClock;
    int interval_;
    bool enabled_ = false;
    std::int64_t due_ = 0;
    std::uint64_t restarts_ = 0;
    StepClock* clock_;
};

// Milliseconds that pass only when stepped; fires the manual timers in the
// order they fall due.
class StepClock {
public:
    std::int64_t Now() const { return now_; }
    // Advances to now + ms, firing every timer that falls due on the way.
    void Advance(std::int64_t ms);
    // Advances until pred() holds or limitMs passed; true when it held.
    bool AdvanceUntil(const std::function<bool()>& pred, std::int64_t limitMs);
    // A factory of manual timers on this clock.
    TickerFactory Factory();

private:
    friend class ManualTicker;
    ManualTicker* NextDue(std::int64_t limit);
    std::int64_t now_ = 0;
    std::vector<ManualTicker*> timers_;
};

}  // namespace tabrelle::favorites
