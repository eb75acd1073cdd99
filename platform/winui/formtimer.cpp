/*
 * Runs a form's timer on top of a wxTimer whose notifications land in Tick. Setters only record
 * state and leave it to Arm to start or stop the wx timer. Tick checks the flags again before it
 * calls the handler.
 */
#include "platform/winui/formtimer.h"

#include <wx/app.h>

namespace winui {

class FormTimer::Impl : public wxTimer {
public:
    explicit Impl(FormTimer* owner) : owner_(owner) {}
    void Notify() override { owner_->Tick(); }

private:
    FormTimer* owner_;
};

FormTimer::FormTimer() : impl_(std::make_unique<Impl>(this)) {}

FormTimer::~FormTimer() { impl_->Stop(); }

// Starting a wxTimer that already runs restarts its count, so each call here begins a fresh
// period.
void FormTimer::Arm() {
    if (dead_ || !enabled_ || interval_ <= 0) {
        impl_->Stop();
        return;
    }
    impl_->Start(interval_, wxTIMER_CONTINUOUS);
}

void FormTimer::SetInterval(int ms) {
    if (ms < 0) ms = 0;
    interval_ = ms;
    Arm();
}

void FormTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Arm();
}

void FormTimer::Tick() {
    if (dead_ || !enabled_) return;
    if (OnTimer) {
        auto fn = OnTimer;  // the tick may replace or delete the handler
        fn();
    }
}

void FormTimer::DeleteLater(FormTimer* timer) {
    if (!timer) return;
    // With dead_ set, Arm can only stop, so a handler that goes on to set the interval cannot
    // revive the timer.
    timer->dead_ = true;
    timer->impl_->Stop();
    if (wxTheApp)
        wxTheApp->CallAfter([timer] { delete timer; });
    else
        delete timer;
}

}  // namespace winui
