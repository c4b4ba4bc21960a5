#include "platform/sys/waitable_timer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace dorvik::sys {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerS = 1'000'000'000;
// About 292 years in ms: keeps ms * 10^6 within 64 bits.
constexpr std::int64_t kMaxMs = INT64_MAX / kNsPerMs;

timespec ToTimespec(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerS);
    ts.tv_nsec = static_cast<long>(ns % kNsPerS);
    return ts;
}

}  // namespace

WaitableTimer::WaitableTimer(ResetMode mode) : mode_(mode) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

WaitableTimer::~WaitableTimer() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Arming (or disarming) a timerfd clears its expiration count, so the timer is not
// signalled afterwards until its due time.
bool WaitableTimer::Arm(std::int64_t dueNs, std::int64_t periodNs) {
    itimerspec when{};
    when.it_value = ToTimespec(dueNs);
    when.it_interval = ToTimespec(periodNs);
    Publish();
    return ::timerfd_settime(fd_, 0, &when, nullptr) == 0;
}

// A due time of 1 ns expires within microseconds; wait for it (bounded) so that "due at
// once" is already signalled when Set returns, as with a due time in the past on Windows.
void WaitableTimer::AwaitSignal() {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        // Time-out only when a concurrent waiter took the signal first.
        int rc = ::poll(&p, 1, 20);
        if (rc < 0 && errno == EINTR)
            continue;
        return;
    }
}

bool WaitableTimer::Set(std::int64_t dueMs, std::int64_t periodMs) {
    if (fd_ < 0 || periodMs < 0)
        return false;
    if (dueMs > kMaxMs)
        dueMs = kMaxMs;
    if (periodMs > kMaxMs)
        periodMs = kMaxMs;
    const bool atOnce = dueMs <= 0;
    const std::int64_t dueNs = atOnce ? 1 : dueMs * kNsPerMs;
    if (!Arm(dueNs, periodMs * kNsPerMs))
        return false;
    if (atOnce)
        AwaitSignal();
    return true;
}

bool WaitableTimer::Cancel() {
    if (fd_ < 0)
        return false;
    const bool wasSignalled = IsSignalled();
    if (!Arm(0, 0))
        return false;  // a zero due time disarms
    if (wasSignalled) {
        // Disarming cleared the signal; Windows keeps it, so raise it again once.
        if (!Arm(1, 0))
            return false;
        AwaitSignal();
    }
    return true;
}

bool WaitableTimer::Wait(int timeoutMs) {
    Waitable* self = this;
    return WaitForAny({self}, timeoutMs) == 0;
}

bool WaitableTimer::consume() {
    if (fd_ < 0)
        return false;
    if (mode_ == ResetMode::kManual)
        return IsSignalled();
    std::uint64_t ticks = 0;
    for (;;) {
        ssize_t n = ::read(fd_, &ticks, sizeof ticks);
        if (n == static_cast<ssize_t>(sizeof ticks)) {
            Observe();
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;  // EAGAIN: another waiter took it
    }
}

}  // namespace dorvik::sys
