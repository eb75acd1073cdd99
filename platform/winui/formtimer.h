#pragma once
// A form's timer control: Interval (ms) and Enabled as properties, Timer as
// its tick. Enabling a running timer leaves its count alone; a new interval
// restarts it. A tick may disable, re-arm or delete its own timer: deletion
// waits for the next idle turn, and a deleted timer ticks no more.
#include <functional>
#include <memory>

#include <wx/timer.h>

namespace winui {

class FormTimer {
public:
    FormTimer();
    ~FormTimer();
    FormTimer(const FormTimer&) = delete;
    FormTimer& operator=(const FormTimer&) = delete;

    int Interval() const { return interval_; }
    // 0 stops the timer without clearing Enabled (as the control does).
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

    // Deletes a heap timer at the next idle turn (safe from its own tick).
    static void DeleteLater(FormTimer* timer);

private:
    class Impl;
    void Arm();
    void Tick();
    std::unique_ptr<Impl> impl_;
    int interval_ = 0;
    bool enabled_ = false;
    bool dead_ = false;
};

}  // namespace winui
