// Waitable timer (CreateWaitableTimer / SetWaitableTimer / CancelWaitableTimer) over
// timerfd on the monotonic clock.
#pragma once

#include <cstdint>

#include "platform/sys/waitable.h"

namespace dorvik::sys {

class WaitableTimer final : public Waitable {
  public:
    // Does not throw: when no descriptor can be had the timer is invalid, Set returns
    // false (the caller logs its "cann't init" line) and waits never see it signalled.
    explicit WaitableTimer(ResetMode mode = ResetMode::kAuto);
    ~WaitableTimer() override;

    bool IsValid() const { return fd_ >= 0; }

    // Arms the timer and makes it not signalled. dueMs 0 (or less): due at once, and the
    // timer is already signalled when Set returns; dueMs > 0: due after that many ms.
    // periodMs 0: one shot; > 0: signalled again every periodMs after the first due
    // time; < 0: invalid (false). Periods missed while nobody waited collapse into one
    // signal, as on Windows.
    bool Set(std::int64_t dueMs, std::int64_t periodMs = 0);

    // Stops the timer. As CancelWaitableTimer, the signalled state is not changed: a
    // timer already signalled stays signalled until a wait takes it (auto-reset) or the
    // next Set (manual-reset).
    bool Cancel();

    // Waits up to timeoutMs; true when signalled. Consumes an auto-reset timer.
    bool Wait(int timeoutMs);

    ResetMode Mode() const { return mode_; }

    int fd() const override { return fd_; }
    bool consume() override;

  private:
    bool Arm(std::int64_t dueNs, std::int64_t periodNs);
    void AwaitSignal();

    int fd_ = -1;
    ResetMode mode_;
};

}  // namespace dorvik::sys
