// Events, waitable timers and the waits over them. Timing checks only use generous
// bounds: "fires within 2 s" and "has not fired after 50 ms of a 1 s timer".
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sys/event.h"
#include "platform/sys/waitable.h"
#include "platform/sys/waitable_timer.h"

namespace dorvik::sys {
namespace {

using namespace std::chrono_literals;
// Upper limit for waits that should succeed. They return as soon as the signal comes, so the full
// time passes only when a test fails.
constexpr int kGenerousMs = 2000;

TEST(SysEvent, ManualResetStaysSignalledUntilReset) {
    Event ev(ResetMode::kManual);
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
    ASSERT_TRUE(ev.Set());
    EXPECT_TRUE(ev.Wait(0));
    // A wait on a manual-reset event does not consume the signal, so the second one succeeds as
    // well.
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.IsSet());
    ASSERT_TRUE(ev.Reset());
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
}

TEST(SysEvent, AutoResetIsConsumedByOneWaitOnly) {
    Event ev(ResetMode::kAuto);
    ev.Set();
    ev.Set();  // a second Set of a signalled event changes nothing
    EXPECT_TRUE(ev.IsSet());
    EXPECT_TRUE(ev.IsSet());  // looking does not consume
    // Signals are not counted: the two Set calls above left one, which this wait takes, and the
    // next wait finds nothing.
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.IsSet());
    EXPECT_FALSE(ev.Wait(0));
}

TEST(SysEvent, InitialStateAndReset) {
    Event manual(ResetMode::kManual, true);
    Event automatic(ResetMode::kAuto, true);
    EXPECT_TRUE(manual.IsSet());
    EXPECT_TRUE(automatic.IsSet());
    // Reset takes away the initial signal without any wait having consumed it.
    automatic.Reset();
    EXPECT_FALSE(automatic.Wait(0));
    manual.Reset();
    manual.Reset();  // resetting a reset event is harmless
    EXPECT_FALSE(manual.IsSet());
}

TEST(SysEvent, WaitTimesOutAndWakesOnSetFromAnotherThread) {
    Event ev(ResetMode::kAuto);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ev.Wait(30));
    // 5 ms less than the time asked for, as slack for rounding in the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);

    // The pause usually lets the wait below begin first. If Set came earlier the signal would stay
    // until the wait, so both orders pass.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        ev.Set();
    });
    EXPECT_TRUE(ev.Wait(kGenerousMs));
    setter.join();
    EXPECT_FALSE(ev.IsSet());
}

// Plain data written before Set is seen after the wait (checked for real under TSAN).
TEST(SysEvent, SetPublishesEarlierWrites) {
    for (ResetMode mode : {ResetMode::kManual, ResetMode::kAuto}) {
        Event ready(mode);
        // Deliberately not atomic: Set and the successful wait are all that orders the write
        // before the read.
        int payload = 0;
        std::thread writer([&] {
            payload = 42;
            ready.Set();
        });
        ASSERT_TRUE(ready.Wait(kGenerousMs));
        EXPECT_EQ(payload, 42);
        // The writer refers to locals of this loop round, so it has to end before they do.
        writer.join();
    }
}

TEST(SysEvent, AutoResetSignalWakesExactlyOneOfTwoWaiters) {
    Event ev(ResetMode::kAuto);
    // Manual reset, so that one Set ends both waiters; an auto-reset event would release just one.
    Event stop(ResetMode::kManual);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        for (;;) {
            // "stop" stands first because the lowest signalled index is reported. A result of 1
            // has also consumed the signal of "ev".
            int r = WaitForAny({&stop, &ev}, kInfinite);
            if (r == 0)
                return;
            if (r == 1)
                ++woken;
        }
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(20ms);
    ev.Set();
    // Allows up to 200 times 10 ms, or 2 s, for the first wake-up.
    for (int i = 0; i < 200 && woken.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    // Leaves the second waiter time to wake by mistake; without this pause a double wake-up could
    // go uncounted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(ev.IsSet());
    stop.Set();
    a.join();
    b.join();
}

TEST(SysTimer, DueAtOnceIsSignalledWhenSetReturns) {
    WaitableTimer timer(ResetMode::kAuto);
    ASSERT_TRUE(timer.IsValid());
    EXPECT_FALSE(timer.IsSignalled());
    // The arguments are the delay and the period in milliseconds; a period of 0 means that it
    // fires once.
    ASSERT_TRUE(timer.Set(0, 0));
    EXPECT_TRUE(timer.Wait(kGenerousMs));
}

TEST(SysTimer, DueAfterADelay) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.Set(1000, 0));
    // 50 ms is far below the 1000 ms delay, so even a slow machine should not see the timer fire
    // here.
    EXPECT_FALSE(timer.Wait(50));
    EXPECT_TRUE(timer.Wait(5000));

    // A timer that has fired can be armed again with a new delay.
    ASSERT_TRUE(timer.Set(50, 0));
    EXPECT_TRUE(timer.Wait(kGenerousMs));
}

TEST(SysTimer, OneShotFiresOnceOnly) {
    WaitableTimer timer(ResetMode::kAuto);
    ASSERT_TRUE(timer.Set(10, 0));
    EXPECT_TRUE(timer.Wait(kGenerousMs));
    // The first wait consumed the one signal, and with period 0 no other follows.
    EXPECT_FALSE(timer.Wait(200));
}

TEST(SysTimer, PeriodicFiresAgain) {
    WaitableTimer timer(ResetMode::kAuto);
    // The first tick is due at once and the next ones every 20 ms. Each wait consumes its tick, so
    // three successes need three firings.
    ASSERT_TRUE(timer.Set(0, 20));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(timer.Wait(kGenerousMs)) << "tick " << i;
    ASSERT_TRUE(timer.Cancel());
}

TEST(SysTimer, ManualResetStaysSignalledUntilSetAgain) {
    WaitableTimer timer(ResetMode::kManual);
    ASSERT_TRUE(timer.Set(0, 0));
    EXPECT_TRUE(timer.Wait(kGenerousMs));
    EXPECT_TRUE(timer.Wait(0));
    EXPECT_TRUE(timer.IsSignalled());
    ASSERT_TRUE(timer.Set(10000, 0));  // re-arming makes it not signalled
    EXPECT_FALSE(timer.IsSignalled());
    EXPECT_FALSE(timer.Wait(0));
}

TEST(SysTimer, CancelStopsAPendingTimerAndKeepsASignalledOne) {
    WaitableTimer pending(ResetMode::kAuto);
    ASSERT_TRUE(pending.Set(500, 0));
    ASSERT_TRUE(pending.Cancel());
    // 800 ms reaches well past the 500 ms delay, so a timer that Cancel had missed would have
    // fired by now.
    EXPECT_FALSE(pending.Wait(800));

    // Manual reset, so the signal can be looked at and waited for repeatedly without being used
    // up.
    WaitableTimer signalled(ResetMode::kManual);
    ASSERT_TRUE(signalled.Set(0, 0));
    ASSERT_TRUE(signalled.Cancel());  // as CancelWaitableTimer: the state is kept
    EXPECT_TRUE(signalled.IsSignalled());
    EXPECT_TRUE(signalled.Wait(0));
    EXPECT_TRUE(signalled.Wait(0));
}

TEST(SysTimer, NegativePeriodIsRefused) {
    WaitableTimer timer;
    // The delay of 0 would signal the timer at once, so the next check shows that the refused call
    // did not arm it.
    EXPECT_FALSE(timer.Set(0, -1));
    EXPECT_FALSE(timer.IsSignalled());
}

TEST(SysWaitForAny, LowestSignalledIndexWinsAndOthersStaySignalled) {
    Event shutdown(ResetMode::kManual);
    Event a(ResetMode::kAuto);
    Event b(ResetMode::kAuto);
    WaitableTimer t(ResetMode::kAuto);
    // The places are shutdown 0, a 1, t 2 and b 3. They are signalled below in the order b, t, a,
    // so the results show that the index decides and not which came first.
    std::array<Waitable*, 4> handles{&shutdown, &a, &t, &b};

    b.Set();
    ASSERT_TRUE(t.Set(0, 0));
    a.Set();
    EXPECT_EQ(WaitForAny(handles, 0), 1);
    EXPECT_FALSE(a.IsSet());       // the reported auto-reset handle was consumed
    EXPECT_TRUE(t.IsSignalled());  // the others were not
    EXPECT_TRUE(b.IsSet());
    // Each call consumes one auto-reset handle, so repeated calls work through the rest in index
    // order and then time out.
    EXPECT_EQ(WaitForAny(handles, 0), 2);
    EXPECT_EQ(WaitForAny(handles, 0), 3);
    EXPECT_EQ(WaitForAny(handles, 0), kWaitTimeout);

    // A manual-reset handle at index 0 wins every time until it is reset.
    b.Set();
    shutdown.Set();
    EXPECT_EQ(WaitForAny(handles, 0), 0);
    EXPECT_EQ(WaitForAny(handles, kInfinite), 0);
    EXPECT_TRUE(b.IsSet());
    shutdown.Reset();
    // The signal of b outlasted both calls that reported index 0, and is reported now that
    // shutdown is reset.
    EXPECT_EQ(WaitForAny(handles, 0), 3);
}

TEST(SysWaitForAny, TimeoutNullEntriesAndEmptyList) {
    Event a(ResetMode::kAuto);
    WaitableTimer neverArmed;
    // The null entry is skipped but keeps its place, so "a" is reported as index 1.
    std::vector<Waitable*> handles{nullptr, &a, &neverArmed};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForAny(handles, 30), kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
    a.Set();
    EXPECT_EQ(WaitForAny(handles, 0), 1);
    // With nothing to wait for the call reports failure rather than a time-out.
    EXPECT_EQ(WaitForAny(std::span<Waitable* const>{}, 0), kWaitFailed);
}

TEST(SysWaitForAny, WakesWhenAnotherThreadSignals) {
    Event a(ResetMode::kManual);
    Event b(ResetMode::kAuto);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        b.Set();
    });
    // b is not signalled when the wait normally begins, so the other thread has to wake it; the
    // index is b's place in the list.
    EXPECT_EQ(WaitForAny({&a, &b}, kGenerousMs), 1);
    setter.join();
}

TEST(SysWaitForAnyAll, ReturnsEveryReadyIndexInOrder) {
    Event shutdown(ResetMode::kManual);
    Event lines(ResetMode::kManual);
    Event a(ResetMode::kAuto);
    WaitableTimer t(ResetMode::kAuto);
    Event idle(ResetMode::kAuto);
    std::array<Waitable*, 5> handles{&shutdown, &t, &idle, &lines, &a};

    a.Set();
    lines.Set();
    ASSERT_TRUE(t.Set(0, 0));
    EXPECT_EQ(WaitForAnyAll(handles, kGenerousMs), (std::vector<int>{1, 3, 4}));
    // Auto-reset handles were consumed, the manual-reset one stays signalled.
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(t.IsSignalled());
    EXPECT_TRUE(lines.IsSet());
    // Only "lines" is left, and it would be reported on each call until it is reset.
    EXPECT_EQ(WaitForAnyAll(handles, 0), (std::vector<int>{3}));
    lines.Reset();
    // A time-out shows as an empty list, not as a special index.
    EXPECT_TRUE(WaitForAnyAll(handles, 20).empty());
}

}  // namespace
}  // namespace dorvik::sys
