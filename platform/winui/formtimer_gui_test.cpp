/*
 * Exercises the timer against a live event loop and real time. Pumping with a condition that never
 * holds simply lets a stretch of time pass. The limits sit between the moments at which a kept and
 * a restarted count would tick.
 */
#include <gtest/gtest.h>
#include <wx/stopwatch.h>

#include "platform/testsupport/wxtest.h"
#include "platform/winui/formtimer.h"

namespace {

TEST(FormTimer, EnablingARunningTimerKeepsItsCountButANewIntervalRestarts) {
    testsupport::EnsureWxApp();
    winui::FormTimer t;
    int ticks = 0;
    wxStopWatch sw;
    long firstAt = -1;
    t.OnTimer = [&] {
        if (++ticks == 1) firstAt = sw.Time();
    };
    t.SetInterval(300);
    t.SetEnabled(true);
    testsupport::PumpUntil([] { return false; }, 150);
    t.SetEnabled(true);  // no restart: the first tick still comes near 300 ms
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 1; }, 2000));
    // A restart at 150 ms would move the tick to about 450 ms, beyond this limit.
    EXPECT_LT(firstAt, 420);

    t.SetEnabled(false);
    // Zeroing the count lets the handler record firstAt again on the next tick.
    ticks = 0;
    sw.Start();
    t.SetEnabled(true);
    testsupport::PumpUntil([] { return false; }, 200);
    t.SetInterval(300);  // restarts: no tick before ~500 ms from the start
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ticks >= 1; }, 2000));
    // Restarted at 200 ms, the tick is due near 500 ms; an unrestarted one would come near 300.
    EXPECT_GE(firstAt, 450);
}

TEST(FormTimer, ATickMayDisableRearmOrDeleteItsOwnTimer) {
    testsupport::EnsureWxApp();
    winui::FormTimer t;
    int ticks = 0;
    t.OnTimer = [&] {
        ++ticks;
        t.SetEnabled(false);
        // The second tick skips this branch and stays disabled, hence exactly two ticks.
        if (ticks == 1) {
            t.SetInterval(30);
            t.SetEnabled(true);  // re-armed once from inside its tick
        }
    };
    t.SetInterval(30);
    t.SetEnabled(true);
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(2, ticks);
    EXPECT_FALSE(t.Enabled());

    auto* heap = new winui::FormTimer;
    int heapTicks = 0;
    heap->OnTimer = [&] {
        ++heapTicks;
        winui::FormTimer::DeleteLater(heap);
    };
    heap->SetInterval(20);
    heap->SetEnabled(true);
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(1, heapTicks);
}

}  // namespace
