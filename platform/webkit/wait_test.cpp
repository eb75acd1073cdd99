// The one wait for an answer from the page or the engine: time-out, depth
// limit, refusal inside notifications, and running inside DoEvents.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/winui/pump.h"

namespace {

// Runs fn from the main loop, as an answer arriving would.
void Soon(int ms, std::function<void()> fn) {
    // A C callback cannot capture, so the function travels as a heap copy that the callback
    // deletes after its single run. Whatever fn captured by reference must still exist when the
    // timer fires.
    g_timeout_add(static_cast<guint>(ms), [](gpointer d) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(d);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(fn)));
}

TEST(WaitForAnAnswer, EndsAnsweredOrTimedOutAndSaysWhich) {
    bool done = false;
    Soon(10, [&] { done = true; });
    EXPECT_EQ(winui::WaitUntil([&] { return done; }, 5000), winui::WaitEnd::Answered);
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(winui::WaitUntil([] { return false; }, 50), winui::WaitEnd::TimedOut);
    // The clock counts microseconds: a 50 ms wait may end up to 5 ms early and still pass.
    EXPECT_GE(g_get_monotonic_time() - start, 45000);
    EXPECT_EQ(winui::WaitDepth(), 0);
}

TEST(WaitForAnAnswer, NestsUpToTheLimitAndIsRefusedInsideANotification) {
    int deepest = 0;
    // Each answer asks again before it is done.
    std::function<winui::WaitEnd()> nest = [&]() {
        deepest = std::max(deepest, winui::WaitDepth());
        // At the limit one more wait is tried; its condition never holds, so only the depth check
        // can give TooDeep.
        if (winui::WaitDepth() >= winui::kMaxWaitDepth) return winui::WaitUntil([] { return false; }, 1000);
        bool done = false;
        winui::WaitEnd inner = winui::WaitEnd::Answered;
        Soon(1, [&] {
            inner = nest();
            done = true;
        });
        // This wait keeps inner and done alive while the timer callback, run inside it, writes to
        // them.
        winui::WaitEnd end = winui::WaitUntil([&] { return done; }, 5000);
        // Outer waits end Answered, so the innermost result is handed out level by level through
        // inner.
        return end == winui::WaitEnd::Answered ? inner : end;
    };
    EXPECT_EQ(nest(), winui::WaitEnd::TooDeep) << "a page that keeps answering with questions ends";
    EXPECT_EQ(deepest, winui::kMaxWaitDepth);
    EXPECT_EQ(winui::WaitDepth(), 0);
    {
        winui::NoWaitScope notification;
        EXPECT_EQ(winui::WaitUntil([] { return false; }, 1000), winui::WaitEnd::Refused);
        // A condition that already holds is answered even where waiting is refused.
        EXPECT_EQ(winui::WaitUntil([] { return true; }, 1000), winui::WaitEnd::Answered) << "nothing to wait for";
    }
}

TEST(WaitForAnAnswer, RunsInsideDoEvents) {
    bool waited = false;
    Soon(1, [&] {
        bool done = false;
        Soon(5, [&] { done = true; });
        waited = winui::WaitUntil([&] { return done; }, 5000) == winui::WaitEnd::Answered;
    });
    // Bounded to 200 turns, so a wait that never ends Answered fails the test instead of looping
    // forever.
    for (int i = 0; i < 200 && !waited; ++i) {
        winui::DoEvents();
        g_usleep(1000);
    }
    EXPECT_TRUE(waited);
}

}  // namespace
